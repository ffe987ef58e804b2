#include "kestalconf/text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

namespace kestalconf {
namespace {

constexpr std::string_view keywords[] = {"in", "true", "false", "match", "snippet"};

// Texts that start like one of the condition operators are read as that operator.
bool starts_with_operator(std::string_view text) noexcept {
    return text.starts_with('~') || text.starts_with("==") || text.starts_with("!=") ||
           text.starts_with("!~");
}

std::string fixed_text(double value, std::optional<int> precision) {
    // The largest double has 309 integer digits; fractions are asked for at most 330 digits.
    std::array<char, 700> buffer{};
    const auto result = precision ? std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                  value, std::chars_format::fixed, *precision)
                                  : std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                  value, std::chars_format::fixed);
    if (result.ec != std::errc()) {
        return {};
    }
    return {buffer.data(), result.ptr};
}

bool reads_back_as(std::string_view text, double value) {
    const auto number = read_number(text);
    return number && std::holds_alternative<double>(*number) && std::get<double>(*number) == value;
}

// The text of a float read as an integer part, a full stop and `digit_count` fraction digits.
std::string fraction_text(bool negative, std::int64_t integer, std::int64_t fraction,
                          std::size_t digit_count) {
    std::string out = negative ? "-" : "";
    out += std::to_string(integer);
    out += '.';
    const std::string digits = std::to_string(fraction);
    out.append(digit_count - digits.size(), '0');
    out += digits;
    return out;
}

// Finds a fraction that the reader's arithmetic turns into `value`, when the shortest text does
// not: it adds the fraction to the integer part in floating point, which can land a step away.
std::optional<std::string> searched_fraction(double value) {
    const bool negative = std::signbit(value);
    const double magnitude = std::fabs(value);
    const double whole = std::trunc(magnitude);
    const auto integer = static_cast<std::int64_t>(whole);
    const double part = magnitude - whole;
    // Fractions of up to 18 significant digits fit the reader's 64-bit fraction.
    const int first = part > 0 ? std::max(1, static_cast<int>(-std::floor(std::log10(part)))) : 1;
    for (int count = first; count <= std::min(first + 19, 308); ++count) {
        // The reader divides by the double nearest the power of ten, so the fraction is sought
        // near the part times that double, not times the exact power.
        const long double scaled =
            static_cast<long double>(part) *
            static_cast<long double>(std::pow(10.0, static_cast<double>(count)));
        if (scaled >= 9.2e18L) {
            break;
        }
        // The fraction is converted to a double: above 2^53 only every few integers differ.
        std::vector<std::int64_t> candidates;
        const auto center = static_cast<std::int64_t>(std::llround(scaled));
        if (center < (std::int64_t{1} << 53)) {
            for (std::int64_t fraction = std::max<std::int64_t>(0, center - 3);
                 fraction <= center + 3; ++fraction) {
                candidates.push_back(fraction);
            }
        } else {
            double below = static_cast<double>(center);
            double above = below;
            candidates.push_back(center);
            for (int step = 0; step < 3; ++step) {
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e19);
                candidates.push_back(static_cast<std::int64_t>(below));
                if (above < 9.2e18) {
                    candidates.push_back(static_cast<std::int64_t>(above));
                }
            }
        }
        for (const std::int64_t fraction : candidates) {
            double read = add_fraction(integer, fraction, static_cast<std::size_t>(count));
            if (negative) {
                read = -read;
            }
            if (read == value) {
                return fraction_text(negative, integer, fraction, static_cast<std::size_t>(count));
            }
        }
    }
    return std::nullopt;
}

}  // namespace

TokenKind word_kind(std::string_view word) noexcept {
    if (word == "in") {
        return TokenKind::OpIn;
    }
    if (word == "true" || word == "false") {
        return TokenKind::Boolean;
    }
    if (word == "match") {
        return TokenKind::Match;
    }
    if (word == "snippet") {
        return TokenKind::Snippet;
    }
    return TokenKind::Identifier;
}

bool is_word(std::string_view text) noexcept {
    if (text.empty()) {
        return false;
    }
    std::size_t length = 0;
    if (!is_alphabetic(decode(text, 0, length))) {
        return false;
    }
    for (std::size_t pos = length; pos < text.size(); pos += length) {
        if (!continues_word(decode(text, pos, length))) {
            return false;
        }
    }
    return true;
}

bool is_identifier(std::string_view text) noexcept {
    for (const std::string_view keyword : keywords) {
        if (text == keyword) {
            return false;
        }
    }
    return is_word(text);
}

std::string join_dotted(std::span<const std::string> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += '.';
        }
        out += names[i];
    }
    return out;
}

std::optional<std::int64_t> read_decimal(std::string_view digits) noexcept {
    if (digits.empty()) {
        return std::nullopt;
    }
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return static_cast<std::int64_t>(value);
}

double add_fraction(std::int64_t integer, std::int64_t fraction, std::size_t digit_count) noexcept {
    return static_cast<double>(fraction) / std::pow(10.0, static_cast<double>(digit_count)) +
           static_cast<double>(integer);
}

std::optional<NumberReading> read_number(std::string_view text) {
    bool negative = false;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    } else if (text.starts_with('-')) {
        text.remove_prefix(1);
        negative = true;
    }
    const std::size_t stop = text.find('.');
    const auto integer = read_decimal(text.substr(0, stop));
    if (!integer) {
        return std::nullopt;
    }
    if (stop == std::string_view::npos) {
        return negative ? -*integer : *integer;
    }
    const std::string_view digits = text.substr(stop + 1);
    const auto fraction = read_decimal(digits);
    if (!fraction) {
        return std::nullopt;
    }
    const double value = add_fraction(*integer, *fraction, digits.size());
    return negative ? -value : value;
}

std::optional<std::uint16_t> parse_port(std::string_view text) noexcept {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        if (value > 65535) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint16_t>(value);
}

std::optional<std::string> integer_text(std::int64_t value) {
    // The reader takes the digits as a positive number and negates it, so the smallest integer,
    // whose magnitude does not fit, cannot be written.
    if (value == std::numeric_limits<std::int64_t>::min()) {
        return std::nullopt;
    }
    return std::to_string(value);
}

std::optional<std::string> float_text(double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    if (value == 0.0) {
        return std::signbit(value) ? "-0" : "0";
    }
    std::string text = fixed_text(value, std::nullopt);
    if (text.find('.') == std::string::npos) {
        constexpr double integer_limit = 9223372036854775808.0;
        if (std::fabs(value) < integer_limit) {
            return text;
        }
        // 2^63 itself has no integer form, but the largest integer plus a half rounds up to it.
        std::string near = value < 0 ? "-9223372036854775807.5" : "9223372036854775807.5";
        if (reads_back_as(near, value)) {
            return near;
        }
        return std::nullopt;
    }
    if (reads_back_as(text, value)) {
        return text;
    }
    return searched_fraction(value);
}

void append_escaped(std::string& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char* escape = nullptr;
        switch (text[i]) {
            case '\t':
                escape = "\\t";
                break;
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '"':
                escape = "\\\"";
                break;
            case '\\':
                escape = "\\\\";
                break;
            default:
                continue;
        }
        out.append(text.substr(start, i - start));
        out += escape;
        start = i + 1;
    }
    out.append(text.substr(start));
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

std::string double_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    append_escaped(out, text);
    out += '"';
    return out;
}

bool reads_back_quoted(std::string_view text) noexcept {
    return text.find("{{") == std::string_view::npos;
}

bool reads_back_raw(std::string_view text) noexcept {
    return text.find('"') == std::string_view::npos;
}

std::string raw_quoted(std::string_view text) {
    std::string out = "r\"";
    out += text;
    out += '"';
    return out;
}

bool starts_like_number(std::string_view text) noexcept {
    const auto digit = [&](std::size_t i) { return i < text.size() && is_ascii_digit(text[i]); };
    return digit(0) || ((text.starts_with('+') || text.starts_with('-')) && digit(1));
}

bool reads_back_bare(std::string_view text, ValueEnd after) {
    switch (after) {
        case ValueEnd::value:
            break;
        case ValueEnd::number:
            if (text.starts_with('.')) {
                return false;
            }
            break;
        case ValueEnd::bracket:
            return false;
        case ValueEnd::interpolation:
            // Of the texts read as at the start of a line, only a number and a lone wildcard
            // begin a value; a letter begins a statement and most other characters are dropped.
            if (text != "*" && !starts_like_number(text)) {
                return false;
            }
            break;
    }
    if (text.empty() || has_bare_terminator(text) || text == "true" || text == "false") {
        return false;
    }
    // A lone backslash at the end of a line would be read as a line continuation.
    if (text == "\\" || starts_with_operator(text)) {
        return false;
    }
    if (!starts_like_number(text)) {
        return true;
    }
    // A number token, then the rest: only a rest that starts with a full stop joins it, as a
    // fraction or, when more than digits follow, into one string with the number's text.
    const std::size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
    std::size_t i = sign;
    while (i < text.size() && is_ascii_digit(text[i])) {
        ++i;
    }
    if (i == text.size() || text[i] != '.') {
        return false;
    }
    if (!is_all_ascii_digits(text.substr(i + 1))) {
        return text[0] != '+';  // the number token drops a plus sign
    }
    const auto number = read_number(text);
    if (!number || !std::holds_alternative<double>(*number)) {
        return false;
    }
    const auto written = float_text(std::get<double>(*number));
    return written && *written == text;
}

namespace {

// After the closing bracket the reader appends a port, or a number and the bare strings that
// follow it; a text ending otherwise came from a list that the end of the text left open.
bool is_bracket_tail(std::string_view tail) {
    if (tail.empty()) {
        return true;
    }
    // A number right after "]" comes back behind a colon, a negative one with its minus sign;
    // a "*" there is a bare string.
    const std::size_t sign = tail.size() > 1 && tail[1] == '-' ? 1 : 0;
    const bool port = tail.size() > 1 + sign && tail[0] == ':' && is_ascii_digit(tail[1 + sign]);
    if ((!port && tail[0] != '*') || has_bare_terminator(tail)) {
        return false;
    }
    // A backslash at the end of a line continues it, and a number token drops its "+": the rest
    // is read as numbers until the first bare string, which runs to its end.
    if (tail.ends_with('\\')) {
        return false;
    }
    std::string_view rest = tail.substr(1);
    while (!rest.empty() && starts_like_number(rest)) {
        if (rest[0] == '+') {
            return false;
        }
        std::size_t digits = rest[0] == '-' ? 1 : 0;
        while (digits < rest.size() && is_ascii_digit(rest[digits])) {
            ++digits;
        }
        rest.remove_prefix(digits);
    }
    return true;
}

}  // namespace

std::optional<BracketForm> bracket_form(std::string_view text) {
    const std::size_t open = text.find('[');
    if (open == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view head = text.substr(0, open);
    if (!reads_back_quoted(head) && !reads_back_raw(head)) {
        return std::nullopt;
    }
    const std::size_t close = text.rfind(']');
    if (close == std::string_view::npos || close < open ||
        !is_bracket_tail(text.substr(close + 1))) {
        return BracketForm{head, text.substr(open + 1), {}, false};
    }
    return BracketForm{head, text.substr(open + 1, close - open - 1), text.substr(close + 1), true};
}

void append_bracket_form(std::string& out, const BracketForm& form) {
    if (!form.head.empty()) {
        out += reads_back_quoted(form.head) ? double_quoted(form.head) : raw_quoted(form.head);
    }
    out += "[\"";
    append_escaped(out, form.middle);
    out += form.closed ? "\"]" : "\"";
    out += form.tail;
}

bool variable_reads_back_quoted(std::span<const std::string> path) {
    if (path.empty()) {
        return false;  // "{{}}" names one empty variable
    }
    // The reader splits the text at every full stop.
    for (const std::string& name : path) {
        if (name.find('.') != std::string::npos) {
            return false;
        }
    }
    const std::string joined = join_dotted(path);
    return joined.find("}}") == std::string::npos && trim_whitespace(joined) == joined;
}

void append_quoted_variable(std::string& out, std::span<const std::string> path) {
    const std::string joined = join_dotted(path);
    out += "{{";
    append_escaped(out, joined);
    // A name ending in "}" would close the variable early; the reader trims the space.
    out += joined.ends_with('}') ? " }}" : "}}";
}

bool is_bare_interpolation(std::span<const InterpolationPart> parts) noexcept {
    bool found = false;
    for (const InterpolationPart& part : parts) {
        if (const auto* literal = std::get_if<InterpolationPart::Literal>(&part.kind)) {
            if (!literal->text.empty()) {
                return false;
            }
        } else if (found || !std::get<InterpolationPart::Variable>(part.kind).path.empty()) {
            return false;
        } else {
            found = true;
        }
    }
    return found;
}

std::vector<InterpolationPart> merged_parts(std::span<const InterpolationPart> parts) {
    std::vector<InterpolationPart> merged;
    for (const InterpolationPart& part : parts) {
        const auto* literal = std::get_if<InterpolationPart::Literal>(&part.kind);
        if (literal == nullptr) {
            merged.push_back(part);
            continue;
        }
        if (literal->text.empty()) {
            continue;
        }
        if (!merged.empty()) {
            if (auto* last = std::get_if<InterpolationPart::Literal>(&merged.back().kind)) {
                last->text += literal->text;
                continue;
            }
        }
        merged.push_back(part);
    }
    return merged;
}

std::optional<std::string> quoted_interpolation(std::span<const InterpolationPart> parts) {
    const std::vector<InterpolationPart> merged = merged_parts(parts);
    std::string out = "\"";
    for (std::size_t i = 0; i < merged.size(); ++i) {
        if (const auto* literal = std::get_if<InterpolationPart::Literal>(&merged[i].kind)) {
            const bool before_variable = i + 1 < merged.size();
            if (!reads_back_quoted(literal->text) ||
                (before_variable && literal->text.ends_with('{'))) {
                return std::nullopt;
            }
            append_escaped(out, literal->text);
            continue;
        }
        const auto& path = std::get<InterpolationPart::Variable>(merged[i].kind).path;
        if (!variable_reads_back_quoted(path)) {
            return std::nullopt;
        }
        append_quoted_variable(out, path);
    }
    out += '"';
    return out;
}

std::optional<std::string> variable_path_text(std::span<const std::string> path) {
    if (path.empty() || !is_identifier(path.front())) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i].empty() || path[i].find('.') != std::string::npos ||
            has_bare_terminator(path[i])) {
            return std::nullopt;
        }
    }
    return join_dotted(path);
}

}  // namespace kestalconf
