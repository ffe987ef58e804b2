/*
 * Turns token kinds and parse errors into readable text, and checks at compile time that a token
 * takes no more than 48 bytes.
 */
#include "kestalconf/token.hpp"

#include <array>

namespace kestalconf {

static_assert(sizeof(Token) <= 48, "a token should stay small: the whole list is held at once");

std::string_view token_kind_name(TokenKind kind) noexcept {
    // The numeric value of the kind is the index, so a new or moved enumerator needs the same
    // change here.
    static constexpr std::array<std::string_view, 23> names = {
        "Identifier", "Number",          "StringQuoted", "StringRaw",
        "StringBare", "Boolean",         "LBrace",       "RBrace",
        "LBracket",   "RBracket",        "Semicolon",    "OpEq",
        "OpNeq",      "OpRegex",         "OpNotRegex",   "OpIn",
        "Match",      "Snippet",         "InterpStart",  "InterpEnd",
        "Comment",    "TrailingComment", "EOF",
    };
    const auto index = static_cast<std::size_t>(kind);
    // A value outside the table gives "Unknown" instead of reading past its end.
    return index < names.size() ? names[index] : std::string_view("Unknown");
}

std::string parse_error_display(const ParseError& error) {
    std::string out = "Parse error at line ";
    out += std::to_string(error.line);
    out += ", column ";
    out += std::to_string(error.column);
    out += ": ";
    out += error.message;
    return out;
}

}  // namespace kestalconf
