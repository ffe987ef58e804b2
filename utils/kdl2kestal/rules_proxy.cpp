/*
 * Supplies an empty rule table for the proxy directives.
 */
#include "translate.hpp"

namespace kestal::kdl2kestal {

std::span<const DirectiveRuleEntry> proxy_rules() {
    return {};
}

}  // namespace kestal::kdl2kestal
