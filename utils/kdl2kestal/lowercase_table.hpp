#pragma once

#include <span>

namespace kestal::kdl2kestal::unicode {

// `LowercaseRun` maps the code points first, first + step, ... up to last to themselves plus
// `offset`.
struct LowercaseRun {
    char32_t first;
    char32_t last;
    int step;
    int offset;
};

// The sorted runs of the one-to-one lower-case mappings above ASCII.
std::span<const LowercaseRun> lowercase_runs() noexcept;

}  // namespace kestal::kdl2kestal::unicode
