#include "kestalconf/parser.hpp"

namespace kestalconf {

std::expected<ConfigDocument, ParseError> parse_document(
    std::vector<Token> tokens, const std::vector<std::size_t>& blank_lines) {
    (void)tokens;
    (void)blank_lines;
    return std::unexpected(ParseError{"not implemented", 1, 1});
}

}  // namespace kestalconf
