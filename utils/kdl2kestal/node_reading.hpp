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

// `Unfit` says why a node's entries do not fit its directive, in the words that end the warning
// "Directive 'log' was ignored because its first value is not a string.".
struct Unfit {
    std::string reason;
};

// `unfit_entry` says why the entry at `index` does not hold `kind` ("a string"): "it has no
// value", "it has no second value", "its first value is not a string".
[[nodiscard]] Unfit unfit_entry(const KdlNode& node, std::size_t index, std::string_view kind);

// The text, integer or boolean of the entry at `index`, or why it does not hold that kind.
[[nodiscard]] std::expected<std::string_view, Unfit> entry_string(const KdlNode& node,
                                                                  std::size_t index = 0);
[[nodiscard]] std::expected<KdlInteger, Unfit> entry_integer(const KdlNode& node,
                                                             std::size_t index = 0);
[[nodiscard]] std::expected<bool, Unfit> entry_bool(const KdlNode& node, std::size_t index = 0);

// `signed_64_bits` is a KDL integer as an `Integer` holds it, or nothing outside that range.
[[nodiscard]] std::optional<std::int64_t> signed_64_bits(KdlInteger value);
// `integer_text` writes a whole KDL integer in decimal.
[[nodiscard]] std::string integer_text(KdlInteger value);

// `node_flag`: the first entry's boolean; true without entries or for another kind.
[[nodiscard]] bool node_flag(const KdlNode& node);
// `node_flag_or_false`: as `node_flag`, but false without entries.
[[nodiscard]] bool node_flag_or_false(const KdlNode& node);
// `string_or_flag`: a `String` for a string first entry, a `Boolean` for a boolean one, true
// for another kind; unfit without entries.
[[nodiscard]] std::expected<Value, Unfit> string_or_flag(const KdlNode& node);

// `NoValue` says why a reader gave no value: the entries do not fit the directive (`unfit`), or
// they hold a number that no text of the language carries, which left the directive out with its
// TODO note and warning (`unfit` empty).
struct NoValue {
    std::optional<Unfit> unfit;

    [[nodiscard]] static NoValue left_out() { return {}; }
    [[nodiscard]] bool is_left_out() const { return !unfit.has_value(); }
};
using ValueRead = std::expected<Value, NoValue>;

// `fitting` is the value, or why the entries do not fit.
[[nodiscard]] ValueRead fitting(std::expected<Value, Unfit> value);

// `integer_read` is a KDL integer as an `Integer`, and `float_read` a KDL integer or float as a
// `Float` (unfit for other kinds). Where no text writes the number, the directive `node` is left
// out, with a TODO note and a warning naming it and the value: an integer outside the signed
// 64-bit range is never written as another number.
[[nodiscard]] ValueRead integer_read(const KdlNode& node, KdlInteger value,
                                     ConversionContext& context);
[[nodiscard]] ValueRead float_read(const KdlNode& node, const KdlValue& value,
                                   ConversionContext& context);
// `entry_integer_read` is `integer_read` of the entry at `index`, or why it holds no integer.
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
