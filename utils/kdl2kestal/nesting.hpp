#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "translate.hpp"

namespace kestal::kdl2kestal {

// Deeper output would not be read back (the reader stops at the same depth), and an include or
// snippet that contains itself reaches it after a bounded number of steps.
inline constexpr std::size_t max_nesting_depth = 256;

// `NestingLevel` counts one open block translation or document conversion for as long as it
// lives; `entered` is false when that one is too deep.
class NestingLevel {
  public:
    explicit NestingLevel(ConversionContext& context) : context_(context) {
        ++context_.nesting_depth;
    }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    ~NestingLevel() { --context_.nesting_depth; }

    [[nodiscard]] bool entered() const { return context_.nesting_depth <= max_nesting_depth; }

  private:
    ConversionContext& context_;
};

inline constexpr std::string_view nesting_error =
    "blocks, includes and snippets nested deeper than 256 levels (does an included file or a "
    "snippet contain itself?)";

}  // namespace kestal::kdl2kestal
