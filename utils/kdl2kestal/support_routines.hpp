#pragma once

// Support routines of the directive rules: findings, property finders, entry collectors and the
// quoting of input names in messages.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kdl/kdl.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

void add_todo(ConversionContext& context, std::string_view text);
void add_warning(ConversionContext& context, std::string_view text);

// `trim_trailing_slashes` removes every "/" at the end of `text`; a trailing "\" stays.
[[nodiscard]] std::string trim_trailing_slashes(std::string_view text);

// `EntryCursor` walks a node's entries for the property finders: each find starts at
// `position` and moves it past the entry found.
struct EntryCursor {
    std::span<const KdlEntry> entries;
    std::size_t position = 0;
};

// The property finders give the next entry named "once", "case_insensitive" or "remove_base",
// or nullptr when none is left.
[[nodiscard]] const KdlEntry* find_once_property(EntryCursor& cursor);
[[nodiscard]] const KdlEntry* find_case_insensitive_property(EntryCursor& cursor);
[[nodiscard]] const KdlEntry* find_remove_base_property(EntryCursor& cursor);
// `find_property` is the first entry of `node` named exactly `name`, or nullptr.
[[nodiscard]] const KdlEntry* find_property(const KdlNode& node, std::string_view name);

// `StatementCursor` walks a statement list for `find_circuit_breaker_directive`, which gives the
// next `Directive` named "circuit_breaker" (or nullptr) and moves the cursor past it.
struct StatementCursor {
    std::span<Statement> statements;
    std::size_t position = 0;
};
[[nodiscard]] Directive* find_circuit_breaker_directive(StatementCursor& cursor);

// The collectors take the string entries, positional and named alike, in order; other kinds
// are passed over.
[[nodiscard]] std::vector<std::string> collect_string_entries(std::span<const KdlEntry> entries);
[[nodiscard]] std::vector<Value> collect_string_entry_values(std::span<const KdlEntry> entries);
[[nodiscard]] std::vector<Value> texts_to_string_values(std::span<const std::string> texts);

// `used_snippet` gives the nodes of the snippet that a `use` node names, or the error of a `use`
// without a name or of a name that no snippet has.
[[nodiscard]] std::expected<const std::vector<KdlNode>*, std::string> used_snippet(
    const KdlNode& node, const SnippetMap& snippets);

// `escape_controls` writes each control character of `text`, the line and paragraph separators
// included, as an escape: a backslash and n, t or r, or "\u{...}" for the others.
[[nodiscard]] std::string escape_controls(std::string_view text);

// `message_quoted` puts a name of the input between apostrophes for a message of one line, with
// line feeds and other control characters escaped.
[[nodiscard]] std::string message_quoted(std::string_view name);

}  // namespace kestal::kdl2kestal
