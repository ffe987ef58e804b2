#pragma once

// The tests of the directive families check their cases against the rules of a run, through the
// translator's harness.

#include <span>
#include <string_view>

#include "rules/rule_tables.hpp"
#include "run_state.hpp"
#include "translate_support.hpp"

namespace kestal::test {

// `check_rules` checks cases with the rules of every family.
inline void check_rules(std::span<const RuleCase> cases,
                        const kdl2kestal::SnippetMap& snippets = {}) {
    check_rule_cases(cases, kdl2kestal::rules::directive_rules(), snippets);
}

// `left_out_case` is the case of a directive that a number no text carries, `value`, leaves out
// with nothing built around it.
inline RuleCase left_out_case(std::string_view input, std::string_view directive,
                              std::string_view value) {
    return {input,
            "",
            {left_out_finding(directive, value)},
            {left_out_finding(directive, value, true)}};
}

}  // namespace kestal::test
