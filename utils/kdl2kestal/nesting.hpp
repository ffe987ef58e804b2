#pragma once

#include <string>

#include "kestalconf/parser.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

// `NestingLevel` counts one open block translation or document conversion for as long as it
// lives; `entered` is false when that one is deeper than the reader's limit, past which the
// output would not be read back. An include or snippet that contains itself reaches it after a
// bounded number of steps.
class NestingLevel {
  public:
    explicit NestingLevel(ConversionContext& context) : context_(context) {
        ++context_.nesting_depth;
    }
    NestingLevel(const NestingLevel&) = delete;
    NestingLevel& operator=(const NestingLevel&) = delete;
    ~NestingLevel() { --context_.nesting_depth; }

    [[nodiscard]] bool entered() const {
        return context_.nesting_depth <= kestalconf::max_nesting_depth;
    }

  private:
    ConversionContext& context_;
};

// `nesting_error` is the error of a translation that nests too deep.
[[nodiscard]] std::string nesting_error();

}  // namespace kestal::kdl2kestal
