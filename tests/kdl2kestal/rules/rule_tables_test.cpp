// The rule tables of the directive families: no directive stands in two of them, and the rules of
// a run select each one's rule.

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "block_translator.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal {
namespace {

TEST(RuleTables, NoDirectiveStandsInTwoTables) {
    std::set<std::string_view> names;
    for (const std::span<const DirectiveRuleEntry> table : rules::family_tables()) {
        for (const DirectiveRuleEntry& entry : table) {
            EXPECT_NE(entry.rule, nullptr) << entry.name;
            EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " is in two tables";
            EXPECT_EQ(rules::directive_rules().find(entry.name), entry.rule) << entry.name;
        }
    }
    // Every directive of the old configurations has its rule.
    EXPECT_EQ(names.size(), 127U);
}

}  // namespace
}  // namespace kestal::kdl2kestal
