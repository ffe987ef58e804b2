/*
 * Joins the eight families' tables into one list and builds the run's shared rule set from it on
 * first use.
 */
#include "rules/rule_tables.hpp"

#include <array>

namespace kestal::kdl2kestal::rules {

std::span<const std::span<const DirectiveRuleEntry>> family_tables() {
    // Static, since the returned span only refers to this array.
    static const std::array tables = {tls_rules(),       gateway_rules(), logging_rules(),
                                      network_rules(),   proxy_rules(),   file_rules(),
                                      condition_rules(), header_rules()};
    return tables;
}

const DirectiveRules& directive_rules() {
    static const DirectiveRules rules(family_tables());
    return rules;
}

}  // namespace kestal::kdl2kestal::rules
