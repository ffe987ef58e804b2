#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formatter.hpp"
#include "kestalconf/ast.hpp"
#include "kestalconf/host_text.hpp"
#include "value_forms.hpp"

namespace kestal::fmt {

// A semicolon ends a directive that would otherwise take in the statement after it. It is written
// at the directive's line end, or, where blank lines stand between the two, at the start of the
// next statement's line (after its indentation), as the blank lines before a semicolon are read
// as those of the statement after it.
struct Semicolons {
    bool before = false;  // one starts the statement's line
    bool after = false;   // one ends the statement
};

// `StatementLayout` writes single statements in the canonical layout, nested blocks and all,
// into the text it is pointed at. What depends on the statements around a top-level one (the
// header lookahead, separators, blank lines) is the document writer's.
class StatementLayout {
  public:
    explicit StatementLayout(const FormatContext& context) : context_(context) {}

    // Where the next statements are written.
    void write_into(std::string& out) { out_ = &out; }

    // Writes one statement at `level` with its trailing comment. With `end_line` unset the
    // statement's last line is left open.
    void write_statement(const kestalconf::Statement& statement, std::size_t level,
                         const std::string* trailing, Semicolons semicolons = {},
                         bool end_line = true);

    // Writes a directive in the given forms. When `marked` is given, it receives the byte range
    // in the output of value `mark` (as written in its form).
    struct Range {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    void write_directive(const kestalconf::Directive& directive, std::size_t level,
                         std::vector<Form> forms, const std::string* trailing, bool separator,
                         bool end_line, std::optional<std::size_t> mark = std::nullopt,
                         Range* marked = nullptr);

    // `host_header` gives the header of a host block, or fails the layout naming where the block
    // stands when no header text reads back as its hosts.
    [[nodiscard]] std::optional<kestalconf::HostListText> host_header(
        const kestalconf::HostBlock& host_block);

    // Writes a host block whose header `host_header` gave; the last line is left open.
    void write_host_block(const kestalconf::HostBlock& host_block,
                          const kestalconf::HostListText& header, const std::string* trailing);

    // `too_wide` tells whether spaces of the configured width cannot be written for the
    // statement's blocks; `fail` records why the layout stops (the first reason is kept).
    [[nodiscard]] bool too_wide(const kestalconf::Statement& statement) const;
    void fail(std::string message);
    void fail_at(const std::string& what, std::size_t line, std::size_t column);
    [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }

    // A bracketed list left open runs to the end of the text and takes in all that follows, so
    // it is written only as the last piece of the document. `refuse_open_list` fails the layout
    // when one has been written, as something is about to follow it.
    void refuse_open_list();

    [[nodiscard]] const std::string& indent(std::size_t level);
    [[nodiscard]] const FormatContext& context() const { return context_; }

  private:
    const FormatOptions& options() const { return context_.options; }
    void write_string(const std::string& text, Form form);
    void write_value(const kestalconf::Value& value, Form form);
    void write_float(double value, std::size_t line, std::size_t column);
    void write_match(const kestalconf::MatchBlock& match, std::size_t level,
                     const std::string* trailing);
    void write_left_operand(const kestalconf::Operand& operand);
    void write_right_operand(const kestalconf::Operand& operand, std::size_t level);
    void write_block(const kestalconf::Block& block, std::size_t level);
    void write_trailing(const std::string* trailing);
    bool needs_separator(const kestalconf::Statement& statement, const std::string* trailing,
                         const kestalconf::Statement& next);
    [[nodiscard]] std::size_t blank_lines_before(const kestalconf::Block& block,
                                                 const std::vector<std::size_t>& order,
                                                 std::size_t i) const;

    const FormatContext& context_;
    std::string* out_ = nullptr;
    std::optional<std::string> failure_;
    std::vector<std::string> indents_;
    std::vector<Form> scratch_forms_;
    std::optional<SourcePosition> open_list_;  // where the open list written last stood
};

// `starts_like_value` tells whether a host header starting with `first` would be read as
// further values of a directive on the line before it.
[[nodiscard]] bool starts_like_value(kestalconf::TokenKind first) noexcept;

}  // namespace kestal::fmt
