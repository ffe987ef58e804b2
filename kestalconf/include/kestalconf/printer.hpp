#pragma once

// The text printer of the syntax tree: one fixed layout of four spaces per level and one
// statement per line, strings double-quoted where that reads back. Whatever it writes reads back
// as the same tree; a piece that no text carries is an error that names it, and printing stops
// there. It reads positions and the blank-line and comment maps of blocks not at all.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestalconf/ast.hpp"

namespace kestalconf {

// The first failure of the printing, the sink's or a piece that cannot be written.
using WriteResult = std::expected<void, std::string>;

// `TextSink` receives the printed text piece by piece.
class TextSink {
  public:
    TextSink() = default;
    TextSink(const TextSink&) = delete;
    TextSink& operator=(const TextSink&) = delete;
    virtual ~TextSink() = default;

    [[nodiscard]] virtual WriteResult write(std::string_view text) = 0;
};

// `StringSink` appends to a string and never fails.
class StringSink final : public TextSink {
  public:
    explicit StringSink(std::string& out) : out_(out) {}
    [[nodiscard]] WriteResult write(std::string_view text) override;

  private:
    std::string& out_;
};

// `write_document` writes top-level statements one blank line apart, without a line feed after
// the last, with what depends on neighbours: a ";" where the next statement would continue a
// directive, and an error where a top-level directive would be read as part of a host header.
[[nodiscard]] WriteResult write_document(TextSink& out, std::span<const Statement> statements);

// Each writes one element without a final line break, as it reads back inside a block (a host
// block as at the top level); what depends on the statements around it is `write_document`'s.
[[nodiscard]] WriteResult write_statement(TextSink& out, const Statement& statement);
[[nodiscard]] WriteResult write_directive(TextSink& out, const Directive& directive);
[[nodiscard]] WriteResult write_host_block(TextSink& out, const HostBlock& host_block);
[[nodiscard]] WriteResult write_match_block(TextSink& out, const MatchBlock& match_block);
[[nodiscard]] WriteResult write_snippet_block(TextSink& out, const SnippetBlock& snippet);
// `write_block_body` writes the statements of `block` one level deep, each followed by a line
// feed.
[[nodiscard]] WriteResult write_block_body(TextSink& out, const Block& block);
[[nodiscard]] WriteResult write_condition(TextSink& out, const Condition& condition);
[[nodiscard]] WriteResult write_operand(TextSink& out, const Operand& operand);
// `write_value` writes a directive's only value.
[[nodiscard]] WriteResult write_value(TextSink& out, const Value& value);
// `write_host_spec` writes the header of a host block that has only this host.
[[nodiscard]] WriteResult write_host_spec(TextSink& out, const HostSpec& host);

// `interpolation_part_to_text` is a literal's text as it is, or a variable as "{{a.b}}".
[[nodiscard]] std::string interpolation_part_to_text(const InterpolationPart& part);

// `unwritable_value` names the first of a directive's values that no text reads back as where
// it stands among the others, such as "integer -9223372036854775808" or "float 1e+19";
// nothing when every value can be written.
[[nodiscard]] std::optional<std::string> unwritable_value(std::span<const Value> values);

// `print_document` is `write_document` into a new string.
[[nodiscard]] std::expected<std::string, std::string> print_document(
    std::span<const Statement> statements);

// `print_statement` is `write_statement` into a new string, for tests and messages; a statement
// that cannot be written gives "<unwritable: " and the error, then ">".
[[nodiscard]] std::string print_statement(const Statement& statement);

}  // namespace kestalconf
