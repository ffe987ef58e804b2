// Conversions of old values and placeholder texts into output values and condition operands.

#include "value_conversions.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "kestal/common/utf8.hpp"
#include "kestalconf/printer.hpp"
#include "kestalconf/text.hpp"
#include "lowercase_table.hpp"
#include "node_reading.hpp"
#include "support_routines.hpp"

namespace kestal::kdl2kestal {
namespace {

// One row of a lookup table: `find_named` compares `name`, and the caller puts `text` in its
// place. Both views point at string literals, so they stay valid for the whole run.
struct NamedText {
    std::string_view name;
    std::string_view text;
};

// Old placeholder names and the variables that stand for them now.
constexpr std::array<NamedText, 11> placeholder_variables = {{
    {"path", "request.uri.path"},
    {"path_and_query", "request.uri"},
    {"method", "request.method"},
    {"scheme", "request.scheme"},
    {"version", "request.version"},
    {"client_ip", "remote.ip"},
    {"client_ip_canonical", "remote.ip"},
    {"client_port", "remote.port"},
    {"server_ip", "server.ip"},
    {"server_ip_canonical", "server.ip"},
    {"server_port", "server.port"},
}};

// Old log-format placeholders and their percent codes; the timestamp depends on the date format.
constexpr std::array<NamedText, 14> log_format_codes = {{
    {"path", "%path"},
    {"path_and_query", "%path_and_query"},
    {"method", "%method"},
    {"scheme", "%scheme"},
    {"version", "%version"},
    {"client_ip", "%client_ip"},
    {"client_port", "%client_port"},
    {"client_ip_canonical", "%client_ip_canonical"},
    {"server_ip", "%server_ip"},
    {"server_port", "%server_port"},
    {"server_ip_canonical", "%server_ip_canonical"},
    {"auth_user", "%auth_user"},
    {"status_code", "%status"},
    {"content_length", "%content_length"},
}};

// The colon belongs to the prefix: "header:X-Id" leaves the header name "X-Id", while a bare
// "header" counts as an unknown placeholder.
constexpr std::string_view header_prefix = "header:";

template <std::size_t N>
const NamedText* find_named(const std::array<NamedText, N>& table, std::string_view name) {
    // The comparison is exact and case-sensitive, so "{Path}" does not match "path". The result
    // points into the table itself, which must therefore outlive it; null means no row.
    const auto it = std::ranges::find(table, name, &NamedText::name);
    return it == table.end() ? nullptr : &*it;
}

// Each run maps every `step`-th code point from `first` to `last` by adding `offset`. With first
// 0x100, step 2 and offset 1, 0x102 would become 0x103 and 0x101 would stay.
char32_t lowercase_char(char32_t c) {
    for (const unicode::LowercaseRun& run : unicode::lowercase_runs()) {
        // Leaving early relies on the runs being sorted by `first`: once `c` lies below one run,
        // no later run can hold it.
        if (c < run.first) {
            break;
        }
        if (c <= run.last && (c - run.first) % static_cast<char32_t>(run.step) == 0) {
            return static_cast<char32_t>(static_cast<int>(c) + run.offset);
        }
    }
    return c;
}

// A header name as a variable segment: lower case, "-" as "_".
std::string header_variable_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // ASCII is handled byte by byte without the table, so "X-Request-Id" becomes
        // "x_request_id". Only this branch turns a hyphen into an underscore.
        if (byte < 0x80) {
            const char c = name[i];
            out += c == '-' ? '_' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
            ++i;
            continue;
        }
        std::size_t length = 0;
        // `decode` reports in `length` how many bytes the character took, and the index advances
        // by that amount, so it must be at least one for the loop to end.
        const char32_t c = kestalconf::decode(name, i, length);
        if (c == 0x130) {
            // The one lower-case mapping that gives two characters: i and a combining dot.
            out += "i\xCC\x87";
        } else {
            utf8::append(out, lowercase_char(c));
        }
        i += length;
    }
    return out;
}

InterpolationPart literal_part(std::string_view text) {
    return InterpolationPart{InterpolationPart::Literal{std::string(text)}};
}

InterpolationPart variable_part(std::string_view dotted) {
    return InterpolationPart{InterpolationPart::Variable{split_variable_path(dotted)}};
}

}  // namespace

// Cuts the text into literal and variable parts from left to right. "/a{path}b" gives the literal
// "/a", the variable `request.uri.path` and the literal "b".
Value convert_placeholders(std::string_view text, ConversionContext& context) {
    std::vector<InterpolationPart> parts;
    std::string_view rest = text;
    while (true) {
        const auto open = rest.find('{');
        // The name runs from the first opening brace to the next closing one, so "{a{path}" has
        // the unknown name "a{path". Without a closing brace the loop ends and the remainder stays
        // literal, brace included.
        const auto close =
            open == std::string_view::npos ? std::string_view::npos : rest.find('}', open + 1);
        if (close == std::string_view::npos) {
            break;
        }
        // A placeholder at the very start, or directly after another one, has no text before it
        // and must not produce an empty literal.
        if (open > 0) {
            parts.push_back(literal_part(rest.substr(0, open)));
        }
        const std::string_view name = rest.substr(open + 1, close - open - 1);
        if (const NamedText* known = find_named(placeholder_variables, name)) {
            parts.push_back(variable_part(known->text));
        } else if (name.starts_with(header_prefix)) {
            parts.push_back(variable_part("request.header." +
                                          header_variable_name(name.substr(header_prefix.size()))));
        } else {
            std::string placeholder = "{";
            placeholder += name;
            placeholder += '}';
            add_todo(context, "Unknown placeholder " + placeholder +
                                  " was ignored or kept as-is. Please verify manual conversion.");
            parts.push_back(literal_part(placeholder));
        }
        rest.remove_prefix(close + 1);
    }
    if (!rest.empty()) {
        parts.push_back(literal_part(rest));
    }
    // Only empty input leaves no parts, because any other text yields at least one literal or
    // variable.
    if (parts.empty()) {
        return string_value("");
    }
    // A single literal, from plain text or from one unknown placeholder alone, needs no
    // interpolation. A single variable does, and falls through to the interpolated form.
    if (parts.size() == 1) {
        if (auto* literal = std::get_if<InterpolationPart::Literal>(&parts.front().kind)) {
            return string_value(literal->text);
        }
    }
    return Value{.kind = Value::InterpolatedString{std::move(parts)}};
}

// Replaces placeholders in place in a copy of the format, scanning forward from `scan`. An
// unclosed brace ends the work and stays as it is.
std::string convert_log_format(std::string_view format,
                               std::optional<std::string_view> date_format) {
    std::string text(format);
    std::size_t scan = 0;
    while (true) {
        const auto open = text.find('{', scan);
        const auto close = open == std::string::npos ? std::string::npos : text.find('}', open + 1);
        if (close == std::string::npos) {
            return text;
        }
        // `name` is a view into `text`, so it must not be used after the `replace` below;
        // `replacement` owns its characters for that reason.
        const std::string_view name = std::string_view(text).substr(open + 1, close - open - 1);
        std::string replacement;
        if (const NamedText* known = find_named(log_format_codes, name)) {
            replacement = known->text;
        } else if (name == "timestamp") {
            // With the date format "%Y" the result is "%{%Y}t"; without one it is the plain "%t".
            replacement = date_format ? "%{" + std::string(*date_format) + "}t" : "%t";
        } else if (name.starts_with(header_prefix)) {
            replacement = "%{" + std::string(name.substr(header_prefix.size())) + "}i";
        }
        text.replace(open, close - open + 1, replacement);
        // Continues behind the inserted text, since that text may hold braces of its own.
        // "{header:X-Id}" at position 0 becomes "%{X-Id}i", so the scan resumes at 8 and does not
        // take "{X-Id}" for a placeholder.
        scan = open + replacement.size();
    }
}

std::optional<Value> convert_timeout_value(const KdlValue& value) {
    if (const std::string* text = value.string_if()) {
        return string_value(*text);
    }
    if (const auto* milliseconds = std::get_if<KdlInteger>(&value.data)) {
        // Integer division drops the remainder: 2500 becomes "2s".
        return string_value(integer_text(*milliseconds / 1000) + "s");
    }
    return std::nullopt;
}

std::string escape_regex(std::string_view text) {
    constexpr std::string_view special = "#$&()*+-.?[\\]^{|}~";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // The backslash is in the set too, so one already present is doubled: "a.b\c" becomes
        // "a\.b\\c". The set is pure ASCII, so bytes of multi-byte UTF-8 characters pass
        // unchanged.
        if (special.find(c) != std::string_view::npos) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

std::vector<std::string> collect_escaped_string_entries(std::span<const KdlEntry> entries) {
    std::vector<std::string> texts = collect_string_entries(entries);
    for (std::string& text : texts) {
        text = escape_regex(text);
    }
    return texts;
}

// A plain text search, not a parse of the pattern. "(?<" covers both look-behind and named groups.
bool uses_backtracking_regex(std::string_view text) {
    if (text.find("(?=") != std::string_view::npos || text.find("(?<") != std::string_view::npos ||
        text.find("(?!") != std::string_view::npos) {
        return true;
    }
    // Written as `i + 1 < size` because `size() - 1` would wrap around for an empty text.
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] == '\\' && text[i + 1] >= '0' && text[i + 1] <= '9') {
            return true;
        }
    }
    return false;
}

std::optional<std::string> kdl_value_text(const KdlValue& value) {
    if (const std::string* text = value.string_if()) {
        return *text;
    }
    return std::nullopt;
}

std::optional<Operand> string_operand_from_kdl(const KdlValue& value) {
    if (const std::string* text = value.string_if()) {
        return string_operand(*text);
    }
    return std::nullopt;
}

std::optional<Operand> regex_operand_from_kdl(const KdlValue& value, bool case_insensitive) {
    const std::string* text = value.string_if();
    if (text == nullptr) {
        return std::nullopt;
    }
    // The inline flag puts the case rule into the pattern text, as the operand has no separate
    // field set for it here: "bot" becomes "(?i)bot".
    return string_operand(case_insensitive ? "(?i)" + *text : *text);
}

std::optional<Operand> value_to_operand(const Value& value) {
    // The operand takes over the position of the value it comes from, whichever branch fills in
    // its kind.
    Operand operand{.kind = {}, .line = value.line, .column = value.column};
    if (const auto* string = std::get_if<Value::String>(&value.kind)) {
        operand.kind = Operand::String{string->text};
        return operand;
    }
    const auto* interpolated = std::get_if<Value::InterpolatedString>(&value.kind);
    if (interpolated == nullptr) {
        return std::nullopt;
    }
    // A single part keeps its nature, so a lone variable stays a variable operand instead of
    // becoming its printed text.
    if (interpolated->parts.size() == 1) {
        const InterpolationPart& part = interpolated->parts.front();
        if (const auto* literal = std::get_if<InterpolationPart::Literal>(&part.kind)) {
            operand.kind = Operand::String{literal->text};
        } else {
            operand.kind = Operand::Variable{std::get<InterpolationPart::Variable>(part.kind).path};
        }
        return operand;
    }
    // Several parts cannot stay separate in one operand, so they are joined into one string, each
    // part in the text form the printer gives it.
    std::string text;
    for (const InterpolationPart& part : interpolated->parts) {
        text += kestalconf::interpolation_part_to_text(part);
    }
    operand.kind = Operand::String{std::move(text)};
    return operand;
}

}  // namespace kestal::kdl2kestal
