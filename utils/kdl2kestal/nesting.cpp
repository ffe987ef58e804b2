/*
 * Builds the too-deep message from the same `max_nesting_depth` that `NestingLevel::entered`
 * tests, so the two agree.
 */
#include "nesting.hpp"

namespace kestal::kdl2kestal {

std::string nesting_error() {
    std::string message = "blocks, includes and snippets nested deeper than ";
    message += std::to_string(kestalconf::max_nesting_depth);
    message += " levels (does an included file or a snippet contain itself?)";
    return message;
}

}  // namespace kestal::kdl2kestal
