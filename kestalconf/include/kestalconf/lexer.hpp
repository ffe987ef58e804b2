#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestalconf/token.hpp"

namespace kestalconf {

struct Tokens;
namespace detail {
class TokenStream;
}

// `Lexer` turns configuration text into tokens, one call of `next_token` at a time. Whether a
// word becomes a value or a name depends on the previous token and on line breaks between them.
// The text must outlive the lexer; its first line is line `first_line`.
class Lexer {
  public:
    explicit Lexer(std::string_view text, std::size_t first_line = 1);

    // Returns the next token, or the first escape error of a quoted string. After the end of the
    // text every call returns an `Eof` token. Appends one entry to `blank_lines` per token.
    [[nodiscard]] std::expected<Token, ParseError> next_token();

    // Returns the run of ASCII digits at the read position (maybe empty) and moves past it.
    [[nodiscard]] std::string read_digits();

    // The kind of the previous token (comments excluded); none before the first token.
    [[nodiscard]] std::optional<TokenKind> last_kind() const noexcept { return last_kind_; }

    // One entry per returned token: the number of empty lines between it and the token before.
    std::vector<std::size_t> blank_lines;

    // `Continuation` is a line continuation that the lexer passed over: where its backslash
    // stands, and the comment after the backslash ("#..." up to the line end), if any.
    struct Continuation {
        std::size_t line = 0;
        std::size_t column = 0;
        std::string_view comment;  // into the text
    };
    // The continuations passed over since the list was last emptied, in source order; kept only
    // when `keep_continuations` is set.
    std::vector<Continuation> continuations;
    bool keep_continuations = false;

  private:
    static constexpr char32_t no_char = 0xFFFFFFFF;

    [[nodiscard]] char32_t next_char() const noexcept;
    void reload() noexcept;
    void advance() noexcept;
    void advance_by(std::size_t count) noexcept;
    void skip_ascii(std::size_t count) noexcept;
    template <class AsciiTest, class CharTest>
    void take_while(AsciiTest ascii_test, CharTest char_test) noexcept;
    [[nodiscard]] bool in_value_position() const noexcept;
    [[nodiscard]] std::size_t continuation_length(std::string_view* comment) const noexcept;
    void skip_whitespace() noexcept;
    // Marks a token written into `slot_`.
    struct Finished {};

    // Lets the whole-text reader write tokens straight into its list.
    friend std::expected<Tokens, ParseError> tokenize(std::string_view text);
    friend class detail::TokenStream;
    [[nodiscard]] std::expected<Finished, ParseError> read_token(Token& slot);
    Finished finish(TokenKind kind, std::size_t line, std::size_t column);
    Finished finish(TokenKind kind, std::string_view text, std::size_t line, std::size_t column);
    Finished finish(TokenKind kind, std::string&& text, std::size_t line, std::size_t column);
    void record(TokenKind kind, std::size_t line, std::size_t column) noexcept;
    [[nodiscard]] std::expected<Finished, ParseError> scan_quoted(std::size_t line,
                                                                  std::size_t column);
    Finished scan_raw(std::size_t line, std::size_t column);
    Finished scan_comment(std::size_t line, std::size_t column);
    Finished scan_bare(std::size_t line, std::size_t column);
    Finished scan_word(std::size_t line, std::size_t column);

    std::string_view text_;
    Token* slot_ = nullptr;        // where `read_token` writes the token
    std::size_t pos_ = 0;          // byte offset of `current_`
    std::size_t current_len_ = 0;  // bytes of `current_`
    char32_t current_ = no_char;
    std::size_t line_ = 1;
    std::size_t column_ = 1;
    std::size_t last_token_line_ = 0;
    std::optional<TokenKind> last_kind_;
    // Reset for every token: what the whitespace before it held.
    bool whitespace_ = false;
    bool line_break_ = false;
    std::size_t line_breaks_ = 0;
};

// The tokens of a whole text, the `Eof` token last, and one blank-line count per token.
struct Tokens {
    std::vector<Token> tokens;
    std::vector<std::size_t> blank_lines;
};

// `tokenize` reads the whole text, or stops at the first lexical error.
[[nodiscard]] std::expected<Tokens, ParseError> tokenize(std::string_view text);

}  // namespace kestalconf
