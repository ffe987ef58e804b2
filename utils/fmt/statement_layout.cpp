/*
 * Turns the statements of a syntax tree into their canonical text, appended to the string behind
 * `out_`. `write_block` settles the order, blank lines and semicolons, `write_statement` picks the
 * writer for the kind of statement, and nested blocks come back to `write_block` one level deeper.
 * For a directive, `plan_forms` first chooses how its values are written, and `write_directive`
 * then writes them in those forms. A failure does not stop the writing: the first message stays in
 * `failure_`, so the text counts only while that is empty. `open_list_` outlives a single
 * statement, because a value whose bracketed form is not closed can affect what is written after
 * it.
 */
#include "statement_layout.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <set>
#include <variant>

#include "kestalconf/text.hpp"
#include "source_analysis.hpp"

namespace kestal::fmt {
namespace {

using kestalconf::Block;
using kestalconf::Comment;
using kestalconf::Condition;
using kestalconf::Directive;
using kestalconf::GlobalBlock;
using kestalconf::HostBlock;
using kestalconf::MatchBlock;
using kestalconf::Operand;
using kestalconf::Overloaded;
using kestalconf::SnippetBlock;
using kestalconf::Statement;
using kestalconf::Value;

// The longest value, -9223372036854775808, takes 20 characters, so the buffer of 24 cannot
// overflow and the error code needs no check. `to_chars` writes no terminating zero, so the length
// comes from `result.ptr`.
void append_integer(std::string& out, std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// A carriage return at the end of a comment would join the line feed written after it and be
// read back as part of the line end, so it is dropped.
void append_comment(std::string& out, std::string_view text) {
    // Taking off one carriage return could leave another at the end, so this repeats: a text
    // ending in two of them loses both. Those inside the comment stay, and only the view shrinks,
    // not the string in the tree.
    while (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    out += text;
}

// Operands are never read as interpolations, so quotes would do for any text; a raw string keeps
// texts holding "{{" looking like the plain text they are.
std::string enclosed(std::string_view text) {
    // Double quotes are the default. The raw form is chosen only when the quoted one would not
    // read back and the raw one would.
    return !kestalconf::reads_back_quoted(text) && kestalconf::reads_back_raw(text)
               ? kestalconf::raw_quoted(text)
               : kestalconf::double_quoted(text);
}

// After an operator a number token never joins a bare string, so a bare text starting like a
// number may stand only where it reads back as the decimal it spells.
bool operand_may_be_bare(std::string_view text, QuoteStyle style) {
    if (!is_bare(text, style)) {
        return false;
    }
    if (!kestalconf::starts_like_number(text)) {
        return true;
    }
    // The number must be a double whose canonical text is the very same string. "1.5" gives 1.5,
    // written "1.5", and may stand bare; "1.50" would be written "1.5", so it is quoted. A text
    // that reads as an integer, or a value for which `format_float` gives nothing, is quoted too.
    const auto number = kestalconf::read_number(text);
    return number && std::holds_alternative<double>(*number) &&
           format_float(std::get<double>(*number)) == text;
}

// The index is the statement's place in the source, not in the written order. The pointer leads
// into the map itself, so the block must stay unchanged while it is in use; null means there is no
// trailing comment.
const std::string* find_trailing(const kestalconf::TrailingComments& trailing, std::size_t index) {
    const auto it = trailing.find(index);
    return it == trailing.end() ? nullptr : &it->second;
}

}  // namespace

// Tells whether a header starting with this token could be taken for one more value of the
// directive before it. `needs_separator` relies on this to decide on a semicolon.
bool starts_like_value(kestalconf::TokenKind first) noexcept {
    return first != kestalconf::TokenKind::Identifier;
}

// Entry n of `indents_` holds the text for n levels, built on first use; the size of the list
// doubles as the next level to build. Append the result at once instead of holding the reference,
// since a call for a deeper level grows the list.
const std::string& StatementLayout::indent(std::size_t level) {
    while (indents_.size() <= level) {
        indents_.push_back(
            make_indent(options().indent_width, options().indent_style, indents_.size()));
    }
    return indents_[level];
}

// Only the first failure is kept, so the message names the earliest problem met, and later calls
// change nothing. Callers carry on writing afterwards.
void StatementLayout::fail(std::string message) {
    if (!failure_) {
        failure_ = "Error formatting: " + std::move(message);
    }
}

void StatementLayout::fail_at(const std::string& what, std::size_t line, std::size_t column) {
    fail(what + " at line " + std::to_string(line) + ", column " + std::to_string(column) +
         " has no text that reads back as it");
}

// When the hosts cannot be written, the failure is recorded with the block's position and nothing
// is returned. The caller must then leave out the whole block.
std::optional<kestalconf::HostListText> StatementLayout::host_header(const HostBlock& host_block) {
    auto header = kestalconf::write_host_list(host_block.hosts);
    if (!header) {
        fail(header.error() + " (line " + std::to_string(host_block.line) + ", column " +
             std::to_string(host_block.column) + ")");
        return std::nullopt;
    }
    return std::move(*header);
}

// Turns a pending open list into a failure at the position of its value. Without one this does
// nothing, so it may be called freely wherever more text would follow.
void StatementLayout::refuse_open_list() {
    if (open_list_) {
        fail_at("the string", open_list_->line, open_list_->column);
    }
}

// Tabs ignore the width, and a width of exactly `max_indent_width` is still accepted. Comments and
// directives without a block pass at any width, as they have no inner lines to indent. This has to
// be asked before the statement is written, because `indent` builds the spaces without checking.
bool StatementLayout::too_wide(const Statement& statement) const {
    if (options().indent_style != IndentStyle::Spaces ||
        options().indent_width <= max_indent_width) {
        return false;
    }
    const auto* directive = std::get_if<Directive>(&statement);
    return !std::holds_alternative<Comment>(statement) &&
           (directive == nullptr || directive->block);
}

// On failure no digits are written, which leaves a gap in the text; `failure_` is what marks that
// text as unusable.
void StatementLayout::write_float(double value, std::size_t line, std::size_t column) {
    if (const auto text = format_float(value)) {
        *out_ += *text;
    } else {
        fail_at("the number", line, column);
    }
}

// Writes the form it is given without checking that the text reads back, so the choice must
// already be right. In particular, `Form::Bracketed` may be given only for a text that has a
// bracket form, since the result is dereferenced unchecked.
void StatementLayout::write_string(const std::string& text, Form form) {
    std::string& out = *out_;
    switch (form) {
        case Form::Raw:
            out += kestalconf::raw_quoted(text);
            break;
        case Form::Bare:
            out += text;
            break;
        case Form::Bracketed:
            kestalconf::append_bracket_form(out, *kestalconf::bracket_form(text));
            break;
        // All other forms end up in double quotes. The escaped text goes straight into `out`,
        // without a temporary string.
        default:
            out += '"';
            kestalconf::append_escaped(out, text);
            out += '"';
    }
}

// `form` matters only for plain strings; numbers, booleans and interpolations have a single way to
// be written and ignore it.
void StatementLayout::write_value(const Value& value, Form form) {
    std::string& out = *out_;
    std::visit(
        Overloaded{[&](const Value::String& s) { write_string(s.text, form); },
                   [&](const Value::Integer& i) { append_integer(out, i.value); },
                   [&](const Value::Float& f) { write_float(f.value, value.line, value.column); },
                   [&](const Value::Boolean& b) { out += b.value ? "true" : "false"; },
                   [&](const Value::InterpolatedString& s) {
                       if (kestalconf::is_bare_interpolation(s.parts)) {
                           out += "{{}}";
                           return;
                       }
                       if (const auto quoted = kestalconf::quoted_interpolation(s.parts)) {
                           out += *quoted;
                       } else {
                           fail_at("interpolation", value.line, value.column);
                       }
                   }},
        value.kind);
}

// Adds one space and the comment, with no marker of its own, so the stored text must bring it. The
// comment runs to the end of the line, so nothing but a line feed may be written after it.
void StatementLayout::write_trailing(const std::string* trailing) {
    if (trailing != nullptr) {
        *out_ += ' ';
        append_comment(*out_, *trailing);
    }
}

// `forms` needs one entry per value. It is taken by value because `settle_last_form` may change it
// and because `write_statement` passes `scratch_forms_`, which the directives of a nested block
// overwrite while this one is still being written. When `mark` names a value, `marked` receives
// the range of its text in the output, as begin and end offsets.
void StatementLayout::write_directive(const Directive& directive, std::size_t level,
                                      std::vector<Form> forms, const std::string* trailing,
                                      bool separator, bool end_line,
                                      std::optional<std::size_t> mark, Range* marked) {
    settle_last_form(directive, trailing != nullptr, forms);
    std::string& out = *out_;
    out += indent(level);
    out += directive.name;
    std::set<std::size_t> continued;
    // Without both the analysis and the source text the set stays empty, and all values go on the
    // line of the name.
    if (context_.analysis != nullptr && context_.source_text) {
        continued = continued_value_indexes(*context_.analysis, directive);
    }
    for (std::size_t k = 0; k < directive.values.size(); ++k) {
        if (continued.contains(k)) {
            // The comments after the backslashes stay, the first on the backslash's line.
            const Value& value = directive.values[k];
            // The search for comments starts at the value before this one, or at the directive's
            // name for the first value, so a comment is not picked up again for a later value.
            const SourcePosition after = k == 0 ? SourcePosition{directive.line, directive.column}
                                                : SourcePosition{directive.values[k - 1].line,
                                                                 directive.values[k - 1].column};
            const auto comments = continuation_comments_between(
                *context_.analysis, after, SourcePosition{value.line, value.column});
            out += " \\";
            // With the comments "# a" and "# b" this gives a backslash and "# a" on the current
            // line, then a line with a backslash and "# b", and the value on a third.
            // Continuations that had no comment are not counted, so several in a row shrink to
            // one.
            for (std::size_t c = 0; c < comments.size(); ++c) {
                if (c > 0) {
                    out += indent(level);
                    out += '\\';
                }
                out += ' ';
                out += comments[c];
                out += '\n';
            }
            if (comments.empty()) {
                out += '\n';
            }
            out += indent(level);
        } else {
            out += ' ';
        }
        const Value& value = directive.values[k];
        if (forms[k] == Form::Bracketed &&
            !kestalconf::bracket_form(std::get<Value::String>(value.kind).text)->closed) {
            // An earlier list still pending is refused first, since the next line replaces its
            // position and it could no longer be reported.
            refuse_open_list();
            open_list_ = SourcePosition{value.line, value.column};
            // Within the statement, what comes after the value would be taken in at once.
            if (k + 1 < directive.values.size() || directive.block || trailing != nullptr ||
                level > 0) {
                // What remains pending is the last value of a top-level directive with neither
                // block nor trailing comment. Whether it can stand then depends on what is written
                // after the statement.
                refuse_open_list();
            }
        }
        // Taken after the space or continuation, so that the marked range covers the value alone.
        const std::size_t begin = out.size();
        write_value(value, forms[k]);
        if (marked != nullptr && mark == k) {
            *marked = {begin, out.size()};
        }
    }
    if (directive.block) {
        out += " {\n";
        write_block(*directive.block, level + 1);
        out += indent(level);
        out += '}';
    }
    write_trailing(trailing);
    // A semicolon after a trailing comment would become part of the comment; `needs_separator`
    // rules that out by refusing directives that have one.
    if (separator) {
        out += ';';
    }
    if (end_line) {
        out += '\n';
    }
}

// Host blocks are written without indentation and their statements at level 1, whatever the level
// of the caller. The header comes ready made, so a failing host list is noticed before any text is
// written.
void StatementLayout::write_host_block(const HostBlock& host_block,
                                       const kestalconf::HostListText& header,
                                       const std::string* trailing) {
    std::string& out = *out_;
    out += header.text;
    out += " {\n";
    if (host_block.block) {
        write_block(*host_block.block, 1);
    }
    out += '}';
    write_trailing(trailing);
}

void StatementLayout::write_left_operand(const Operand& operand) {
    std::string& out = *out_;
    std::visit(
        Overloaded{
            [&](const Operand::Variable& v) { out += kestalconf::join_dotted(v.path); },
            [&](const Operand::String& s) {
                // At the start of a line a bare word would read as a variable.
                if (is_raw_source(context_, operand.line, operand.column) &&
                    kestalconf::reads_back_raw(s.text)) {
                    // Raw strings of the source stay raw as long as the text can be read back that
                    // way.
                    write_string(s.text, Form::Raw);
                } else {
                    out += enclosed(s.text);
                }
            },
            [&](const Operand::Integer& i) { append_integer(out, i.value); },
            [&](const Operand::Float& f) { write_float(f.value, operand.line, operand.column); }},
        operand.kind);
}

void StatementLayout::write_right_operand(const Operand& operand, std::size_t level) {
    std::string& out = *out_;
    std::visit(Overloaded{[&](const Operand::Variable& v) {
                              // On the operator's line a dotted path reads as a string.
                              out += '\n';
                              // One level deeper than the condition: in a match block at level 0
                              // the condition stands at level 1 and this path at level 2.
                              out += indent(level + 1);
                              out += kestalconf::join_dotted(v.path);
                          },
                          [&](const Operand::String& s) {
                              out += ' ';
                              if (is_raw_source(context_, operand.line, operand.column) &&
                                  kestalconf::reads_back_raw(s.text)) {
                                  // The order matters: a raw string of the source stays raw even
                                  // where the text could stand bare, and bare text is used only
                                  // with `normalize_quotes` on.
                                  write_string(s.text, Form::Raw);
                              } else if (options().normalize_quotes &&
                                         operand_may_be_bare(s.text, options().quote_style)) {
                                  out += s.text;
                              } else {
                                  out += enclosed(s.text);
                              }
                          },
                          [&](const Operand::Integer& i) {
                              out += ' ';
                              append_integer(out, i.value);
                          },
                          [&](const Operand::Float& f) {
                              out += ' ';
                              write_float(f.value, operand.line, operand.column);
                          }},
               operand.kind);
}

void StatementLayout::write_match(const MatchBlock& match, std::size_t level,
                                  const std::string* trailing) {
    std::string& out = *out_;
    out += indent(level);
    out += "match ";
    out += match.name;
    out += " {\n";
    for (const Condition& condition : match.conditions) {
        out += indent(level + 1);
        write_left_operand(condition.left);
        out += ' ';
        out += operator_text(condition.op);
        // The right operand brings its own leading space or line feed. A space added here would
        // end up at the end of the line before a variable.
        write_right_operand(condition.right, level + 1);
        out += '\n';
    }
    out += indent(level);
    out += '}';
    write_trailing(trailing);
}

// `next` is the statement written next, which after sorting need not be the next one in the
// source. A directive that ends in a block or a trailing comment is already closed off and needs
// nothing.
bool StatementLayout::needs_separator(const Statement& statement, const std::string* trailing,
                                      const Statement& next) {
    const auto* directive = std::get_if<Directive>(&statement);
    if (directive == nullptr || directive->block || trailing != nullptr) {
        return false;
    }
    if (std::holds_alternative<GlobalBlock>(next)) {
        return true;  // its brace would become the directive's block
    }
    if (const auto* host_block = std::get_if<HostBlock>(&next);
        host_block != nullptr && !host_block->hosts.empty()) {
        const auto header = kestalconf::write_host_list(host_block->hosts);
        // Where the header cannot be written the answer is no; `write_statement` records that
        // failure when it reaches the block.
        return header && starts_like_value(header->first);
    }
    return false;
}

void StatementLayout::write_statement(const Statement& statement, std::size_t level,
                                      const std::string* trailing, Semicolons semicolons,
                                      bool end_line) {
    std::string& out = *out_;
    // Only a host or a global block follows a semicolon.
    std::visit(Overloaded{[&](const Directive& directive) {
                              plan_forms(context_, directive, scratch_forms_);
                              // No line feed is asked for here, since the end of this function
                              // adds it for all kinds of statement alike.
                              write_directive(directive, level, scratch_forms_, trailing,
                                              semicolons.after, false);
                          },
                          [&](const HostBlock& host_block) {
                              // The header is made before the semicolon, so a block that fails
                              // leaves neither of them behind.
                              if (const auto header = host_header(host_block)) {
                                  if (semicolons.before) {
                                      out += ';';
                                  }
                                  write_host_block(host_block, *header, trailing);
                              }
                          },
                          [&](const MatchBlock& match) { write_match(match, level, trailing); },
                          [&](const GlobalBlock& global) {
                              out += indent(level);
                              if (semicolons.before) {
                                  out += ';';
                              }
                              out += "{\n";
                              if (global.block) {
                                  write_block(*global.block, level + 1);
                              }
                              out += indent(level);
                              out += '}';
                          },
                          [&](const SnippetBlock& snippet) {
                              out += indent(level);
                              out += "snippet ";
                              out += snippet.name;
                              out += " {\n";
                              if (snippet.block) {
                                  write_block(*snippet.block, level + 1);
                              }
                              out += indent(level);
                              out += '}';
                              write_trailing(trailing);
                          },
                          [&](const Comment& comment) {
                              out += indent(level);
                              append_comment(out, comment.text);
                          }},
               statement);
    if (end_line) {
        out += '\n';
    }
}

// Blank lines are read back only where a statement starts a group: not first in its block, nor
// right after a comment, which is where sorting may move a statement to.
std::size_t StatementLayout::blank_lines_before(const Block& block,
                                                const std::vector<std::size_t>& order,
                                                std::size_t i) const {
    // `order[i] == 0` is the first statement of the source, which has no blank lines to keep even
    // when sorting moves it down.
    if (i == 0 || order[i] == 0 ||
        std::holds_alternative<Comment>(block.statements[order[i - 1]])) {
        return 0;
    }
    // The lookup goes by source index, so blank lines travel with their statement when it is
    // moved. With `max_blank_lines` at 2, five lines in the source become two and one stays one.
    const auto it = block.blank_lines_before.find(order[i]);
    if (it == block.blank_lines_before.end()) {
        return 0;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(it->second, options().max_blank_lines));
}

void StatementLayout::write_block(const Block& block, std::size_t level) {
    // Maps the written position to the source index. Sorting changes only this list, so the
    // trailing comments and blank lines, which are keyed by source index, still match their
    // statements.
    std::vector<std::size_t> order(block.statements.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (options().sort_directives) {
        // std::string_view compares as unsigned bytes through char_traits<char>; equal keys
        // keep their source order.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const auto key_a = kestalconf::statement_name(block.statements[a]);
            const auto key_b = kestalconf::statement_name(block.statements[b]);
            // `std::sort` is not stable by itself, so the index settles ties: the names b, a, a
            // come out in the order 1, 2, 0.
            return key_a < key_b || (key_a == key_b && a < b);
        });
    }
    bool semicolon_before = false;
    std::size_t blank_lines = 0;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t index = order[i];
        // These are the lines worked out for this statement in the previous round; the first
        // statement gets none.
        out_->append(blank_lines, '\n');
        const Statement& statement = block.statements[index];
        const std::string* trailing = find_trailing(block.trailing_comments, index);
        const bool separated = i + 1 < order.size() &&
                               needs_separator(statement, trailing, block.statements[order[i + 1]]);
        // Needed before the statement is written, because it decides on which side of the blank
        // lines the semicolon goes.
        blank_lines = i + 1 < order.size() ? blank_lines_before(block, order, i + 1) : 0;
        const bool semicolon_after = separated && blank_lines == 0;
        write_statement(statement, level, trailing, {semicolon_before, semicolon_after});
        // Hands the semicolon on to the next statement. A directive "a 1" followed by one blank
        // line and a global block gives "a 1", an empty line, then ";{"; without the blank line it
        // gives "a 1;" and then "{".
        semicolon_before = separated && !semicolon_after;
    }
}

}  // namespace kestal::fmt
