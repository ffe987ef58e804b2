/*
 * Supplies an empty rule table, so it adds no directive rules.
 */
#include "translate.hpp"

namespace kestal::kdl2kestal {

std::span<const DirectiveRuleEntry> condition_rules() {
    return {};
}

}  // namespace kestal::kdl2kestal
