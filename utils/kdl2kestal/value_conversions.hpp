#pragma once

// Conversions of old values and placeholder texts into output values and condition operands.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kdl/kdl.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

// `convert_placeholders` turns old "{name}" placeholders into variables: a `String` when no
// placeholder was mapped, an `InterpolatedString` otherwise. Unknown names add a TODO note.
[[nodiscard]] Value convert_placeholders(std::string_view text, ConversionContext& context);

// `convert_log_format` turns old log-format placeholders into percent codes; unknown ones go.
[[nodiscard]] std::string convert_log_format(std::string_view format,
                                             std::optional<std::string_view> date_format);

// `convert_timeout_value`: a string unchanged, milliseconds as whole seconds with "s".
[[nodiscard]] std::optional<Value> convert_timeout_value(const KdlValue& value);

// `escape_regex` puts a backslash before every regular-expression metacharacter.
[[nodiscard]] std::string escape_regex(std::string_view text);
[[nodiscard]] std::vector<std::string> collect_escaped_string_entries(
    std::span<const KdlEntry> entries);

// `uses_backtracking_regex` tells look-around, named groups and back-references.
[[nodiscard]] bool uses_backtracking_regex(std::string_view text);

[[nodiscard]] std::optional<std::string> kdl_value_text(const KdlValue& value);
[[nodiscard]] std::optional<Operand> string_operand_from_kdl(const KdlValue& value);
[[nodiscard]] std::optional<Operand> regex_operand_from_kdl(const KdlValue& value,
                                                            bool case_insensitive);
[[nodiscard]] std::optional<Operand> value_to_operand(const Value& value);

}  // namespace kestal::kdl2kestal
