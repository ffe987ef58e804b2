#include "quoting.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace kestal::fmt {
namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool all_digits(std::string_view text) {
    for (const char c : text) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

// Decodes the UTF-8 character at `pos` (the text is valid UTF-8) and moves past it.
char32_t next_char(std::string_view text, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 1;
    char32_t value = lead;
    if (lead >= 0xF0) {
        length = 4;
        value = lead & 0x07U;
    } else if (lead >= 0xE0) {
        length = 3;
        value = lead & 0x0FU;
    } else if (lead >= 0xC0) {
        length = 2;
        value = lead & 0x1FU;
    }
    for (std::size_t i = 1; i < length && pos + i < text.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3FU);
    }
    pos += length;
    return value;
}

// The characters the lexer skips as white space.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// ASCII bytes that end a bare string: whitespace and the characters that open or close
// something. Other characters are decoded and tested whole.
constexpr std::array<bool, 128> make_special_ascii() {
    std::array<bool, 128> special{};
    for (const char c : std::string_view("\"#,;{}[] \t\n\v\f\r")) {
        special[static_cast<unsigned char>(c)] = true;
    }
    return special;
}

constexpr std::array<bool, 128> special_ascii = make_special_ascii();

bool is_reserved_word(std::string_view text) {
    static constexpr std::array<std::string_view, 9> words = {
        "~", "in", "==", "!=", "!~", "true", "false", "match", "snippet"};
    for (const std::string_view word : words) {
        if (text == word) {
            return true;
        }
    }
    return false;
}

// Texts that start with an operator would be read back as that operator.
bool starts_with_operator(std::string_view text) {
    return text.starts_with('~') || text.starts_with("==") || text.starts_with("!=") ||
           text.starts_with("!~");
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += escape_double_quoted(text);
    out += '"';
    return out;
}

// A text that starts with a digit or a sign and whose first non-digit after that is a full
// stop. Read bare, it becomes a number followed by a bare string: either a joined string (the
// number keeps its text, but a "+" is dropped) or a number with a fraction.
bool numeric_text_reads_back(std::string_view text) {
    const bool sign = text[0] == '+' || text[0] == '-';
    if (sign && (text.size() < 2 || !is_digit(text[1]))) {
        return true;  // no number token starts here: one bare string
    }
    const std::size_t stop = text.find('.');
    const std::string_view rest = text.substr(stop + 1);
    if (!all_digits(rest)) {
        return text[0] != '+';
    }
    const auto number = read_number(text);
    return number && std::holds_alternative<double>(*number) &&
           format_float(std::get<double>(*number)) == text;
}

std::optional<std::int64_t> read_digits(std::string_view digits) {
    if (digits.empty() || !all_digits(digits)) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

std::string fixed_text(double value, std::optional<int> precision) {
    std::array<char, 400> buffer{};
    const auto result = precision ? std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                  value, std::chars_format::fixed, *precision)
                                  : std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                  value, std::chars_format::fixed);
    return {buffer.data(), result.ptr};
}

bool reads_back_as(std::string_view text, double value) {
    const auto number = read_number(text);
    return number && std::holds_alternative<double>(*number) && std::get<double>(*number) == value;
}

}  // namespace

bool has_special_character(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (special_ascii[byte]) {
                return true;
            }
            ++pos;
            continue;
        }
        const char32_t c = next_char(text, pos);
        if (is_white_space(c)) {
            return true;
        }
        switch (c) {
            case U'"':
            case U'#':
            case U',':
            case U';':
            case U'{':
            case U'}':
            case U'[':
            case U']':
                return true;
            default:
                break;
        }
    }
    return false;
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

std::string escape_double_quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_escaped(out, text);
    return out;
}

bool is_bare(std::string_view text, QuoteStyle style) {
    if (style == QuoteStyle::AlwaysDouble || text.empty()) {
        return false;
    }
    if (text.find("{{") != std::string_view::npos || has_special_character(text) ||
        is_reserved_word(text)) {
        return false;
    }
    // A lone backslash at the end of a line would be read as a line continuation.
    if (text == "\\" || starts_with_operator(text)) {
        return false;
    }
    const char first = text[0];
    if (is_digit(first) || first == '+' || first == '-') {
        if (text.size() == 1) {
            return false;
        }
        const std::string_view rest = text.substr(1);
        std::size_t i = 0;
        while (i < rest.size() && is_digit(rest[i])) {
            ++i;
        }
        if (i == rest.size() || rest[i] != '.') {
            return false;
        }
        return numeric_text_reads_back(text);
    }
    return true;
}

std::string quote_value(std::string_view text, QuoteStyle style) {
    return is_bare(text, style) ? std::string(text) : quoted(text);
}

bool quoted_reads_back(std::string_view text) {
    return text.find("{{") == std::string_view::npos;
}

std::string enclosed_string(std::string_view text) {
    if (!quoted_reads_back(text) && text.find('"') == std::string_view::npos) {
        std::string out = "r\"";
        out += text;
        out += '"';
        return out;
    }
    return quoted(text);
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
    const auto integer = read_digits(text.substr(0, stop));
    if (!integer) {
        return std::nullopt;
    }
    if (stop == std::string_view::npos) {
        return negative ? -*integer : *integer;
    }
    const std::string_view digits = text.substr(stop + 1);
    const auto fraction = read_digits(digits);
    if (!fraction) {
        return std::nullopt;
    }
    double value =
        static_cast<double>(*fraction) / std::pow(10.0, static_cast<double>(digits.size())) +
        static_cast<double>(*integer);
    return negative ? -value : value;
}

std::string format_float(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // Negative zero would read back as the integer 0; write that integer at once.
    if (value == 0.0) {
        return "0";
    }
    std::string text = fixed_text(value, std::nullopt);
    if (text.find('.') == std::string::npos) {
        constexpr double integer_limit = 9223372036854775808.0;
        if (std::fabs(value) < integer_limit) {
            return text;
        }
        // 2^63 itself has no integer form the parser accepts, but one below it rounds up.
        std::string near = value < 0 ? "-9223372036854775807.5" : "9223372036854775807.5";
        return reads_back_as(near, value) ? near : text;
    }
    if (reads_back_as(text, value)) {
        return text;
    }
    // The parser adds the fraction to the integer part in floating point, which can land one
    // step away from the nearest double; more digits find a text that lands on the value.
    for (int precision = 1; precision <= 18; ++precision) {
        std::string candidate = fixed_text(value, precision);
        if (reads_back_as(candidate, value)) {
            return candidate;
        }
    }
    return text;
}

}  // namespace kestal::fmt
