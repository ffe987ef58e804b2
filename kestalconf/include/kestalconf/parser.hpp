#pragma once

#include <cstddef>
#include <expected>
#include <string_view>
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

// `TokenObserver` is shown each token of `parse_text` as the lexer reads it, and the line
// continuations passed over before it.
class TokenObserver {
  public:
    virtual void observe(const Token& token) = 0;
    // A line continuation's backslash at `line` and `column`, with the comment after it ("#..."
    // up to the line end) or an empty text; its text outlives the parse.
    virtual void continuation(std::size_t /*line*/, std::size_t /*column*/,
                              std::string_view /*comment*/) {}

  protected:
    TokenObserver() = default;
    TokenObserver(const TokenObserver&) = default;
    TokenObserver& operator=(const TokenObserver&) = default;
    ~TokenObserver() = default;
};

// `DocumentObserver` is told of the top-level statements of `parse_text` as they are finished.
class DocumentObserver {
  public:
    // Every statement of `document` is final, with its entries in the document's maps; the
    // parser reads none of them again. The observer may take them: once it has emptied the
    // statements and both maps, the parser goes on as in an empty document, so that finished
    // statements need not be held at all.
    virtual void statements_ready(ConfigDocument& document) = 0;

  protected:
    DocumentObserver() = default;
    DocumentObserver(const DocumentObserver&) = default;
    DocumentObserver& operator=(const DocumentObserver&) = default;
    ~DocumentObserver() = default;
};

// `TextPlace` is where a text read by `parse_text` stands in its document. With
// `continues_document` it is the rest of a document after a top-level closing brace, so that
// comments at its start join the first group like any later comment. Its first line is line
// `first_line` of the document, from which the lines of tokens and errors count.
struct TextPlace {
    bool continues_document = false;
    std::size_t first_line = 1;
};

// `parse_text` gives what `tokenize` followed by `parse_document` gives, a lexical error anywhere
// in the text first, but reads the tokens as it goes instead of holding them all at once.
[[nodiscard]] std::expected<ConfigDocument, ParseError> parse_text(
    std::string_view text, TokenObserver* observer = nullptr,
    DocumentObserver* document_observer = nullptr, TextPlace place = {});

}  // namespace kestalconf
