#pragma once

// The parser's cursor over the token list, shared by the statement parser and the parser of
// conditions, host headers and numbers.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "kestalconf/ast.hpp"
#include "kestalconf/text.hpp"
#include "kestalconf/token.hpp"
#include "token_stream.hpp"

namespace kestalconf::detail {

template <class T>
using Result = std::expected<T, ParseError>;

inline std::unexpected<ParseError> error_at(std::string message, const Token& token) {
    return std::unexpected(ParseError{std::move(message), token.line, token.column});
}

inline bool is_word_kind(TokenKind kind) noexcept {
    switch (kind) {
        case TokenKind::Identifier:
        case TokenKind::Number:
        case TokenKind::StringRaw:
        case TokenKind::StringBare:
        case TokenKind::Boolean:
            return true;
        default:
            return false;
    }
}

inline void push_nonempty_pieces(std::string_view text, std::vector<std::string>& out) {
    split_dots(text, [&](std::string_view piece) {
        if (!piece.empty()) {
            out.emplace_back(piece);
        }
    });
}

// Where the statements of one document or block go while it is parsed. A block's statements
// gather on a stack shared by all blocks and move into an exactly sized list at its end, so the
// tree carries no spare capacity.
struct Sink {
    std::vector<Statement>& list;
    std::size_t base;
    TrailingComments& trailing_comments;
    BlankLinesBefore& blank_lines_before;

    [[nodiscard]] std::size_t size() const noexcept { return list.size() - base; }
};

struct Number {
    std::variant<std::int64_t, double> value;
};

class Parser {
  public:
    // How many tokens before the current one stay readable when older ones are released.
    static constexpr std::size_t release_margin = 256;
    // What a host-header scan marks on the tokens it passed.
    static constexpr std::uint8_t header_mark = 1;
    static constexpr std::uint8_t not_header_mark = 2;

    explicit Parser(TokenStream& tokens, DocumentObserver* observer = nullptr)
        : tokens_(tokens), observer_(observer) {}

    // `continues` skips the comments that open a document (see `parse_text`).
    Result<ConfigDocument> parse_document(bool continues = false);

  private:
    [[nodiscard]] Token& current() { return tokens_.at(pos_); }
    [[nodiscard]] TokenKind current_kind() const { return tokens_.at(pos_).kind; }
    [[nodiscard]] bool at(TokenKind kind) const { return tokens_.at(pos_).kind == kind; }
    [[nodiscard]] bool at_lbrace() const { return at(TokenKind::LBrace); }
    // The current token's text, or nothing; for looking only.
    [[nodiscard]] std::string_view peek_text() const {
        const auto& text = tokens_.at(pos_).text;
        return text ? std::string_view(*text) : std::string_view();
    }
    // Moves past the current token; the final `Eof` is never passed.
    void skip() {
        if (tokens_.has(pos_ + 1)) {
            ++pos_;
        }
    }
    // Takes the current token and moves its text out.
    Result<std::string> take_text() {
        Token& token = current();
        if (!token.text) [[unlikely]] {
            return missing_text();
        }
        Result<std::string> text(std::in_place, std::move(*token.text));
        skip();
        return text;
    }
    Result<std::string> missing_text();

    Result<void> parse_group(Sink& sink, bool top_level);
    Result<bool> parse_statements(Sink& sink, bool top_level);
    Result<Block> parse_block();
    Result<std::string> expect_identifier();
    std::optional<std::string> take_trailing_comment();
    [[nodiscard]] bool is_host_header();
    Result<void> parse_directive(Sink& sink);
    // These push the value they read onto `value_stack_`.
    Result<void> parse_value();
    Result<void> parse_number_value();
    Result<void> parse_string_value(std::string text, std::size_t line, std::size_t column);
    void join_brackets(std::string& text);
    Result<void> parse_unquoted_interpolation();
    Result<void> parse_host_block(Sink& sink);
    Result<void> parse_snippet_block(Sink& sink);
    Result<void> parse_match_block(Sink& sink);
    Result<std::vector<Condition>> parse_conditions();
    Result<Operand> parse_operand();
    [[nodiscard]] std::size_t path_pieces_ahead() const noexcept;
    Result<Number> parse_number(std::string_view text, std::size_t line, std::size_t column);
    Result<std::vector<HostSpec>> parse_host_items();
    Result<HostSpec> parse_host_item();

    // Read lazily: looking at a token may read it.
    TokenStream& tokens_;
    DocumentObserver* observer_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    // Working stacks for lists that are built an element at a time.
    std::vector<Statement> statement_stack_;
    std::vector<Value> value_stack_;
};

}  // namespace kestalconf::detail
