// The top level of the layout: each statement is written as it arrives, but a directive that the
// reader could take into a host-block header waits, as text, until a later statement settles
// whether one of its values must be quoted.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <variant>

#include "formatter.hpp"
#include "kestalconf/host_text.hpp"
#include "kestalconf/text.hpp"
#include "statement_layout.hpp"
#include "value_forms.hpp"

namespace kestal::fmt {
namespace {

using kestalconf::Comment;
using kestalconf::Directive;
using kestalconf::GlobalBlock;
using kestalconf::HostBlock;
using kestalconf::MatchBlock;
using kestalconf::SnippetBlock;
using kestalconf::Statement;

// A directive whose values are all words, written as it would stand, and the value to quote if
// the header lookahead must stop at it. Its text is the part of the pending text after the one
// before; a few words per directive, so that a long run of them stays small.
struct Pending {
    std::uint32_t end = 0;
    std::uint32_t quote_begin = 0;  // the value's text; empty when no value can be quoted
    std::uint32_t quote_end = 0;
    std::uint32_t blank_lines = 0;
    bool quote_raw = false;  // the value is written as a raw string
    bool quoted = false;     // decided once the run is settled
};

// The value written at [begin, end) of `text` in double quotes: a bare word, or the inside of a
// raw string.
void append_quoted(std::string& out, std::string_view written, bool raw) {
    if (raw) {
        written = written.substr(2, written.size() - 3);
    }
    out += kestalconf::double_quoted(written);
}

}  // namespace

struct DocumentWriter::State {
    State(const FormatContext& context, bool continues_document)
        : layout(context), continues(continues_document) {
        layout.write_into(out);
    }

    void take(const Statement& statement, std::size_t blank_lines, const std::string* trailing);
    void close_open_line(bool separator);
    void write_blank_lines(std::size_t lines) { out.append(lines, '\n'); }
    void queue(const Directive& directive, std::size_t blank_lines);
    // Writes the waiting directives; `stops_after` tells whether a header read from the
    // statement after them stops before a brace.
    void settle(bool stops_after);

    std::string out;
    StatementLayout layout;
    bool continues;
    std::size_t count = 0;
    bool last_ends_with_block = false;
    // The last statement's line stays open until the next statement shows whether it needs a
    // separating semicolon; it is the last waiting directive's when `open_in_queue` is set.
    bool line_open = false;
    bool open_may_separate = false;
    bool open_in_queue = false;
    std::string queued_text;
    std::deque<Pending> queued;
    std::vector<Form> forms;
};

DocumentWriter::DocumentWriter(const FormatContext& context, bool continues_document)
    : state_(std::make_unique<State>(context, continues_document)) {
    // The layout mostly keeps the size of its input; one allocation then holds it all.
    if (context.source_text) {
        state_->out.reserve(context.source_text->size() + context.source_text->size() / 4);
    }
}

DocumentWriter::~DocumentWriter() = default;

void DocumentWriter::State::close_open_line(bool separator) {
    if (!line_open) {
        return;
    }
    line_open = false;
    if (open_in_queue) {
        if (separator) {
            queued_text += ';';
            queued.back().end = static_cast<std::uint32_t>(queued_text.size());
        }
        return;  // its line feed is written with it
    }
    if (separator) {
        out += ';';
    }
    out += '\n';
}

void DocumentWriter::State::queue(const Directive& directive, std::size_t blank_lines) {
    std::vector<Form> quoted_forms = forms;
    const auto quote = quote_last_bare(directive, quoted_forms);
    StatementLayout::Range range;
    layout.write_into(queued_text);
    layout.write_directive(directive, 0, forms, nullptr, false, false, quote, &range);
    layout.write_into(out);
    Pending pending;
    pending.end = static_cast<std::uint32_t>(queued_text.size());
    if (quote) {
        pending.quote_begin = static_cast<std::uint32_t>(range.begin);
        pending.quote_end = static_cast<std::uint32_t>(range.end);
        pending.quote_raw = forms[*quote] == Form::Raw;
    }
    pending.blank_lines = static_cast<std::uint32_t>(blank_lines);
    queued.push_back(pending);
}

void DocumentWriter::State::settle(bool stops_after) {
    for (auto it = queued.rbegin(); it != queued.rend(); ++it) {
        // A header read from here on must stop before a brace; the directive stops it with a
        // quoted value where what follows does not.
        it->quoted = !stops_after && it->quote_end > it->quote_begin;
        stops_after = stops_after || it->quoted;
    }
    std::size_t begin = 0;
    const std::string_view text = queued_text;
    for (const Pending& pending : queued) {
        write_blank_lines(pending.blank_lines);
        if (pending.quoted) {
            out += text.substr(begin, pending.quote_begin - begin);
            append_quoted(out,
                          text.substr(pending.quote_begin, pending.quote_end - pending.quote_begin),
                          pending.quote_raw);
            out += text.substr(pending.quote_end, pending.end - pending.quote_end);
        } else {
            out += text.substr(begin, pending.end - begin);
        }
        out += '\n';
        begin = pending.end;
    }
    queued.clear();
    queued_text.clear();
    open_in_queue = false;
}

void DocumentWriter::State::take(const Statement& statement, std::size_t blank_lines,
                                 const std::string* trailing) {
    layout.refuse_open_list();
    if (layout.failure()) {
        return;  // nothing more is written
    }
    const std::size_t index = count++;
    std::optional<kestalconf::HostListText> header;
    if (const auto* host_block = std::get_if<HostBlock>(&statement)) {
        header = layout.host_header(*host_block);
        if (!header) {
            return;
        }
    }
    // A directive before a global block would take its brace as its own block, and one before
    // a header that starts like a value would take that as values.
    const bool separator = line_open && open_may_separate &&
                           (std::holds_alternative<GlobalBlock>(statement) ||
                            (header && starts_like_value(header->first)));
    if (index == 0 && !continues) {
        blank_lines = 0;
    }
    blank_lines = static_cast<std::size_t>(
        std::min<std::uint64_t>(blank_lines, layout.context().options.max_blank_lines));
    // The blank lines before a semicolon are read as the statement's after it, so with blank
    // lines between the two the semicolon starts the statement's line.
    const bool semicolon_before = separator && blank_lines > 0;
    close_open_line(separator && !semicolon_before);
    if (layout.too_wide(statement)) {
        layout.fail("indentation width " + std::to_string(layout.context().options.indent_width) +
                    " is too large");
        return;
    }
    line_open = true;
    open_may_separate = false;
    last_ends_with_block = !std::holds_alternative<Comment>(statement);
    if (const auto* directive = std::get_if<Directive>(&statement)) {
        plan_forms(layout.context(), *directive, forms);
        const bool any_stop = std::any_of(forms.begin(), forms.end(), is_stop);
        open_may_separate = !directive->block && trailing == nullptr;
        last_ends_with_block = directive->block.has_value();
        if (!any_stop && open_may_separate) {
            queue(*directive, blank_lines);
            open_in_queue = true;
            return;
        }
        // It stops a header by itself: with a stop among its values or its trailing comment,
        // or, having a block, by a value quoted now.
        bool stops = true;
        if (!any_stop && directive->block) {
            stops = quote_last_bare(*directive, forms).has_value();
        }
        settle(stops);
        write_blank_lines(blank_lines);
        layout.write_directive(*directive, 0, forms, trailing, false, false);
        return;
    }
    // Comments and match and snippet blocks stop a header; host and global blocks reach their
    // brace.
    settle(!std::holds_alternative<HostBlock>(statement) &&
           !std::holds_alternative<GlobalBlock>(statement));
    write_blank_lines(blank_lines);
    if (semicolon_before) {
        out += ';';  // no indentation at the top level
    }
    if (header) {
        layout.write_host_block(std::get<HostBlock>(statement), *header, trailing);
    } else {
        layout.write_statement(statement, 0, trailing, {}, false);
    }
}

void DocumentWriter::statements_ready(kestalconf::ConfigDocument& document) {
    for (std::size_t i = 0; i < document.statements.size(); ++i) {
        const auto blank = document.blank_lines_before.find(i);
        const auto trailing = document.trailing_comments.find(i);
        state_->take(document.statements[i],
                     blank == document.blank_lines_before.end() ? 0 : blank->second,
                     trailing == document.trailing_comments.end() ? nullptr : &trailing->second);
    }
    // Written statements are not looked at again; the parser goes on as in an empty document.
    document.statements.clear();
    document.blank_lines_before.clear();
    document.trailing_comments.clear();
}

std::expected<std::string, std::string> DocumentWriter::finish(
    kestalconf::ConfigDocument& document) {
    statements_ready(document);
    State& state = *state_;
    state.close_open_line(false);
    state.settle(true);  // the end of the text stops a header
    if (const auto& failure = state.layout.failure()) {
        return std::unexpected(*failure);
    }
    return std::move(state.out);
}

std::size_t DocumentWriter::statement_count() const {
    return state_->count;
}

bool DocumentWriter::last_statement_ends_with_block() const {
    return state_->last_ends_with_block;
}

std::string make_indent(std::uint64_t width, IndentStyle style, std::size_t level) {
    if (style == IndentStyle::Tabs) {
        return std::string(level, '\t');
    }
    return std::string(static_cast<std::size_t>(width) * level, ' ');
}

}  // namespace kestal::fmt
