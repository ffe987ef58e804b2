// Support routines of the block translator: findings, property finders, entry collectors, the
// readers of node entries and the builders of output statements.

#include <algorithm>
#include <utility>

#include "kdl/kdl_text.hpp"
#include "kestalconf/text.hpp"
#include "translate.hpp"

namespace kestal::kdl2kestal {
namespace {

// Resumes at the cursor and leaves it just after the match, so repeated calls walk through all
// entries of the same name. Entries without a name are passed over. After a null result the cursor
// is at the end, and another search with it finds nothing.
const KdlEntry* find_named_entry(EntryCursor& cursor, std::string_view name) {
    while (cursor.position < cursor.entries.size()) {
        const KdlEntry& entry = cursor.entries[cursor.position++];
        if (entry.name && *entry.name == name) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

// Searches the entries in the order they were added and returns the first match, or null. The
// block can be changed through the pointer, which get_named_block relies on.
Block* SubBlockMap::find(std::string_view name) {
    const auto it = std::ranges::find(entries_, name, &Entry::first);
    return it == entries_.end() ? nullptr : &it->second;
}

const Block* SubBlockMap::find(std::string_view name) const {
    const auto it = std::ranges::find(entries_, name, &Entry::first);
    return it == entries_.end() ? nullptr : &it->second;
}

// Does not look for an existing entry. A second block of the same name would be stored but stay
// hidden from find, which stops at the first, so callers that may repeat a name should go through
// get_named_block.
Block& SubBlockMap::add(std::string name) {
    return entries_.emplace_back(std::move(name), Block{}).second;
}

// Finds the block or creates an empty one, so several directives can add to the same named block
// without knowing which of them came first.
Block& get_named_block(SubBlockMap& blocks, std::string_view name) {
    if (Block* block = blocks.find(name)) {
        return *block;
    }
    return blocks.add(std::string(name));
}

Block& get_named_block(BlockTranslation& translation, std::string_view name) {
    return get_named_block(translation.named_blocks, name);
}

void add_todo(ConversionContext& context, std::string_view text) {
    context.todos.emplace_back(text);
}

void add_warning(ConversionContext& context, std::string_view text) {
    context.warnings.emplace_back(text);
}

// Removes the whole run of slashes at the end: "/api//" becomes "/api". Text made only of slashes,
// including "/", becomes empty.
std::string trim_trailing_slashes(std::string_view text) {
    const auto end = text.find_last_not_of('/');
    return std::string(end == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, end + 1));
}

// This finder and the two below move the caller's cursor. Looking for a different property with
// the same cursor would therefore miss entries that were already passed; use a new cursor or
// find_property for that.
const KdlEntry* find_once_property(EntryCursor& cursor) {
    return find_named_entry(cursor, "once");
}

const KdlEntry* find_case_insensitive_property(EntryCursor& cursor) {
    return find_named_entry(cursor, "case_insensitive");
}

const KdlEntry* find_remove_base_property(EntryCursor& cursor) {
    return find_named_entry(cursor, "remove_base");
}

// Works like the entry finders, but returns a pointer through which the directive can be changed
// in place. It looks only at the given statements and does not descend into their blocks.
Directive* find_circuit_breaker_directive(StatementCursor& cursor) {
    while (cursor.position < cursor.statements.size()) {
        Statement& statement = cursor.statements[cursor.position++];
        auto* directive = std::get_if<Directive>(&statement);
        if (directive != nullptr && directive->name == "circuit_breaker") {
            return directive;
        }
    }
    return nullptr;
}

// Names are not checked, so the string value of a property is collected along with the plain
// arguments. Values of other types are skipped, which means that positions in the result can
// differ from those in the node.
std::vector<std::string> collect_string_entries(std::span<const KdlEntry> entries) {
    std::vector<std::string> texts;
    for (const KdlEntry& entry : entries) {
        if (const std::string* text = entry.value.string_if()) {
            texts.push_back(*text);
        }
    }
    return texts;
}

// Follows the same selection as collect_string_entries, but wraps each text as an output value.
std::vector<Value> collect_string_entry_values(std::span<const KdlEntry> entries) {
    std::vector<Value> values;
    for (const KdlEntry& entry : entries) {
        if (const std::string* text = entry.value.string_if()) {
            values.push_back(string_value(*text));
        }
    }
    return values;
}

std::vector<Value> texts_to_string_values(std::span<const std::string> texts) {
    std::vector<Value> values;
    values.reserve(texts.size());
    for (const std::string& text : texts) {
        values.push_back(string_value(text));
    }
    return values;
}

// The index counts all entries of the node, named and unnamed alike. An index past the end gives
// null, which lets the typed readers below treat a missing entry as an ordinary case.
const KdlEntry* entry_at(const KdlNode& node, std::size_t index) {
    return index < node.entries.size() ? &node.entries[index] : nullptr;
}

// Starts with a new cursor on each call, so the result doesn't depend on earlier searches.
const KdlEntry* find_property(const KdlNode& node, std::string_view name) {
    EntryCursor cursor{node.entries};
    return find_named_entry(cursor, name);
}

// The view points into the string held by the node and must not outlive it. A missing entry and
// one of another type both give nullopt, so callers can't tell them apart.
std::optional<std::string_view> entry_string(const KdlNode& node, std::size_t index) {
    const KdlEntry* entry = entry_at(node, index);
    if (entry == nullptr) {
        return std::nullopt;
    }
    if (const std::string* text = entry->value.string_if()) {
        return *text;
    }
    return std::nullopt;
}

// Does not convert: a floating-point entry gives nullopt even if its value is whole.
std::optional<KdlInteger> entry_integer(const KdlNode& node, std::size_t index) {
    const KdlEntry* entry = entry_at(node, index);
    if (entry == nullptr) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<KdlInteger>(&entry->value.data)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<bool> entry_bool(const KdlNode& node, std::size_t index) {
    const KdlEntry* entry = entry_at(node, index);
    if (entry == nullptr) {
        return std::nullopt;
    }
    if (const bool* flag = std::get_if<bool>(&entry->value.data)) {
        return *flag;
    }
    return std::nullopt;
}

// Turns a plain optional into the result type of the readers. An empty one becomes
// NoValue::absent, which carries no message, in contrast to left_out.
ValueRead present(std::optional<Value> value) {
    if (!value) {
        return std::unexpected(NoValue::absent);
    }
    return std::move(*value);
}

void report_left_out(ConversionContext& context, std::string_view directive,
                     std::string_view value) {
    std::string what = "Directive '";
    what.append(directive).append("' was ");
    // The leading space is needed because both joining texts below end without one.
    std::string why = " its value ";
    why.append(value).append(" cannot be written in Kestal 3.");
    add_todo(context, what + "left out, as" + why);
    add_warning(context, what + "ignored because" + why);
}

// Separates two ways of having no value: absent means the entry is not an integer and nothing was
// reported, while left_out means the messages have already been added. A caller that reported
// left_out again would repeat them.
ValueRead integer_read(const KdlNode& node, const KdlValue& value, ConversionContext& context) {
    const auto* number = std::get_if<KdlInteger>(&value.data);
    if (number == nullptr) {
        return std::unexpected(NoValue::absent);
    }
    const std::int64_t low = low_64_bits(*number);
    if (!kestalconf::integer_text(low)) {
        // Passes the number before narrowing, so that the message shows what the input contained.
        report_left_out(context, node.name, integer_text(*number));
        return std::unexpected(NoValue::left_out);
    }
    return integer_value(low);
}

// Accepts integers too, so 3 is read as 3.0. The original spelling is kept beside the number,
// because the message for a value that can't be written should show an integer as an integer.
// Other types are absent and go unreported.
ValueRead float_read(const KdlNode& node, const KdlValue& value, ConversionContext& context) {
    double number = 0;
    std::string written;
    if (const auto* integer = std::get_if<KdlInteger>(&value.data)) {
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

// A missing entry is treated like one of the wrong type: absent, with no message.
ValueRead entry_integer_read(const KdlNode& node, std::size_t index, ConversionContext& context) {
    const KdlEntry* entry = entry_at(node, index);
    if (entry == nullptr) {
        return std::unexpected(NoValue::absent);
    }
    return integer_read(node, entry->value, context);
}

// Tells whether a property can become a statement name. On false both messages have already been
// added, so the caller only has to skip the property.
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

// Quotes a name for use in a message and escapes what would break the line or be invisible. A tab
// between "a" and "b" comes out as a backslash and a "t".
std::string message_quoted(std::string_view name) {
    std::string out = "'";
    // The index moves by the byte length that decode reports, not by one, so a multi-byte
    // character is handled as a unit.
    for (std::size_t i = 0; i < name.size();) {
        std::size_t length = 0;
        const char32_t c = kestalconf::decode(name, i, length);
        // Covers the C0 range, DEL with the C1 range, and the Unicode line and paragraph
        // separators. Newline, tab and carriage return fall in it as well, so their short escapes
        // have to be tested first.
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (control) {
            out += kdl_text::unicode_escape(c);
        } else {
            out.append(name.substr(i, length));
        }
        i += length;
    }
    out += '\'';
    return out;
}

std::int64_t low_64_bits(KdlInteger value) {
    // Two's complement wrap-around, as the conversion to a narrower signed type does in C++20.
    return static_cast<std::int64_t>(value);
}

std::string integer_text(KdlInteger value) {
    return kdl_integer_text(value);
}

// A node with no entry counts as switched on, and so does one whose first entry is not a boolean.
// Only an explicit false gives false.
bool node_flag(const KdlNode& node) {
    return entry_bool(node).value_or(true);
}

// Differs from node_flag just for a node without entries, which is false here. An entry that is
// not a boolean still gives true.
bool node_flag_or_false(const KdlNode& node) {
    return !node.entries.empty() && node_flag(node);
}

// Has three outcomes: nothing for a bare node, the text for a string, and otherwise a boolean. A
// number is not kept as such; it becomes true through node_flag.
std::optional<Value> string_or_flag(const KdlNode& node) {
    if (node.entries.empty()) {
        return std::nullopt;
    }
    if (const auto text = entry_string(node)) {
        return string_value(*text);
    }
    return boolean_value(node_flag(node));
}

Value string_value(std::string_view text) {
    return Value{.kind = Value::String{std::string(text)}};
}

Value integer_value(std::int64_t value) {
    return Value{.kind = Value::Integer{value}};
}

Value float_value(double value) {
    return Value{.kind = Value::Float{value}};
}

Value boolean_value(bool value) {
    return Value{.kind = Value::Boolean{value}};
}

// Empty parts are kept, so "a..b" gives "a", "" and "b", and empty text gives one empty part. The
// path is thus never empty. host_address splits domains with it too, after trimming the outer
// dots.
std::vector<std::string> split_variable_path(std::string_view dotted) {
    std::vector<std::string> path;
    while (true) {
        const auto dot = dotted.find('.');
        path.emplace_back(dotted.substr(0, dot));
        if (dot == std::string_view::npos) {
            return path;
        }
        dotted.remove_prefix(dot + 1);
    }
}

// Splits the text at its dots, whereas string_operand keeps it whole. The same "a.b" is a path of
// two parts here and a single literal there.
Operand variable_operand(std::string_view dotted_path) {
    return Operand{.kind = Operand::Variable{split_variable_path(dotted_path)}};
}

Operand string_operand(std::string_view text) {
    return Operand{.kind = Operand::String{std::string(text)}};
}

// Without a block argument the directive's block keeps its default. An empty block that is passed
// in is still assigned, so the two cases are not merged here.
Directive make_directive(std::string name, std::vector<Value> values, std::optional<Block> block) {
    Directive directive{.name = std::move(name), .values = std::move(values)};
    if (block) {
        directive.block = std::move(*block);
    }
    return directive;
}

Block make_block(std::vector<Statement> statements) {
    return Block{.statements = std::move(statements)};
}

}  // namespace kestal::kdl2kestal
