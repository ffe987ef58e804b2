#pragma once

// The text rules of the configuration language: what the lexer and the parser take back from a
// piece of text, and the primitives that write a piece so that it reads back as itself. The
// reader reads with them, and every writer asks them instead of keeping a rule of its own; each
// writer keeps only its layout and its choice among the forms that read back. Host items are in
// `host_text.hpp`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kestal/common/utf8.hpp"
#include "kestalconf/ast.hpp"
#include "kestalconf/token.hpp"

namespace kestalconf {

// ---------------------------------------------------------------------------------------------
// Characters

// Characters are read with the shared UTF-8 decoder, which reads ASCII inline.
using kestal::utf8::decode;

// The characters with the Unicode White_Space property, which the lexer skips.
[[nodiscard]] constexpr bool is_whitespace(char32_t c) noexcept {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

[[nodiscard]] constexpr bool is_ascii_digit(char32_t c) noexcept {
    return c >= '0' && c <= '9';
}
[[nodiscard]] constexpr bool is_ascii_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

[[nodiscard]] constexpr bool is_all_ascii_digits(std::string_view text) noexcept {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

[[nodiscard]] bool is_alphabetic(char32_t c) noexcept;
[[nodiscard]] bool is_numeric(char32_t c) noexcept;

// `trim_whitespace` removes white space from both ends, as the reader does inside "{{ }}".
[[nodiscard]] std::string_view trim_whitespace(std::string_view text) noexcept;

// `ends_bare_string` tells the characters that end a bare string: white space and " # , ; [ ]
// { }.
[[nodiscard]] constexpr bool ends_bare_string(char32_t c) noexcept {
    switch (c) {
        case '"':
        case '#':
        case ',':
        case ';':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return is_whitespace(c);
    }
}

// `has_bare_terminator` tells whether any character of the text ends a bare string.
[[nodiscard]] bool has_bare_terminator(std::string_view text) noexcept;

// The characters after the first letter of an identifier.
[[nodiscard]] constexpr bool continues_ascii_word(char32_t c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_ascii_digit(c) || c == '-' ||
           c == '_';
}
[[nodiscard]] bool continues_word(char32_t c) noexcept;

// ---------------------------------------------------------------------------------------------
// Words and names

// `word_kind` is the kind of token that a word read outside value position gives: one of the
// keywords in, true, false, match and snippet, or else `Identifier`.
[[nodiscard]] TokenKind word_kind(std::string_view word) noexcept;

// `is_word` tells whether the text reads outside value position as one word token of its own
// text: a letter followed by word characters, keywords included.
[[nodiscard]] bool is_word(std::string_view text) noexcept;

// `is_identifier` tells whether the text reads back at the start of a line as one `Identifier`:
// a word that is no keyword. Directives, match blocks and snippets are named by identifiers.
[[nodiscard]] bool is_identifier(std::string_view text) noexcept;

// `split_dots` visits the pieces between full stops, empty ones included.
template <class Visit>
void split_dots(std::string_view text, Visit&& visit) {
    for (;;) {
        const std::size_t dot = text.find('.');
        visit(text.substr(0, dot));
        if (dot == std::string_view::npos) {
            return;
        }
        text.remove_prefix(dot + 1);
    }
}

// `join_dotted` writes names joined by full stops, as variable paths and domain labels are.
[[nodiscard]] std::string join_dotted(std::span<const std::string> names);

// ---------------------------------------------------------------------------------------------
// Numbers

// `read_decimal` reads ASCII digits that fit a signed 64-bit integer.
[[nodiscard]] std::optional<std::int64_t> read_decimal(std::string_view digits) noexcept;

// `add_fraction` is how the reader makes a float of an integer part and `digit_count` fraction
// digits: the fraction divided by a floating-point power of ten, plus the integer part.
[[nodiscard]] double add_fraction(std::int64_t integer, std::int64_t fraction,
                                  std::size_t digit_count) noexcept;

// A number as the reader takes it from a number token and an optional fraction.
using NumberReading = std::variant<std::int64_t, double>;

// `read_number` reads an optional sign, digits and an optional fraction of a full stop and
// digits as the reader does, or gives nothing where the reader reports "Invalid number".
[[nodiscard]] std::optional<NumberReading> read_number(std::string_view text);

// `parse_port` reads an optional "+" and decimal digits of at most 65535.
[[nodiscard]] std::optional<std::uint16_t> parse_port(std::string_view text) noexcept;

// `integer_text` writes an integer in decimal; the smallest one has no text that reads back.
[[nodiscard]] std::optional<std::string> integer_text(std::int64_t value);

// `float_text` writes the shortest decimal text without exponent that reads back as the same
// float; an integral value is written as an integer and reads back as one. Not-a-number, the
// infinities and values whose text would need more than 64 bits before the point or more than
// the reader's arithmetic can carry after it have none.
[[nodiscard]] std::optional<std::string> float_text(double value);

// ---------------------------------------------------------------------------------------------
// Strings

// `append_escaped` appends the text escaped for a place between double quotes: tab, line feed,
// carriage return, double quote and backslash, the escapes the lexer reads back.
void append_escaped(std::string& out, std::string_view text);
[[nodiscard]] std::string escaped(std::string_view text);
[[nodiscard]] std::string double_quoted(std::string_view text);

// A double-quoted value holding "{{" is read as an interpolation.
[[nodiscard]] bool reads_back_quoted(std::string_view text) noexcept;
// A raw string cannot hold a double quote.
[[nodiscard]] bool reads_back_raw(std::string_view text) noexcept;
[[nodiscard]] std::string raw_quoted(std::string_view text);

// `ValueEnd` is what a written value leaves for the value one space after it. After a string
// or a boolean, as after a directive's name, the lexer is in value position. A number takes in
// a text that begins with a full stop, and a closing bracket every number and bare string that
// follows. After "}}" the lexer reads as at the start of a line: a word starts a statement.
enum class ValueEnd : std::uint8_t { value, number, bracket, interpolation };

// `reads_back_bare` tells whether the text, written as a value one space after a value that
// ends `after`, reads back as the same string, or as the number it spells exactly.
[[nodiscard]] bool reads_back_bare(std::string_view text, ValueEnd after = ValueEnd::value);

// `starts_like_number` tells whether the text starts with a number token: a digit, or a sign
// and a digit.
[[nodiscard]] bool starts_like_number(std::string_view text) noexcept;

// A text that holds both "{{" and a double quote fits neither a double-quoted nor a raw string;
// the reader builds such texts only by joining a bracketed list onto a string, and it can be
// written that way: a head, "[", one double-quoted string holding the middle, "]", and a tail.
struct BracketForm {
    std::string_view head;
    std::string_view middle;
    std::string_view tail;  // what follows "]", such as a port
    bool closed = true;     // a list left open by the end of the text has no "]"
};
[[nodiscard]] std::optional<BracketForm> bracket_form(std::string_view text);
// `append_bracket_form` writes a text in its bracket form; the head is double-quoted or raw.
void append_bracket_form(std::string& out, const BracketForm& form);

// ---------------------------------------------------------------------------------------------
// Interpolations and variables

// `variable_reads_back_quoted` tells whether a variable written "{{a.b}}" inside a double-quoted
// string reads back as the same path.
[[nodiscard]] bool variable_reads_back_quoted(std::span<const std::string> path);
// `append_quoted_variable` writes a variable for a place inside a double-quoted string.
void append_quoted_variable(std::string& out, std::span<const std::string> path);

// `is_bare_interpolation` tells the parts that only "{{}}" written bare carries: one variable
// whose path has no names, as "{{}}" inside quotes names one empty variable. It ends a value as
// `ValueEnd::interpolation`.
[[nodiscard]] bool is_bare_interpolation(std::span<const InterpolationPart> parts) noexcept;

// `merged_parts` joins neighbouring literals and drops empty ones: the parts that a written
// interpolation reads back as.
[[nodiscard]] std::vector<InterpolationPart> merged_parts(std::span<const InterpolationPart> parts);

// `quoted_interpolation` writes parts in double quotes so that they read back as the same merged
// parts, or gives nothing where no such text exists (a literal holding "{{" among variables).
[[nodiscard]] std::optional<std::string> quoted_interpolation(
    std::span<const InterpolationPart> parts);

// `variable_path_text` writes a variable path as a condition operand reads it: the first name
// an identifier, the others names without a full stop or the characters that end a bare string.
[[nodiscard]] std::optional<std::string> variable_path_text(std::span<const std::string> path);

}  // namespace kestalconf
