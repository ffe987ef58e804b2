#pragma once

// Reading nodes in the vocabulary of the directive rules, and the numbers that no text of the
// configuration language carries.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kdl/kdl.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

// `entry_at` is the entry at `index` in writing order, named or not, or nullptr.
[[nodiscard]] const KdlEntry* entry_at(const KdlNode& node, std::size_t index = 0);

// The text, integer or boolean of the entry at `index`, when it holds that kind.
[[nodiscard]] std::optional<std::string_view> entry_string(const KdlNode& node,
                                                           std::size_t index = 0);
[[nodiscard]] std::optional<KdlInteger> entry_integer(const KdlNode& node, std::size_t index = 0);
[[nodiscard]] std::optional<bool> entry_bool(const KdlNode& node, std::size_t index = 0);

// `low_64_bits` is how a KDL integer is written into an `Integer` value.
[[nodiscard]] std::int64_t low_64_bits(KdlInteger value);
// `integer_text` writes a whole KDL integer in decimal.
[[nodiscard]] std::string integer_text(KdlInteger value);

// `node_flag`: the first entry's boolean; true without entries or for another kind.
[[nodiscard]] bool node_flag(const KdlNode& node);
// `node_flag_or_false`: as `node_flag`, but false without entries.
[[nodiscard]] bool node_flag_or_false(const KdlNode& node);
// `string_or_flag`: a `String` for a string first entry, a `Boolean` for a boolean one, true
// for another kind; absent without entries.
[[nodiscard]] std::optional<Value> string_or_flag(const KdlNode& node);

// `NoValue` says why a reader gave no value: the entries do not fit the directive, or they hold
// a number that no text of the language carries, which leaves the directive out.
enum class NoValue : std::uint8_t { absent, left_out };
using ValueRead = std::expected<Value, NoValue>;

// `present` is the value, or `NoValue::absent` for none.
[[nodiscard]] ValueRead present(std::optional<Value> value);

// `integer_read` is a KDL integer as an `Integer` of its low 64 bits, and `float_read` a KDL
// integer or float as a `Float`; absent for other kinds. Where no text writes the number the
// directive `node` is left out, with a TODO note and a warning naming it and the value.
[[nodiscard]] ValueRead integer_read(const KdlNode& node, const KdlValue& value,
                                     ConversionContext& context);
[[nodiscard]] ValueRead float_read(const KdlNode& node, const KdlValue& value,
                                   ConversionContext& context);
// `entry_integer_read` is `integer_read` of the entry at `index`; absent without one.
[[nodiscard]] ValueRead entry_integer_read(const KdlNode& node, std::size_t index,
                                           ConversionContext& context);

// `report_left_out` adds the TODO note and the warning for a directive left out because no text
// carries its value `value`.
void report_left_out(ConversionContext& context, std::string_view directive,
                     std::string_view value);

// `names_statement` tells whether a property's name can name a statement, which must be an
// identifier; otherwise it reports the property of the directive `node` as left out.
[[nodiscard]] bool names_statement(const KdlNode& node, std::string_view property,
                                   ConversionContext& context);

}  // namespace kestal::kdl2kestal
