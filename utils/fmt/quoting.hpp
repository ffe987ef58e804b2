#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kestalconf/text.hpp"

namespace kestal::fmt {

enum class QuoteStyle : std::uint8_t {
    Auto,          // bare when possible, quoted when necessary
    AlwaysDouble,  // always double-quoted
};

// `escape_double_quoted` gives the inside of a double-quoted string: tab, line feed, carriage
// return, double quote and backslash are escaped, everything else is copied.
[[nodiscard]] std::string escape_double_quoted(std::string_view text);

// `quote_value` gives the written form of a plain string value: the text itself when it may
// stand bare, else its double-quoted form. A bare text is one the lexer reads back as the same
// string (or, for a decimal such as 1.5, as the number it spells exactly), and none of the
// words that the layout keeps quoted.
[[nodiscard]] std::string quote_value(std::string_view text, QuoteStyle style);

// `is_bare` tells whether `quote_value` would leave the text bare, and whether it may stand so
// after a value that ends `after`.
[[nodiscard]] bool is_bare(std::string_view text, QuoteStyle style,
                           kestalconf::ValueEnd after = kestalconf::ValueEnd::value);

// `format_float` writes a float as the shortest decimal text without exponent that reads back
// as the same number; integral values have no fractional part, and negative zero is written
// as the zero it reads back as. Nothing where no text reads back as the value.
[[nodiscard]] std::optional<std::string> format_float(double value);

}  // namespace kestal::fmt
