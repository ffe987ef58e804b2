#include "kestalconf/lexer.hpp"

namespace kestalconf {

Lexer::Lexer(std::string_view text) : text_(text) {}

std::expected<Token, ParseError> Lexer::next_token() {
    return std::unexpected(ParseError{"not implemented", line_, column_});
}

std::string Lexer::read_digits() {
    return {};
}

std::expected<Tokens, ParseError> tokenize(std::string_view text) {
    Lexer lexer(text);
    return std::unexpected(ParseError{"not implemented", 1, 1});
}

}  // namespace kestalconf
