#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestal::fmt {

enum class QuoteStyle : std::uint8_t {
    Auto,          // bare when possible, quoted when necessary
    AlwaysDouble,  // always double-quoted
};

// `escape_double_quoted` gives the inside of a double-quoted string: tab, line feed, carriage
// return, double quote and backslash are escaped, everything else is copied.
[[nodiscard]] std::string escape_double_quoted(std::string_view text);

// `append_escaped` appends `escape_double_quoted` of the text to `out`.
void append_escaped(std::string& out, std::string_view text);

// `quote_value` gives the written form of a plain string value: the text itself when it may
// stand bare, else its double-quoted form. A bare text is one the lexer reads back as the same
// string (or, for a decimal such as 1.5, as the number it spells exactly).
[[nodiscard]] std::string quote_value(std::string_view text, QuoteStyle style);

// `is_bare` tells whether `quote_value` would leave the text bare.
[[nodiscard]] bool is_bare(std::string_view text, QuoteStyle style);

// `has_special_character` tells whether the text holds a character that ends a bare string:
// white space, or one of " # , ; { } [ ].
[[nodiscard]] bool has_special_character(std::string_view text);

// `enclosed_string` writes a text in a form that reads back as exactly that text: double-quoted,
// or raw where a double-quoted "{{" would turn into an interpolation.
[[nodiscard]] std::string enclosed_string(std::string_view text);

// `quoted_reads_back` tells whether the double-quoted form of a text reads back unchanged.
[[nodiscard]] bool quoted_reads_back(std::string_view text);

// A number as the parser reads it from a number and an optional fraction.
using NumberReading = std::variant<std::int64_t, double>;

// `read_number` reads an optional sign, decimal digits and an optional fraction of a full stop
// and digits the way the configuration parser does (a fraction is added as a division by a
// power of ten), or nothing if the parser would reject the text.
[[nodiscard]] std::optional<NumberReading> read_number(std::string_view text);

// `format_float` writes a float as the shortest decimal text without exponent that the parser
// reads back as the same number; integral values have no fractional part.
[[nodiscard]] std::string format_float(double value);

}  // namespace kestal::fmt
