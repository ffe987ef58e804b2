#pragma once

#include <cstddef>
#include <expected>
#include <vector>

#include "kestalconf/ast.hpp"
#include "kestalconf/lexer.hpp"
#include "kestalconf/token.hpp"

namespace kestalconf {

// Blocks may nest this deep; one more opening brace is a parse error.
inline constexpr std::size_t max_nesting_depth = 256;

// `parse_document` turns the tokens of `tokenize` (ending with `Eof`) and its blank-line list into
// a syntax tree, or returns the first syntax error. Token texts are moved into the tree.
[[nodiscard]] std::expected<ConfigDocument, ParseError> parse_document(
    std::vector<Token> tokens, const std::vector<std::size_t>& blank_lines);

}  // namespace kestalconf
