// Readers of node entries, and the numbers that no text carries.

#include "node_reading.hpp"

#include <utility>

#include "kestalconf/text.hpp"
#include "support_routines.hpp"

namespace kestal::kdl2kestal {
namespace {

// The value of the entry at `index` when it holds a `Kind`, as a `Read`.
template <class Kind, class Read = Kind>
std::optional<Read> entry_value(const KdlNode& node, std::size_t index) {
    // The lookup and the kind check fold into one result, so a missing entry and an entry of
    // another kind look the same to the caller.
    const KdlEntry* entry = entry_at(node, index);
    const Kind* value = entry == nullptr ? nullptr : std::get_if<Kind>(&entry->value.data);
    // With `std::string_view` as `Read` the result refers to the text held in the node and copies
    // nothing, so it must not outlive the node or a change of its entries.
    return value == nullptr ? std::nullopt : std::optional<Read>(*value);
}

}  // namespace

const KdlEntry* entry_at(const KdlNode& node, std::size_t index) {
    // Index 0 may be asked of a node without entries: an index equal to the size already gives
    // nullptr.
    return index < node.entries.size() ? &node.entries[index] : nullptr;
}

std::optional<std::string_view> entry_string(const KdlNode& node, std::size_t index) {
    return entry_value<std::string, std::string_view>(node, index);
}

std::optional<KdlInteger> entry_integer(const KdlNode& node, std::size_t index) {
    return entry_value<KdlInteger>(node, index);
}

std::optional<bool> entry_bool(const KdlNode& node, std::size_t index) {
    return entry_value<bool>(node, index);
}

ValueRead present(std::optional<Value> value) {
    if (!value) {
        return std::unexpected(NoValue::absent);
    }
    return std::move(*value);
}

void report_left_out(ConversionContext& context, std::string_view directive,
                     std::string_view value) {
    // Both messages share `what` and `why`: for directive `d` and value 5 the note reads
    // "Directive 'd' was left out, as its value 5 cannot be written in Kestal 3.", and the warning
    // differs only in "ignored because".
    std::string what = "Directive '";
    what.append(directive).append("' was ");
    std::string why = " its value ";
    why.append(value).append(" cannot be written in Kestal 3.");
    add_todo(context, what + "left out, as" + why);
    add_warning(context, what + "ignored because" + why);
}

ValueRead integer_read(const KdlNode& node, const KdlValue& value, ConversionContext& context) {
    const auto* number = std::get_if<KdlInteger>(&value.data);
    if (number == nullptr) {
        return std::unexpected(NoValue::absent);
    }
    // The check below runs on the wrapped number, since that is the one the `Integer` holds: 2^64
    // + 5 is checked and kept as 5. A report prints the number before wrapping, as it stood in the
    // source.
    const std::int64_t low = low_64_bits(*number);
    if (!kestalconf::integer_text(low)) {
        report_left_out(context, node.name, integer_text(*number));
        // `left_out` tells the caller that the note and the warning are already recorded, so it
        // can drop the directive without an error; `absent` leaves that choice to the caller.
        return std::unexpected(NoValue::left_out);
    }
    return integer_value(low);
}

ValueRead float_read(const KdlNode& node, const KdlValue& value, ConversionContext& context) {
    double number = 0;
    std::string written;
    if (const auto* integer = std::get_if<KdlInteger>(&value.data)) {
        // The cast rounds integers beyond 2^53 that a double cannot hold, so `written` is taken
        // from the integer itself and a report shows the exact number.
        number = static_cast<double>(*integer);
        written = integer_text(*integer);
    } else if (const auto* real = std::get_if<double>(&value.data)) {
        number = *real;
        written = kdl_float_text(*real);
    } else {
        return std::unexpected(NoValue::absent);
    }
    if (!kestalconf::float_text(number)) {
        report_left_out(context, node.name, written);
        return std::unexpected(NoValue::left_out);
    }
    return float_value(number);
}

ValueRead entry_integer_read(const KdlNode& node, std::size_t index, ConversionContext& context) {
    const KdlEntry* entry = entry_at(node, index);
    if (entry == nullptr) {
        return std::unexpected(NoValue::absent);
    }
    return integer_read(node, entry->value, context);
}

bool names_statement(const KdlNode& node, std::string_view property, ConversionContext& context) {
    if (kestalconf::is_identifier(property)) {
        return true;
    }
    std::string what = "Property '";
    what.append(property).append("' of directive '").append(node.name).append("' was ");
    add_todo(context, what +
                          "left out, as it would name a statement in Kestal 3, and statement "
                          "names must be identifiers.");
    add_warning(context, what + "ignored because it is not an identifier.");
    return false;
}

std::int64_t low_64_bits(KdlInteger value) {
    // Two's complement wrap-around, as the conversion to a narrower signed type does in C++20.
    return static_cast<std::int64_t>(value);
}

std::string integer_text(KdlInteger value) {
    return kdl_integer_text(value);
}

bool node_flag(const KdlNode& node) {
    return entry_bool(node).value_or(true);
}

bool node_flag_or_false(const KdlNode& node) {
    // The emptiness check must come first, because `node_flag` alone answers true for a node
    // without entries.
    return !node.entries.empty() && node_flag(node);
}

std::optional<Value> string_or_flag(const KdlNode& node) {
    if (node.entries.empty()) {
        return std::nullopt;
    }
    if (const auto text = entry_string(node)) {
        return string_value(*text);
    }
    return boolean_value(node_flag(node));
}

}  // namespace kestal::kdl2kestal
