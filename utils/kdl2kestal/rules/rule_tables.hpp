#pragma once

// The rule tables of the directive families, one source file each, and the rules of a run that
// select among them.

#include <span>

#include "block_translator.hpp"

namespace kestal::kdl2kestal::rules {

[[nodiscard]] std::span<const DirectiveRuleEntry> tls_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> gateway_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> logging_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> network_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> proxy_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> file_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> condition_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> header_rules();

// `family_tables` are the eight tables above; no directive stands in two of them.
[[nodiscard]] std::span<const std::span<const DirectiveRuleEntry>> family_tables();

// `directive_rules` are the rules of a run: every family's, built once.
[[nodiscard]] const DirectiveRules& directive_rules();

}  // namespace kestal::kdl2kestal::rules
