/*
 * Supplies an empty rule table for the logging directives.
 */
#include "translate.hpp"

namespace kestal::kdl2kestal {

std::span<const DirectiveRuleEntry> logging_rules() {
    return {};
}

}  // namespace kestal::kdl2kestal
