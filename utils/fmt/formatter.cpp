#include "formatter.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "kestalconf/host_text.hpp"
#include "kestalconf/text.hpp"

namespace kestal::fmt {
namespace {

using kestalconf::Block;
using kestalconf::Comment;
using kestalconf::Condition;
using kestalconf::ConditionOperator;
using kestalconf::ConfigDocument;
using kestalconf::Directive;
using kestalconf::GlobalBlock;
using kestalconf::HostAddress;
using kestalconf::HostBlock;
using kestalconf::HostSpec;
using kestalconf::InterpolationPart;
using kestalconf::MatchBlock;
using kestalconf::Operand;
using kestalconf::SnippetBlock;
using kestalconf::Statement;
using kestalconf::TrailingComments;
using kestalconf::Value;

using kestalconf::Overloaded;

// How one value is written; the layout decides it before writing so that the top level can see
// which directives a host-block header could swallow.
enum class Form : std::uint8_t { Numeric, Boolean, Interpolated, Raw, Bare, Quoted, Bracketed };

using kestalconf::bracket_form;
using kestalconf::BracketForm;

bool is_stop(Form form) {
    return form == Form::Interpolated || form == Form::Quoted;
}

void append_integer(std::string& out, std::int64_t value) {
    std::array<char, 24> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

void append_joined(std::string& out, const std::vector<std::string>& path) {
    out += kestalconf::join_dotted(path);
}

// A host header starting with a value-like token would join the values of a directive on the
// line before.
bool starts_like_value(kestalconf::TokenKind first) {
    return first != kestalconf::TokenKind::Identifier;
}

// A carriage return at the end of a comment would join the line feed written after it and be
// read back as part of the line end, so it is dropped.
void append_comment(std::string& out, std::string_view text) {
    while (text.ends_with('\r')) {
        text.remove_suffix(1);
    }
    out += text;
}

using kestalconf::starts_like_number;

// Operands are never read as interpolations, so quotes would do for any text; a raw string keeps
// texts holding "{{" looking like the plain text they are.
std::string enclosed(std::string_view text) {
    return !kestalconf::reads_back_quoted(text) && kestalconf::reads_back_raw(text)
               ? kestalconf::raw_quoted(text)
               : kestalconf::double_quoted(text);
}

std::string position_text(std::size_t line, std::size_t column) {
    return " at line " + std::to_string(line) + ", column " + std::to_string(column);
}

class Layout {
  public:
    Layout(const FormatContext& context, std::string& out) : context_(context), out_(out) {}

    // Writes the top-level statements that can be written once the first `complete` are known.
    void advance(const ConfigDocument& document, std::size_t complete);
    // Writes the rest of the document.
    void finish(const ConfigDocument& document);
    // How many top-level statements are written.
    [[nodiscard]] std::size_t written() const { return written_; }
    // Why writing stopped: the indentation is too wide, or a piece has no text that reads back.
    [[nodiscard]] const std::optional<std::string>& failure() const { return failure_; }
    // Streams the source analysis in step, and refuses indentation too wide to write.
    void stream(IncrementalAnalysis* incremental, bool continues) {
        incremental_ = incremental;
        check_width_ = true;
        continues_ = continues;
    }

  private:
    const std::string& indent(std::size_t level);
    const FormatOptions& options() const { return context_.options; }

    Form string_form(const Value& value, const std::string& text, bool after_number) const;
    Form value_form(const Value& value, bool after_number) const;
    void value_forms(const Directive& directive, std::vector<Form>& forms) const;
    static void join_lists_before(const Directive& directive, std::vector<Form>& forms,
                                  std::size_t k);
    bool is_raw(std::size_t line, std::size_t column) const;

    void write_value(const Value& value, Form form);
    Form last_form(const Directive& directive, Form form, const TrailingComments& trailing,
                   std::size_t index) const;
    void write_string(const std::string& text, Form form);
    void write_directive(const Directive& directive, std::size_t level,
                         const std::vector<Form>* planned, const TrailingComments& trailing,
                         std::size_t index, bool separator);
    void write_host_block(const HostBlock& host_block, const TrailingComments& trailing,
                          std::size_t index);
    void write_match(const MatchBlock& match, std::size_t level, const TrailingComments& trailing,
                     std::size_t index);
    void write_left_operand(const Operand& operand);
    void write_right_operand(const Operand& operand, std::size_t level);
    void write_block(const Block& block, std::size_t level);
    void write_trailing(const TrailingComments& trailing, std::size_t index);
    // The first statement of a list gets none unless `first_too`.
    void write_blank_lines(const kestalconf::BlankLinesBefore& blank_lines, std::size_t index,
                           bool first_too = false);

    // Writes one statement of a block or of the document; `next` is the statement written after
    // it, if any. Returns whether a separating semicolon was written.
    bool write_statement(const Statement& statement, std::size_t level,
                         const TrailingComments& trailing, std::size_t index, const Statement* next,
                         const std::vector<Form>* planned = nullptr);
    bool needs_separator(const Directive& directive, const TrailingComments& trailing,
                         std::size_t index, const Statement* next);

    std::vector<Form> plan(const Statement& statement);
    bool settles(const ConfigDocument& document, std::size_t index,
                 const std::vector<Form>& forms) const;
    bool stops(const ConfigDocument& document, std::size_t index, std::vector<Form>& forms,
               bool stops_after);
    static bool quote_one(const Directive& directive, std::vector<Form>& forms);
    void write_until(const ConfigDocument& document, std::size_t end, bool stops_after);
    bool too_wide(const Statement& statement) const;
    // The first failure stops the layout; later ones are not reported.
    void fail(std::string message);
    void fail(std::size_t line, std::size_t column, std::string_view what);
    void write_float(double value, std::size_t line, std::size_t column);

    const FormatContext& context_;
    std::string& out_;
    IncrementalAnalysis* incremental_ = nullptr;
    bool check_width_ = false;
    std::optional<std::string> failure_;
    bool continues_ = false;  // the first statement is not the first of the text
    // Top-level statements before `written_` are written; those up to `checked_` have their
    // planned forms in `pending_forms_`; `settled_` is the last that stops a header by itself.
    std::size_t written_ = 0;
    std::size_t checked_ = 0;
    std::optional<std::size_t> settled_;
    std::deque<std::vector<Form>> pending_forms_;
    bool after_separator_ = false;
    std::vector<std::string> indents_;
    std::vector<Form> scratch_forms_;
    std::vector<Form> write_forms_;
};

const std::string& Layout::indent(std::size_t level) {
    while (indents_.size() <= level) {
        indents_.push_back(
            make_indent(options().indent_width, options().indent_style, indents_.size()));
    }
    return indents_[level];
}

bool Layout::is_raw(std::size_t line, std::size_t column) const {
    return context_.analysis != nullptr &&
           context_.analysis->raw_string_positions.contains(SourcePosition{line, column});
}

Form Layout::string_form(const Value& value, const std::string& text, bool after_number) const {
    // A raw string cannot hold a double quote, which a bracketed value may have gathered.
    if (is_raw(value.line, value.column) && text.find('"') == std::string::npos) {
        return Form::Raw;
    }
    // Right after a number, a bare text starting with a full stop would join it.
    if (options().normalize_quotes && is_bare(text, options().quote_style) &&
        !(after_number && text.starts_with('.'))) {
        return Form::Bare;
    }
    if (kestalconf::reads_back_quoted(text)) {
        return Form::Quoted;
    }
    if (kestalconf::reads_back_raw(text)) {
        return Form::Raw;
    }
    return bracket_form(text) ? Form::Bracketed : Form::Quoted;
}

Form Layout::value_form(const Value& value, bool after_number) const {
    return std::visit(
        Overloaded{[&](const Value::String& s) { return string_form(value, s.text, after_number); },
                   [](const Value::Integer&) { return Form::Numeric; },
                   [](const Value::Float&) { return Form::Numeric; },
                   [](const Value::Boolean&) { return Form::Boolean; },
                   [](const Value::InterpolatedString&) { return Form::Interpolated; }},
        value.kind);
}

// An opening bracket right after a single string token joins that string, so the strings
// before a bracketed list at `k` are written as lists too where they are ones.
void Layout::join_lists_before(const Directive& directive, std::vector<Form>& forms,
                               std::size_t k) {
    for (; k > 0 && forms[k] == Form::Bracketed &&
           bracket_form(std::get<Value::String>(directive.values[k].kind).text)->head.empty();
         --k) {
        Form& before = forms[k - 1];
        const auto* before_text = std::get_if<Value::String>(&directive.values[k - 1].kind);
        if (before_text == nullptr || before == Form::Bracketed ||
            !(before == Form::Raw || before == Form::Quoted ||
              (before == Form::Bare && !starts_like_number(before_text->text))) ||
            !bracket_form(before_text->text) || !bracket_form(before_text->text)->closed) {
            break;
        }
        before = Form::Bracketed;
    }
}

void Layout::value_forms(const Directive& directive, std::vector<Form>& forms) const {
    forms.clear();
    bool after_number = false;
    for (const Value& value : directive.values) {
        const bool after_bracket = !forms.empty() && forms.back() == Form::Bracketed;
        forms.push_back(value_form(value, after_number));
        // After a closing bracket a bare word would start a new statement.
        if (after_bracket && forms.back() == Form::Bare) {
            forms.back() = Form::Quoted;
        }
        const auto* text = std::get_if<Value::String>(&value.kind);
        join_lists_before(directive, forms, forms.size() - 1);
        // A bare text such as 1.5 reads back as a number, so it counts as one here.

        after_number = forms.back() == Form::Numeric ||
                       (forms.back() == Form::Bare && starts_like_number(text->text));
    }
}

void Layout::write_string(const std::string& text, Form form) {
    switch (form) {
        case Form::Raw:
            out_ += "r\"";
            out_ += text;
            out_ += '"';
            break;
        case Form::Bare:
            out_ += text;
            break;
        case Form::Bracketed:
            kestalconf::append_bracket_form(out_, *bracket_form(text));
            break;
        default:
            out_ += '"';
            kestalconf::append_escaped(out_, text);
            out_ += '"';
    }
}

void Layout::write_value(const Value& value, Form form) {
    std::visit(
        Overloaded{[&](const Value::String& s) { write_string(s.text, form); },
                   [&](const Value::Integer& i) { append_integer(out_, i.value); },
                   [&](const Value::Float& f) { write_float(f.value, value.line, value.column); },
                   [&](const Value::Boolean& b) { out_ += b.value ? "true" : "false"; },
                   [&](const Value::InterpolatedString& s) {
                       // "{{}}" inside quotes names one empty variable; only the bare form holds a
                       // path without names.
                       if (s.parts.size() == 1) {
                           const auto* variable =
                               std::get_if<InterpolationPart::Variable>(&s.parts[0].kind);
                           if (variable != nullptr && variable->path.empty()) {
                               out_ += "{{}}";
                               return;
                           }
                       }
                       if (const auto quoted = kestalconf::quoted_interpolation(s.parts)) {
                           out_ += *quoted;
                       } else {
                           fail(value.line, value.column, "interpolation");
                       }
                   }},
        value.kind);
}

void Layout::write_trailing(const TrailingComments& trailing, std::size_t index) {
    if (const auto it = trailing.find(index); it != trailing.end()) {
        out_ += ' ';
        append_comment(out_, it->second);
    }
}

void Layout::write_blank_lines(const kestalconf::BlankLinesBefore& blank_lines, std::size_t index,
                               bool first_too) {
    if (blank_lines.empty() || (index == 0 && !first_too)) {
        return;
    }
    const auto it = blank_lines.find(index);
    const std::uint64_t count = it == blank_lines.end() ? 0 : it->second;
    out_.append(static_cast<std::size_t>(std::min(count, options().max_blank_lines)), '\n');
}

// A comment is read as trailing only on the line where the last token began, so a raw string
// that spans lines must not end a directive with a trailing comment.
Form Layout::last_form(const Directive& directive, Form form, const TrailingComments& trailing,
                       std::size_t index) const {
    const auto* text = std::get_if<Value::String>(&directive.values.back().kind);
    if (form != Form::Raw || directive.block || !trailing.contains(index) ||
        text->text.find('\n') == std::string::npos) {
        return form;
    }
    if (kestalconf::reads_back_quoted(text->text)) {
        return Form::Quoted;
    }
    return bracket_form(text->text) ? Form::Bracketed : form;
}

void Layout::write_directive(const Directive& directive, std::size_t level,
                             const std::vector<Form>* planned, const TrailingComments& trailing,
                             std::size_t index, bool separator) {
    if (planned == nullptr) {
        value_forms(directive, scratch_forms_);
        planned = &scratch_forms_;
    }
    // The forms are used up before the block is written, which reuses the scratch lists.
    std::vector<Form>& forms = write_forms_;
    forms.assign(planned->begin(), planned->end());
    if (!forms.empty()) {
        // A last value that must be written as a list joins the strings before it in turn.
        const Form last = last_form(directive, forms.back(), trailing, index);
        if (last != forms.back()) {
            forms.back() = last;
            join_lists_before(directive, forms, forms.size() - 1);
        }
    }
    const std::string& own_indent = indent(level);
    out_ += own_indent;
    out_ += directive.name;
    std::set<std::size_t> continued;
    if (context_.analysis != nullptr && context_.source_text) {
        continued = continued_value_indexes(*context_.analysis, directive);
    }
    for (std::size_t k = 0; k < directive.values.size(); ++k) {
        if (continued.contains(k)) {
            // The comments after the backslashes stay, the first on the backslash's line.
            const Value& value = directive.values[k];
            const SourcePosition after = k == 0 ? SourcePosition{directive.line, directive.column}
                                                : SourcePosition{directive.values[k - 1].line,
                                                                 directive.values[k - 1].column};
            const auto comments = continuation_comments_between(
                *context_.analysis, after, SourcePosition{value.line, value.column});
            out_ += " \\";
            for (std::size_t c = 0; c < comments.size(); ++c) {
                if (c > 0) {
                    out_ += indent(level);
                    out_ += '\\';
                }
                out_ += ' ';
                out_ += comments[c];
                out_ += '\n';
            }
            if (comments.empty()) {
                out_ += '\n';
            }
            out_ += indent(level);
        } else {
            out_ += ' ';
        }
        write_value(directive.values[k], forms[k]);
    }
    if (directive.block) {
        out_ += " {\n";
        write_block(*directive.block, level + 1);
        out_ += indent(level);
        out_ += '}';
    }
    write_trailing(trailing, index);
    if (separator) {
        out_ += ';';
    }
    out_ += '\n';
}

void Layout::write_host_block(const HostBlock& host_block, const TrailingComments& trailing,
                              std::size_t index) {
    const auto header = kestalconf::write_host_list(host_block.hosts);
    if (!header) {
        fail(header.error() + " (line " + std::to_string(host_block.line) + ", column " +
             std::to_string(host_block.column) + ")");
        return;
    }
    out_ += header->text;
    out_ += " {\n";
    if (host_block.block) {
        write_block(*host_block.block, 1);
    }
    out_ += '}';
    write_trailing(trailing, index);
    out_ += '\n';
}

void Layout::write_left_operand(const Operand& operand) {
    std::visit(Overloaded{[&](const Operand::Variable& v) { append_joined(out_, v.path); },
                          [&](const Operand::String& s) {
                              // At the start of a line a bare word would read as a variable.
                              const bool raw = is_raw(operand.line, operand.column) &&
                                               s.text.find('"') == std::string::npos;
                              if (raw) {
                                  write_string(s.text, Form::Raw);
                              } else {
                                  out_ += enclosed(s.text);
                              }
                          },
                          [&](const Operand::Integer& i) { append_integer(out_, i.value); },
                          [&](const Operand::Float& f) {
                              write_float(f.value, operand.line, operand.column);
                          }},
               operand.kind);
}

// After an operator a number token never joins a bare string, so a bare text starting like a
// number may stand only where it reads back as the decimal it spells.
bool operand_may_be_bare(std::string_view text, QuoteStyle style) {
    if (!is_bare(text, style)) {
        return false;
    }
    const char first = text[0];
    const bool numeric_start =
        (first >= '0' && first <= '9') ||
        ((first == '+' || first == '-') && text.size() > 1 && text[1] >= '0' && text[1] <= '9');
    if (!numeric_start) {
        return true;
    }
    const auto number = kestalconf::read_number(text);
    return number && std::holds_alternative<double>(*number) &&
           format_float(std::get<double>(*number)) == text;
}

void Layout::write_right_operand(const Operand& operand, std::size_t level) {
    std::visit(Overloaded{[&](const Operand::Variable& v) {
                              // On the operator's line a dotted path reads as a string.
                              out_ += '\n';
                              out_ += indent(level + 1);
                              append_joined(out_, v.path);
                          },
                          [&](const Operand::String& s) {
                              out_ += ' ';
                              if (is_raw(operand.line, operand.column) &&
                                  s.text.find('"') == std::string::npos) {
                                  write_string(s.text, Form::Raw);
                              } else if (options().normalize_quotes &&
                                         operand_may_be_bare(s.text, options().quote_style)) {
                                  out_ += s.text;
                              } else {
                                  out_ += enclosed(s.text);
                              }
                          },
                          [&](const Operand::Integer& i) {
                              out_ += ' ';
                              append_integer(out_, i.value);
                          },
                          [&](const Operand::Float& f) {
                              out_ += ' ';
                              write_float(f.value, operand.line, operand.column);
                          }},
               operand.kind);
}

void Layout::write_match(const MatchBlock& match, std::size_t level,
                         const TrailingComments& trailing, std::size_t index) {
    out_ += indent(level);
    out_ += "match ";
    out_ += match.name;
    out_ += " {\n";
    for (const Condition& condition : match.conditions) {
        out_ += indent(level + 1);
        write_left_operand(condition.left);
        out_ += ' ';
        out_ += operator_text(condition.op);
        write_right_operand(condition.right, level + 1);
        out_ += '\n';
    }
    out_ += indent(level);
    out_ += '}';
    write_trailing(trailing, index);
    out_ += '\n';
}

bool Layout::needs_separator(const Directive& directive, const TrailingComments& trailing,
                             std::size_t index, const Statement* next) {
    if (next == nullptr || directive.block || trailing.contains(index)) {
        return false;
    }
    if (std::holds_alternative<GlobalBlock>(*next)) {
        return true;  // its brace would become the directive's block
    }
    if (const auto* host_block = std::get_if<HostBlock>(next);
        host_block != nullptr && !host_block->hosts.empty()) {
        const auto header = kestalconf::write_host_list(host_block->hosts);
        return header && starts_like_value(header->first);
    }
    return false;
}

bool Layout::write_statement(const Statement& statement, std::size_t level,
                             const TrailingComments& trailing, std::size_t index,
                             const Statement* next, const std::vector<Form>* planned) {
    bool separator = false;
    std::visit(
        Overloaded{
            [&](const Directive& directive) {
                separator = needs_separator(directive, trailing, index, next);
                write_directive(directive, level, planned, trailing, index, separator);
            },
            [&](const HostBlock& host_block) { write_host_block(host_block, trailing, index); },
            [&](const MatchBlock& match) { write_match(match, level, trailing, index); },
            [&](const GlobalBlock& global) {
                out_ += indent(level);
                out_ += "{\n";
                if (global.block) {
                    write_block(*global.block, level + 1);
                }
                out_ += indent(level);
                out_ += "}\n";
            },
            [&](const SnippetBlock& snippet) {
                out_ += indent(level);
                out_ += "snippet ";
                out_ += snippet.name;
                out_ += " {\n";
                if (snippet.block) {
                    write_block(*snippet.block, level + 1);
                }
                out_ += indent(level);
                out_ += '}';
                write_trailing(trailing, index);
                out_ += '\n';
            },
            [&](const Comment& comment) {
                out_ += indent(level);
                append_comment(out_, comment.text);
                out_ += '\n';
            }},
        statement);
    return separator;
}

std::string_view sort_key(const Statement& statement) {
    if (const auto* directive = std::get_if<Directive>(&statement)) {
        return directive->name;
    }
    if (const auto* match = std::get_if<MatchBlock>(&statement)) {
        return match->name;
    }
    if (const auto* snippet = std::get_if<SnippetBlock>(&statement)) {
        return snippet->name;
    }
    return {};
}

void Layout::write_block(const Block& block, std::size_t level) {
    std::vector<std::size_t> order(block.statements.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    if (options().sort_directives) {
        // std::string_view compares as unsigned bytes through char_traits<char>; equal keys
        // keep their source order.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const auto key_a = sort_key(block.statements[a]);
            const auto key_b = sort_key(block.statements[b]);
            return key_a < key_b || (key_a == key_b && a < b);
        });
    }
    bool after_separator = false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::size_t index = order[i];
        // Blank lines are read back only where a statement starts a group: not first in its
        // block, nor right after a comment, which is where sorting may move a statement to.
        if (!after_separator && i > 0 &&
            !std::holds_alternative<Comment>(block.statements[order[i - 1]])) {
            write_blank_lines(block.blank_lines_before, index);
        }
        const Statement* next = i + 1 < order.size() ? &block.statements[order[i + 1]] : nullptr;
        after_separator =
            write_statement(block.statements[index], level, block.trailing_comments, index, next);
    }
}

// At the top level a statement that starts with words and reaches an opening brace before any
// other token is read as a host-block header. Whether a directive would be read so depends on
// the statements after it, so each top-level statement waits until a later one settles that;
// then one string value of each such directive is quoted to stop the header there.
void Layout::advance(const ConfigDocument& document, std::size_t complete) {
    if (failure_) {
        return;  // nothing more is written
    }
    const auto& statements = document.statements;
    for (; checked_ < complete; ++checked_) {
        pending_forms_.push_back(plan(statements[checked_]));
        if (settles(document, checked_, pending_forms_.back())) {
            settled_ = checked_;
        }
    }
    if (settled_ && *settled_ > written_) {
        std::vector<Form> forms = pending_forms_[*settled_ - written_];
        write_until(document, *settled_, stops(document, *settled_, forms, true));
    }
}

void Layout::finish(const ConfigDocument& document) {
    advance(document, document.statements.size());
    if (!failure_) {
        write_until(document, document.statements.size(), true);  // the end of the text stops it
    }
}

std::vector<Form> Layout::plan(const Statement& statement) {
    std::vector<Form> forms;
    if (const auto* directive = std::get_if<Directive>(&statement)) {
        value_forms(*directive, forms);
    }
    return forms;
}

// Whether the statement stops a header by itself, whatever follows it.
bool Layout::settles(const ConfigDocument& document, std::size_t index,
                     const std::vector<Form>& forms) const {
    const auto* directive = std::get_if<Directive>(&document.statements[index]);
    return directive == nullptr || directive->block || document.trailing_comments.contains(index) ||
           std::any_of(forms.begin(), forms.end(), is_stop);
}

// Whether a header read from this statement on stops before reaching a brace; quotes a value of
// the directive where that makes it stop.
bool Layout::stops(const ConfigDocument& document, std::size_t index, std::vector<Form>& forms,
                   bool stops_after) {
    const Statement& statement = document.statements[index];
    if (std::holds_alternative<Comment>(statement) ||
        std::holds_alternative<MatchBlock>(statement) ||
        std::holds_alternative<SnippetBlock>(statement)) {
        return true;
    }
    const auto* directive = std::get_if<Directive>(&statement);
    if (directive == nullptr) {
        return false;  // a host block or a global block reaches its brace
    }
    bool stopped = std::any_of(forms.begin(), forms.end(), is_stop) ||
                   (!directive->block && document.trailing_comments.contains(index));
    if (!stopped && (directive->block || !stops_after)) {
        stopped = quote_one(*directive, forms);
    }
    return stopped || (!directive->block && stops_after);
}

// The last bare string is quoted; a raw string keeps its raw form unless no bare string is left.
bool Layout::quote_one(const Directive& directive, std::vector<Form>& forms) {
    for (std::size_t k = forms.size(); k-- > 0;) {
        if (forms[k] == Form::Bare) {
            forms[k] = Form::Quoted;
            return true;
        }
    }
    for (std::size_t k = forms.size(); k-- > 0;) {
        const auto* text = std::get_if<Value::String>(&directive.values[k].kind);
        if (text != nullptr && forms[k] == Form::Raw && kestalconf::reads_back_quoted(text->text)) {
            forms[k] = Form::Quoted;
            return true;
        }
    }
    return false;
}

SourcePosition start_of(const Statement& statement) {
    return std::visit(Overloaded{[](const GlobalBlock& global) {
                                     return global.block ? SourcePosition{global.block->line,
                                                                          global.block->column}
                                                         : SourcePosition{};
                                 },
                                 [](const auto& other) {
                                     return SourcePosition{other.line, other.column};
                                 }},
                      statement);
}

// Writes the pending statements before `end`; `stops_after` tells whether a header read from
// `end` on would stop.
void Layout::write_until(const ConfigDocument& document, std::size_t end, bool stops_after) {
    const auto& statements = document.statements;
    for (std::size_t i = end; i-- > written_;) {
        stops_after = stops(document, i, pending_forms_[i - written_], stops_after);
    }
    if (incremental_ != nullptr) {
        incremental_->scan_before(end < statements.size() ? start_of(statements[end])
                                                          : end_of_text);
    }
    for (; written_ < end; ++written_) {
        const std::size_t i = written_;
        if (check_width_ && too_wide(statements[i])) {
            fail("indentation width " + std::to_string(options().indent_width) + " is too large");
        }
        if (failure_) {
            break;
        }
        if (!after_separator_) {
            write_blank_lines(document.blank_lines_before, i, continues_);
        }
        const Statement* next = i + 1 < statements.size() ? &statements[i + 1] : nullptr;
        after_separator_ = write_statement(statements[i], 0, document.trailing_comments, i, next,
                                           &pending_forms_.front());
        pending_forms_.pop_front();
    }
}

// Spaces this wide per level cannot be written for a statement with a block.
bool Layout::too_wide(const Statement& statement) const {
    if (options().indent_style != IndentStyle::Spaces ||
        options().indent_width <= max_indent_width) {
        return false;
    }
    const auto* directive = std::get_if<Directive>(&statement);
    return !std::holds_alternative<Comment>(statement) &&
           (directive == nullptr || directive->block);
}

void Layout::fail(std::string message) {
    if (!failure_) {
        failure_ = "Error formatting: " + std::move(message);
    }
}

void Layout::fail(std::size_t line, std::size_t column, std::string_view what) {
    fail(std::string(what) + position_text(line, column) + " has no text that reads back as it");
}

void Layout::write_float(double value, std::size_t line, std::size_t column) {
    if (const auto text = format_float(value)) {
        out_ += *text;
    } else {
        fail(line, column, "the number");
    }
}

// The layout mostly keeps the size of its input; one allocation then holds it all.
void reserve_output(std::string& out, const FormatContext& context) {
    if (context.source_text) {
        out.reserve(context.source_text->size() + context.source_text->size() / 4);
    }
}

}  // namespace

std::string make_indent(std::uint64_t width, IndentStyle style, std::size_t level) {
    if (style == IndentStyle::Tabs) {
        return std::string(level, '\t');
    }
    return std::string(static_cast<std::size_t>(width) * level, ' ');
}

std::string format_document(const FormatContext& context, const ConfigDocument& document) {
    std::string out;
    reserve_output(out, context);
    Layout(context, out).finish(document);
    return out;
}

struct DocumentWriter::State {
    State(const FormatContext& context, IncrementalAnalysis* incremental, bool continues)
        : layout(context, out) {
        layout.stream(incremental, continues);
    }
    std::string out;
    Layout layout;
    std::size_t released = 0;
};

DocumentWriter::DocumentWriter(const FormatContext& context, IncrementalAnalysis* incremental,
                               bool continues_document)
    : state_(std::make_unique<State>(context, incremental, continues_document)) {
    reserve_output(state_->out, context);
}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::statements_ready(ConfigDocument& document, std::size_t complete) {
    state_->layout.advance(document, complete);
    // Written statements are not looked at again; their memory serves the ones still to come.
    for (; state_->released < state_->layout.written(); ++state_->released) {
        document.statements[state_->released] = Comment{};
    }
}

std::expected<std::string, std::string> DocumentWriter::finish(const ConfigDocument& document) {
    state_->layout.finish(document);
    if (const auto& failure = state_->layout.failure()) {
        return std::unexpected(*failure);
    }
    return std::move(state_->out);
}

}  // namespace kestal::fmt
