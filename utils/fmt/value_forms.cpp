#include "value_forms.hpp"

#include <variant>

#include "kestalconf/text.hpp"

namespace kestal::fmt {
namespace {

using kestalconf::bracket_form;
using kestalconf::Directive;
using kestalconf::Overloaded;
using kestalconf::starts_like_number;
using kestalconf::Value;
using kestalconf::ValueEnd;

Form string_form(const FormatContext& context, const Value& value, const std::string& text,
                 ValueEnd after) {
    // A raw string cannot hold a double quote, which a bracketed value may have gathered.
    if (is_raw_source(context, value.line, value.column) && kestalconf::reads_back_raw(text)) {
        return Form::Raw;
    }
    const FormatOptions& options = context.options;
    if (options.normalize_quotes && is_bare(text, options.quote_style, after)) {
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

Form value_form(const FormatContext& context, const Value& value, ValueEnd after) {
    return std::visit(
        Overloaded{
            [&](const Value::String& s) { return string_form(context, value, s.text, after); },
            [](const Value::Integer&) { return Form::Numeric; },
            [](const Value::Float&) { return Form::Numeric; },
            [](const Value::Boolean&) { return Form::Boolean; },
            [](const Value::InterpolatedString&) { return Form::Interpolated; }},
        value.kind);
}

// What the value leaves for the next one, written in `form`; a bare text such as 1.5 reads back
// as a number.
ValueEnd value_end(const Value& value, Form form) {
    if (form == Form::Bracketed) {
        return ValueEnd::bracket;
    }
    if (form == Form::Numeric) {
        return ValueEnd::number;
    }
    if (const auto* text = std::get_if<Value::String>(&value.kind)) {
        return form == Form::Bare && starts_like_number(text->text) ? ValueEnd::number
                                                                    : ValueEnd::value;
    }
    const auto* interpolated = std::get_if<Value::InterpolatedString>(&value.kind);
    return interpolated != nullptr && kestalconf::is_bare_interpolation(interpolated->parts)
               ? ValueEnd::interpolation
               : ValueEnd::value;
}

// An opening bracket right after a single string token joins that string, so the strings
// before a bracketed list at `k` are written as lists too where they are ones.
void join_lists_before(const Directive& directive, std::vector<Form>& forms, std::size_t k) {
    // Walks back as long as the list at `k` begins with its bracket, that is, has an empty head. A
    // list with a head of its own shields the strings before it. Each string turned into a list is
    // checked in the next round against the one before it, and the walk ends at the first value
    // that is no closed list or would not join.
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

}  // namespace

bool is_stop(Form form) noexcept {
    return form == Form::Interpolated || form == Form::Quoted;
}

// The match is exact, so a position must be that of the string's token. Without an analysis no
// string counts as raw.
bool is_raw_source(const FormatContext& context, std::size_t line, std::size_t column) {
    return context.analysis != nullptr &&
           context.analysis->raw_string_positions.contains(SourcePosition{line, column});
}

void plan_forms(const FormatContext& context, const Directive& directive,
                std::vector<Form>& forms) {
    forms.clear();
    ValueEnd after = ValueEnd::value;
    for (const Value& value : directive.values) {
        forms.push_back(value_form(context, value, after));
        join_lists_before(directive, forms, forms.size() - 1);
        after = value_end(value, forms.back());
    }
}

// Makes one change per call and returns its index, or nothing when no change is left. Bare texts
// go first, from the end backwards, and raw strings follow only once no bare one remains. No call
// adds a bare or raw form, so calling it repeatedly comes to an end.
std::optional<std::size_t> quote_last_bare(const Directive& directive, std::vector<Form>& forms) {
    for (std::size_t k = forms.size(); k-- > 0;) {
        if (forms[k] == Form::Bare) {
            forms[k] = Form::Quoted;
            return k;
        }
    }
    for (std::size_t k = forms.size(); k-- > 0;) {
        const auto* text = std::get_if<Value::String>(&directive.values[k].kind);
        if (text != nullptr && forms[k] == Form::Raw && kestalconf::reads_back_quoted(text->text)) {
            forms[k] = Form::Quoted;
            return k;
        }
    }
    return std::nullopt;
}

void settle_last_form(const Directive& directive, bool has_trailing_comment,
                      std::vector<Form>& forms) {
    // Only a raw last value with a trailing comment and no block after it is of interest, and of
    // those only texts holding a line feed. Quoting turns the line feed into an escape, so the
    // comment ends up on the line where the string starts.
    if (forms.empty() || forms.back() != Form::Raw || directive.block || !has_trailing_comment) {
        return;
    }
    const auto& text = std::get<Value::String>(directive.values.back().kind).text;
    if (text.find('\n') == std::string::npos) {
        return;
    }
    if (kestalconf::reads_back_quoted(text)) {
        forms.back() = Form::Quoted;
    } else if (bracket_form(text)) {
        forms.back() = Form::Bracketed;
    } else {
        return;
    }
    // If the last value has just become a list, the strings before it could join it, so the check
    // made by `plan_forms` is repeated.
    join_lists_before(directive, forms, forms.size() - 1);
}

}  // namespace kestal::fmt
