#pragma once

// Building output: the syntax-tree types that the translator builds, and their builders.
// Everything built carries line and column 0 and no comments.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestalconf/ast.hpp"

namespace kestal::kdl2kestal {

using kestalconf::Block;
using kestalconf::Condition;
using kestalconf::ConditionOperator;
using kestalconf::ConfigDocument;
using kestalconf::Directive;
using kestalconf::HostSpec;
using kestalconf::InterpolationPart;
using kestalconf::MatchBlock;
using kestalconf::Operand;
using kestalconf::Statement;
using kestalconf::Value;

[[nodiscard]] Value string_value(std::string_view text);
[[nodiscard]] Value integer_value(std::int64_t value);
[[nodiscard]] Value float_value(double value);
[[nodiscard]] Value boolean_value(bool value);
[[nodiscard]] Operand variable_operand(std::string_view dotted_path);
[[nodiscard]] Operand string_operand(std::string_view text);

// `split_variable_path` splits a dotted text at every ".", keeping empty segments.
[[nodiscard]] std::vector<std::string> split_variable_path(std::string_view dotted);

[[nodiscard]] Directive make_directive(std::string name, std::vector<Value> values = {},
                                       std::optional<Block> block = std::nullopt);
[[nodiscard]] Block make_block(std::vector<Statement> statements = {});

}  // namespace kestal::kdl2kestal
