#pragma once

// The text printer of the syntax tree: one fixed layout of four spaces per level, every string
// in double quotes. It reads positions and the blank-line and comment maps of blocks not at all.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestalconf/ast.hpp"

namespace kestalconf {

// A failure of the sink that the printer writes to; printing stops at the first one.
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

// `IndentingWriter` writes `indent` before the first character of every line that receives
// one, and passes everything else to the sink it wraps. Its first line counts as a new line.
class IndentingWriter final : public TextSink {
  public:
    IndentingWriter(std::string_view indent, TextSink& inner) : indent_(indent), inner_(inner) {}
    [[nodiscard]] WriteResult write(std::string_view text) override;

  private:
    std::string_view indent_;
    TextSink& inner_;
    bool at_line_start_ = true;
};

// Each writes one element without a final line break.
[[nodiscard]] WriteResult write_statement(TextSink& out, const Statement& statement);
[[nodiscard]] WriteResult write_directive(TextSink& out, const Directive& directive);
[[nodiscard]] WriteResult write_host_block(TextSink& out, const HostBlock& host_block);
[[nodiscard]] WriteResult write_match_block(TextSink& out, const MatchBlock& match_block);
[[nodiscard]] WriteResult write_snippet_block(TextSink& out, const SnippetBlock& snippet);
// `write_block_body` writes the statements of `block` one level deeper than `out`, each
// followed by a line feed.
[[nodiscard]] WriteResult write_block_body(TextSink& out, const Block& block);
[[nodiscard]] WriteResult write_condition(TextSink& out, const Condition& condition);
[[nodiscard]] WriteResult write_operand(TextSink& out, const Operand& operand);
[[nodiscard]] WriteResult write_value(TextSink& out, const Value& value);
[[nodiscard]] WriteResult write_host_spec(TextSink& out, const HostSpec& host);
[[nodiscard]] WriteResult write_host_address(TextSink& out, const HostAddress& address);

// `interpolation_part_to_text` is a literal's text as it is, or a variable as "{{a.b}}".
[[nodiscard]] std::string interpolation_part_to_text(const InterpolationPart& part);

// `unwritable_value` names the first of a directive's values that no text of the printer reads
// back as; nothing when every value can be written.
[[nodiscard]] std::optional<std::string> unwritable_value(std::span<const Value> values);

// `print_statement` is `write_statement` into a new string.
[[nodiscard]] std::string print_statement(const Statement& statement);

}  // namespace kestalconf
