// Readers of node entries, and the numbers that no text carries.

#include "node_reading.hpp"

#include <limits>
#include <string>
#include <utility>

#include "kestalconf/text.hpp"
#include "support_routines.hpp"

namespace kestal::kdl2kestal {
namespace {

// The value of the entry at `index` when it holds a `Kind`, as a `Read`; `kind` names it for
// the reason why not.
template <class Kind, class Read = Kind>
std::expected<Read, Unfit> entry_value(const KdlNode& node, std::size_t index,
                                       std::string_view kind) {
    // A missing entry and one of another kind both end as a null `value`; `unfit_entry` then looks
    // at the node again to word which it was.
    const KdlEntry* entry = entry_at(node, index);
    const Kind* value = entry == nullptr ? nullptr : std::get_if<Kind>(&entry->value.data);
    if (value == nullptr) {
        return std::unexpected(unfit_entry(node, index, kind));
    }
    return Read(*value);
}

// Rules read at most their first two entries by position.
std::string ordinal(std::size_t index) {
    // Index 1 reads "second", while index 3 is past the table and reads "4th".
    constexpr std::string_view words[] = {"first", "second", "third"};
    return index < std::size(words) ? std::string(words[index]) : std::to_string(index + 1) + "th";
}

}  // namespace

const KdlEntry* entry_at(const KdlNode& node, std::size_t index) {
    return index < node.entries.size() ? &node.entries[index] : nullptr;
}

Unfit unfit_entry(const KdlNode& node, std::size_t index, std::string_view kind) {
    // A node without entries gets the shorter wording whatever index was asked for.
    if (node.entries.empty()) {
        return {"it has no value"};
    }
    if (index >= node.entries.size()) {
        return {"it has no " + ordinal(index) + " value"};
    }
    return {"its " + ordinal(index) + " value is not " + std::string(kind)};
}

// The view points into the entry's own string, so it is valid only while the node lives and its
// entries stay unchanged.
std::expected<std::string_view, Unfit> entry_string(const KdlNode& node, std::size_t index) {
    return entry_value<std::string, std::string_view>(node, index, "a string");
}

std::expected<KdlInteger, Unfit> entry_integer(const KdlNode& node, std::size_t index) {
    return entry_value<KdlInteger>(node, index, "an integer");
}

std::expected<bool, Unfit> entry_bool(const KdlNode& node, std::size_t index) {
    return entry_value<bool>(node, index, "a boolean");
}

// Lifts the plain readers' result into `ValueRead`; an error from here always has `unfit` set, so
// `is_left_out` is false for it.
ValueRead fitting(std::expected<Value, Unfit> value) {
    if (!value) {
        return std::unexpected(NoValue{std::move(value.error())});
    }
    return std::move(*value);
}

void report_left_out(ConversionContext& context, std::string_view directive,
                     std::string_view value) {
    // The note and the warning share their beginning and their reason and differ only in the verb
    // between them.
    std::string what = "Directive '";
    what.append(directive).append("' was ");
    std::string why = " its value ";
    why.append(value).append(" cannot be written in Kestal 3.");
    add_todo(context, what + "left out, as" + why);
    add_warning(context, what + "ignored because" + why);
}

ValueRead integer_read(const KdlNode& node, KdlInteger value, ConversionContext& context) {
    const auto number = signed_64_bits(value);
    // Two checks in this order: the value must fit 64 bits before the language's own writer can be
    // asked whether it has a text for it. 9223372036854775808 is one past the largest and already
    // fails the first.
    if (!number || !kestalconf::integer_text(*number)) {
        // The message takes the full-width value, since `number` may be empty here.
        report_left_out(context, node.name, integer_text(value));
        return std::unexpected(NoValue::left_out());
    }
    return integer_value(*number);
}

ValueRead float_read(const KdlNode& node, const KdlValue& value, ConversionContext& context) {
    // `written` keeps the number as the source held it for the message, because turning a large
    // integer into a double can round it.
    double number = 0;
    std::string written;
    if (const auto* integer = std::get_if<KdlInteger>(&value.data)) {
        number = static_cast<double>(*integer);
        written = integer_text(*integer);
    } else if (const auto* real = std::get_if<double>(&value.data)) {
        number = *real;
        written = kdl_float_text(*real);
    } else {
        // Nothing has been reported at this point; the caller gets the reason in `unfit`, unlike
        // the left-out case below.
        return std::unexpected(NoValue{Unfit{"its value is not a number"}});
    }
    if (!kestalconf::float_text(number)) {
        report_left_out(context, node.name, written);
        return std::unexpected(NoValue::left_out());
    }
    return float_value(number);
}

ValueRead entry_integer_read(const KdlNode& node, std::size_t index, ConversionContext& context) {
    const auto number = entry_integer(node, index);
    if (!number) {
        // Only a missing or non-integer entry ends here; a number that cannot be written is
        // reported by `integer_read`.
        return std::unexpected(NoValue{number.error()});
    }
    return integer_read(node, *number, context);
}

// On false the note and warning are already added, so a caller has only to skip the property.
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

std::optional<std::int64_t> signed_64_bits(KdlInteger value) {
    // The range is tested in the wide type, as after the cast an outside value could no longer be
    // told from a valid one.
    if (value < std::numeric_limits<std::int64_t>::min() ||
        value > std::numeric_limits<std::int64_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(value);
}

std::string integer_text(KdlInteger value) {
    return kdl_integer_text(value);
}

bool node_flag(const KdlNode& node) {
    // Any failure to read a boolean counts as true, so a bare node is on, and so is one whose
    // first entry is the string "false".
    return entry_bool(node).value_or(true);
}

bool node_flag_or_false(const KdlNode& node) {
    // The emptiness test comes first because `node_flag` alone would give true for a bare node.
    return !node.entries.empty() && node_flag(node);
}

std::expected<Value, Unfit> string_or_flag(const KdlNode& node) {
    if (node.entries.empty()) {
        return std::unexpected(unfit_entry(node, 0, "a value"));
    }
    // A string is tried first, since `node_flag` would turn it into true. Whatever is left is a
    // boolean or falls to true, so an integer 0 gives true as well.
    if (const auto text = entry_string(node)) {
        return string_value(*text);
    }
    return boolean_value(node_flag(node));
}

}  // namespace kestal::kdl2kestal
