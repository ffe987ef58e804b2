#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestalconf {

// The numeric values are fixed: tools may store or compare them.
enum class TokenKind : std::uint8_t {
    Identifier = 0,
    Number = 1,
    StringQuoted = 2,
    StringRaw = 3,
    StringBare = 4,
    Boolean = 5,
    LBrace = 6,
    RBrace = 7,
    LBracket = 8,
    RBracket = 9,
    Semicolon = 10,
    OpEq = 11,
    OpNeq = 12,
    OpRegex = 13,
    OpNotRegex = 14,
    OpIn = 15,
    Match = 16,
    Snippet = 17,
    InterpStart = 18,
    InterpEnd = 19,
    Comment = 20,
    TrailingComment = 21,
    Eof = 22,  // shown as "EOF"; the C library owns that name as a macro
};

// `token_kind_name` gives the name messages show for a kind, such as "LBrace" or "EOF".
[[nodiscard]] std::string_view token_kind_name(TokenKind kind) noexcept;

struct Token {
    // Present exactly for the kinds that carry text; owned, so tokens outlive the input.
    std::optional<std::string> text;
    std::size_t line = 0;    // 1-based
    std::size_t column = 0;  // 1-based, in characters
    bool preceded_by_whitespace = false;
    TokenKind kind = TokenKind::Eof;
};

// `ParseError` is the one error of the lexer and the parser: the first fault and where it is.
struct ParseError {
    std::string message;
    std::size_t line = 0;
    std::size_t column = 0;
};

// `parse_error_display` renders "Parse error at line {}, column {}: {}".
[[nodiscard]] std::string parse_error_display(const ParseError& error);

}  // namespace kestalconf
