#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// `TokenText` is a token's text or none. It reads like `std::optional<std::string>` and turns
// into one; unlike it, the fields of `Token` after it fit into its padding, so a token takes 48
// bytes instead of 64. That matters because a whole text's tokens are held at once.
class TokenText {
  public:
    TokenText() noexcept = default;
    TokenText(std::nullopt_t) noexcept {}
    TokenText(std::string text) noexcept : value_(std::move(text)), engaged_(true) {}
    TokenText(std::string_view text) : value_(text), engaged_(true) {}
    TokenText(const char* text) : value_(text), engaged_(true) {}
    TokenText(std::optional<std::string> text) noexcept
        : value_(text ? std::move(*text) : std::string()), engaged_(text.has_value()) {}

    TokenText& operator=(std::nullopt_t) noexcept {
        reset();
        return *this;
    }

    [[nodiscard]] bool has_value() const noexcept { return engaged_; }
    explicit operator bool() const noexcept { return engaged_; }
    [[nodiscard]] std::string& operator*() & noexcept { return value_; }
    [[nodiscard]] const std::string& operator*() const& noexcept { return value_; }
    [[nodiscard]] std::string&& operator*() && noexcept { return std::move(value_); }
    [[nodiscard]] std::string* operator->() noexcept { return &value_; }
    [[nodiscard]] const std::string* operator->() const noexcept { return &value_; }
    [[nodiscard]] std::string& value() & { return checked(); }
    [[nodiscard]] const std::string& value() const& {
        return const_cast<TokenText*>(this)->checked();
    }
    [[nodiscard]] std::string value_or(std::string_view fallback) const {
        return engaged_ ? value_ : std::string(fallback);
    }
    template <class... Args>
    std::string& emplace(Args&&... args) {
        value_ = std::string(std::forward<Args>(args)...);
        engaged_ = true;
        return value_;
    }
    void reset() noexcept {
        value_.clear();
        engaged_ = false;
    }
    [[nodiscard]] operator std::optional<std::string>() const& {
        return engaged_ ? std::optional<std::string>(value_) : std::nullopt;
    }
    [[nodiscard]] operator std::optional<std::string>() && {
        return engaged_ ? std::optional<std::string>(std::move(value_)) : std::nullopt;
    }

    friend bool operator==(const TokenText& a, const TokenText& b) noexcept {
        return a.engaged_ == b.engaged_ && a.value_ == b.value_;
    }
    friend bool operator==(const TokenText& a, std::nullopt_t) noexcept { return !a.engaged_; }
    friend bool operator==(const TokenText& a, std::string_view b) noexcept {
        return a.engaged_ && a.value_ == b;
    }
    friend bool operator==(const TokenText& a, const char* b) noexcept {
        return a == std::string_view(b);
    }
    friend bool operator==(const TokenText& a, const std::string& b) noexcept {
        return a == std::string_view(b);
    }
    friend bool operator==(const TokenText& a, const std::optional<std::string>& b) noexcept {
        return b ? a == std::string_view(*b) : !a.engaged_;
    }

  private:
    std::string& checked() {
        if (!engaged_) {
            throw std::bad_optional_access();
        }
        return value_;
    }

    std::string value_;
    bool engaged_ = false;
};

// Token positions are 32-bit, which holds for any text below 4 GiB.
using TokenPosition = std::uint32_t;

struct Token {
    // Present exactly for the kinds that carry text; owned, so tokens outlive the input.
    [[no_unique_address]] TokenText text;
    TokenPosition line = 0;    // 1-based
    TokenPosition column = 0;  // 1-based, in characters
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
