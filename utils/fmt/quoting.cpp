#include "quoting.hpp"

#include <array>

#include "kestalconf/text.hpp"

namespace kestal::fmt {
namespace {

// Words that read back bare as values, but are kept quoted so that they never look like a
// keyword or an operator.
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

}  // namespace

std::string escape_double_quoted(std::string_view text) {
    return kestalconf::escaped(text);
}

bool is_bare(std::string_view text, QuoteStyle style, kestalconf::ValueEnd after) {
    if (style == QuoteStyle::AlwaysDouble || is_reserved_word(text)) {
        return false;
    }
    // A sign or a digit alone reads as no string at all, or as a number.
    if (text.size() == 1 && (text[0] == '+' || text[0] == '-')) {
        return false;
    }
    return kestalconf::reads_back_bare(text, after);
}

std::string quote_value(std::string_view text, QuoteStyle style) {
    return is_bare(text, style) ? std::string(text) : kestalconf::double_quoted(text);
}

std::optional<std::string> format_float(double value) {
    // Negative zero reads back as the integer 0, which is then written "0".
    if (value == 0.0) {
        return "0";
    }
    return kestalconf::float_text(value);
}

}  // namespace kestal::fmt
