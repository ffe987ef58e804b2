#pragma once

#include <span>

namespace kestalconf::unicode {

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Sorted, disjoint ranges of the code points with the property.
std::span<const CodePointRange> alphabetic() noexcept;
std::span<const CodePointRange> numeric() noexcept;

}  // namespace kestalconf::unicode
