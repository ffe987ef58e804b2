// Support routines of the directive rules: findings, property finders, entry collectors and the
// quoting of input names in messages.

#include "support_routines.hpp"

#include <utility>

#include "kdl/kdl_text.hpp"
#include "kestalconf/text.hpp"
#include "node_reading.hpp"

namespace kestal::kdl2kestal {
namespace {

// Searches entry and statement lists, collects texts from them, records findings in the run's
// context and prepares input names for messages. The entry finders share one loop that steps the
// cursor past an entry before testing it, so a repeated call goes on after the last match: with
// `once` at positions 1 and 3, the calls give 1, then 3, then nullptr. Entries passed over are not
// seen again through that cursor, whichever name is asked for next.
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

void add_todo(ConversionContext& context, std::string_view text) {
    context.todos.emplace_back(text);
}

void add_warning(ConversionContext& context, std::string_view text) {
    context.warnings.emplace_back(text);
}

std::string trim_trailing_slashes(std::string_view text) {
    // For `/a//` this is index 1, so two characters, `/a`, are kept. An empty text or one of
    // slashes alone has no such index and gives an empty string.
    const auto end = text.find_last_not_of('/');
    return std::string(end == std::string_view::npos ? std::string_view{}
                                                     : text.substr(0, end + 1));
}

const KdlEntry* find_once_property(EntryCursor& cursor) {
    return find_named_entry(cursor, "once");
}

const KdlEntry* find_case_insensitive_property(EntryCursor& cursor) {
    return find_named_entry(cursor, "case_insensitive");
}

const KdlEntry* find_remove_base_property(EntryCursor& cursor) {
    return find_named_entry(cursor, "remove_base");
}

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

std::vector<std::string> collect_string_entries(std::span<const KdlEntry> entries) {
    std::vector<std::string> texts;
    for (const KdlEntry& entry : entries) {
        if (const std::string* text = entry.value.string_if()) {
            texts.push_back(*text);
        }
    }
    return texts;
}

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

const KdlEntry* find_property(const KdlNode& node, std::string_view name) {
    // A fresh cursor starts at the first entry on each call, so among duplicates the first one
    // wins.
    EntryCursor cursor{node.entries};
    return find_named_entry(cursor, name);
}

std::expected<const std::vector<KdlNode>*, std::string> used_snippet(const KdlNode& node,
                                                                     const SnippetMap& snippets) {
    const auto name = entry_string(node);
    if (!name) {
        return std::unexpected("snippet node must have a value");
    }
    const auto it = snippets.find(*name);
    if (it == snippets.end()) {
        return std::unexpected("snippet not found: " + std::string(*name));
    }
    // Points into `snippets` itself, so the result is valid only while that map entry exists. A
    // snippet without nodes gives an empty vector, not an error.
    return &it->second;
}

std::string escape_controls(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 0;
        const char32_t c = kestalconf::decode(text, i, length);
        // Line feed, tab and carriage return lie below 0x20 and count as control too, so the
        // branches below test them before `control`; otherwise they would come out as numeric
        // escapes.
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
            out.append(text.substr(i, length));
        }
        // Moves on by the bytes just decoded, not by one, so that a character of several bytes is
        // copied or escaped once and its later bytes are not decoded again.
        i += length;
    }
    return out;
}

std::string message_quoted(std::string_view name) {
    std::string out = "'";
    out += escape_controls(name);
    out += '\'';
    return out;
}

}  // namespace kestal::kdl2kestal
