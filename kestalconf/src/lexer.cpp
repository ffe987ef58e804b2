#include "kestalconf/lexer.hpp"

#include <array>
#include <cstdint>
#include <utility>

#include "kestalconf/text.hpp"

namespace kestalconf {
namespace {

// What each ASCII byte may continue; bytes from 0x80 on continue nothing here, so the runs stop
// at them and the character they start is decoded and tested whole.
enum ByteClass : std::uint8_t {
    digit_byte = 1U << 0U,
    word_byte = 1U << 1U,
    bare_byte = 1U << 2U,
    comment_byte = 1U << 3U,
    quoted_byte = 1U << 4U,  // plain inside a quoted string, one column each
    raw_byte = 1U << 5U,     // plain inside a raw string, one column each
};

constexpr std::array<std::uint8_t, 256> make_byte_classes() noexcept {
    std::array<std::uint8_t, 256> classes{};
    for (char32_t c = 0; c < 0x80; ++c) {
        unsigned bits = 0;
        if (is_ascii_digit(c)) {
            bits |= digit_byte;
        }
        if (continues_ascii_word(c)) {
            bits |= word_byte;
        }
        if (!ends_bare_string(c)) {
            bits |= bare_byte;
        }
        if (c != '\n' && c != '\r') {
            bits |= comment_byte;
        }
        if (c != '\n' && c != '"') {
            bits |= raw_byte;
            if (c != '\\') {
                bits |= quoted_byte;
            }
        }
        classes[c] = static_cast<std::uint8_t>(bits);
    }
    return classes;
}

constexpr std::array<std::uint8_t, 256> byte_classes = make_byte_classes();

template <std::uint8_t Class>
constexpr bool in_class(unsigned char byte) noexcept {
    return (byte_classes[byte] & Class) != 0;
}

constexpr bool no_char_continues(char32_t) noexcept {
    return false;
}

}  // namespace

Lexer::Lexer(std::string_view text, std::size_t first_line) : text_(text), line_(first_line) {
    if (!text_.empty()) {
        current_ = decode(text_, 0, current_len_);
    }
}

// The character after `current_` is only ever compared with ASCII characters, so its first byte
// stands for it: a multi-byte character starts with a byte that equals none of them.
char32_t Lexer::next_char() const noexcept {
    const std::size_t at = pos_ + current_len_;
    if (current_ == no_char || at >= text_.size()) {
        return no_char;
    }
    return static_cast<unsigned char>(text_[at]);
}

void Lexer::advance() noexcept {
    if (current_ == no_char) {
        return;
    }
    if (current_ == '\n') {
        ++line_;
        column_ = 1;
    } else {
        ++column_;
    }
    pos_ += current_len_;
    reload();
}

void Lexer::reload() noexcept {
    if (pos_ >= text_.size()) {
        current_ = no_char;
        current_len_ = 0;
    } else {
        current_ = decode(text_, pos_, current_len_);
    }
}

// Moves over `count` ASCII characters that hold no line feed, without decoding each one.
void Lexer::skip_ascii(std::size_t count) noexcept {
    pos_ += count;
    column_ += count;
    reload();
}

// Takes characters while they pass the test: ASCII runs a byte at a time with `ascii_test`,
// anything else one decoded character at a time with `char_test`. Both must agree on ASCII, and
// `ascii_test` must fail for every byte from 0x80 on.
template <class AsciiTest, class CharTest>
void Lexer::take_while(AsciiTest ascii_test, CharTest char_test) noexcept {
    const char* const data = text_.data();
    const std::size_t size = text_.size();
    for (;;) {
        std::size_t end = pos_;
        while (end < size && ascii_test(static_cast<unsigned char>(data[end]))) {
            ++end;
        }
        if (end != pos_) {
            skip_ascii(end - pos_);
        }
        if (current_ == no_char || current_ < 0x80 || !char_test(current_)) {
            return;
        }
        advance();
    }
}

void Lexer::advance_by(std::size_t count) noexcept {
    for (std::size_t i = 0; i < count; ++i) {
        advance();
    }
}

bool Lexer::in_value_position() const noexcept {
    if (line_break_ || !last_kind_) {
        return false;
    }
    switch (*last_kind_) {
        case TokenKind::Identifier:
        case TokenKind::Number:
        case TokenKind::StringQuoted:
        case TokenKind::StringRaw:
        case TokenKind::StringBare:
        case TokenKind::Boolean:
        case TokenKind::LBracket:
        case TokenKind::OpEq:
        case TokenKind::OpNeq:
        case TokenKind::OpRegex:
        case TokenKind::OpNotRegex:
        case TokenKind::OpIn:
            return true;
        default:
            return false;
    }
}

// With `current_` on a backslash: the number of characters that a line continuation starting
// here spans (the backslash, blanks, an optional comment and the line feed), or 0 if none does.
// A carriage return is a blank here, so a CR LF line end continues the line like an LF. The
// comment, if any, goes to `comment` without the CRs that end it: written before a line feed,
// they would read back as part of the line end.
std::size_t Lexer::continuation_length(std::string_view* comment) const noexcept {
    std::size_t at = pos_ + current_len_;
    std::size_t count = 1;
    std::size_t comment_start = std::string_view::npos;
    while (at < text_.size()) {
        std::size_t length = 0;
        const char32_t c = decode(text_, at, length);
        if (c == '\n') {
            if (comment_start != std::string_view::npos && comment != nullptr) {
                std::size_t end = at;
                while (end > comment_start && text_[end - 1] == '\r') {
                    --end;
                }
                *comment = text_.substr(comment_start, end - comment_start);
            }
            return count + 1;
        }
        if (comment_start == std::string_view::npos) {
            if (c == '#') {
                comment_start = at;
            } else if (!is_whitespace(c)) {
                return 0;
            }
        }
        at += length;
        ++count;
    }
    return 0;
}

// Only a line feed is a line break. In a CR LF pair the CR is plain whitespace and the LF counts,
// so both line ends give the same blank-line counts; a lone CR never ends a line.
void Lexer::skip_whitespace() noexcept {
    while (current_ != no_char) {
        if (current_ < 0x80 && is_whitespace(current_)) {
            // A run of ASCII whitespace, a byte at a time, counted in locals: the compiler must
            // otherwise assume that a store to a member may change the text it reads.
            const char* const data = text_.data();
            const std::size_t size = text_.size();
            std::size_t at = pos_;
            std::size_t line = line_;
            std::size_t column = column_;
            std::size_t breaks = 0;
            for (; at < size; ++at) {
                const char byte = data[at];
                if (byte == ' ' || byte == '\t') {
                    ++column;
                } else if (byte == '\n') {
                    ++breaks;
                    ++line;
                    column = 1;
                } else if (byte >= '\v' && byte <= '\r') {
                    ++column;
                } else {
                    break;
                }
            }
            if (breaks != 0) {
                line_breaks_ += breaks;
                line_break_ = true;
            }
            line_ = line;
            column_ = column;
            whitespace_ = true;
            pos_ = at;
            reload();
        } else if (is_whitespace(current_)) {
            whitespace_ = true;
            advance();
        } else if (current_ == '\\') {
            std::string_view comment;
            const std::size_t length = continuation_length(keep_continuations ? &comment : nullptr);
            if (length == 0) {
                return;
            }
            if (keep_continuations) {
                continuations.push_back({line_, column_, comment});
            }
            advance_by(length);
            whitespace_ = true;
        } else {
            return;
        }
    }
}

void Lexer::record(TokenKind kind, std::size_t line, std::size_t column) noexcept {
    blank_lines.push_back(line_breaks_ == 0 ? 0 : line_breaks_ - 1);
    if (kind != TokenKind::Comment && kind != TokenKind::TrailingComment) {
        last_kind_ = kind;
        last_token_line_ = line;
    }
    slot_->line = static_cast<TokenPosition>(line);
    slot_->column = static_cast<TokenPosition>(column);
    slot_->preceded_by_whitespace = whitespace_;
    slot_->kind = kind;
}

Lexer::Finished Lexer::finish(TokenKind kind, std::size_t line, std::size_t column) {
    slot_->text.reset();
    record(kind, line, column);
    return {};
}

Lexer::Finished Lexer::finish(TokenKind kind, std::string_view text, std::size_t line,
                              std::size_t column) {
    slot_->text.emplace(text);
    record(kind, line, column);
    return {};
}

Lexer::Finished Lexer::finish(TokenKind kind, std::string&& text, std::size_t line,
                              std::size_t column) {
    slot_->text.emplace(std::move(text));
    record(kind, line, column);
    return {};
}

std::expected<Token, ParseError> Lexer::next_token() {
    Token token;
    auto read = read_token(token);
    if (!read) {
        return std::unexpected(std::move(read.error()));
    }
    return token;
}

std::expected<Lexer::Finished, ParseError> Lexer::read_token(Token& slot) {
    slot_ = &slot;
    for (;;) {
        whitespace_ = false;
        line_break_ = false;
        line_breaks_ = 0;
        skip_whitespace();
        const std::size_t line = line_;
        const std::size_t column = column_;
        const char32_t c = current_;
        switch (c) {
            case no_char:
                return finish(TokenKind::Eof, line, column);
            case '#':
                return scan_comment(line, column);
            case '"':
                return scan_quoted(line, column);
            case '{':
            case '}': {
                const bool doubled = next_char() == c;
                advance_by(doubled ? 2 : 1);
                const TokenKind kind = c == '{'
                                           ? (doubled ? TokenKind::InterpStart : TokenKind::LBrace)
                                           : (doubled ? TokenKind::InterpEnd : TokenKind::RBrace);
                return finish(kind, line, column);
            }
            case '[':
                advance();
                return finish(TokenKind::LBracket, line, column);
            case ']':
                advance();
                return finish(TokenKind::RBracket, line, column);
            case ';':
                advance();
                return finish(TokenKind::Semicolon, line, column);
            case '~':
                advance();
                return finish(TokenKind::OpRegex, line, column);
            case ',':
                advance();
                continue;
            default:
                break;
        }
        const char32_t next = next_char();
        if (c == 'r' && next == '"') {
            return scan_raw(line, column);
        }
        if (c == '=' && next == '=') {
            advance_by(2);
            return finish(TokenKind::OpEq, line, column);
        }
        if (c == '!' && (next == '=' || next == '~')) {
            const TokenKind kind = next == '=' ? TokenKind::OpNeq : TokenKind::OpNotRegex;
            advance_by(2);
            return finish(kind, line, column);
        }
        if (is_ascii_digit(c)) {
            return finish(TokenKind::Number, read_digits(), line, column);
        }
        if ((c == '+' || c == '-') && is_ascii_digit(next)) {
            advance();
            std::string digits = read_digits();
            if (c == '-') {
                digits.insert(digits.begin(), '-');
            }
            return finish(TokenKind::Number, std::move(digits), line, column);
        }
        const bool value_position = in_value_position();
        if (c == '*' && !value_position) {
            advance();
            return finish(TokenKind::StringBare, std::string_view("*"), line, column);
        }
        if (value_position) {
            return scan_bare(line, column);
        }
        if (is_alphabetic(c)) {
            return scan_word(line, column);
        }
        // Fits no rule: dropped, and the whitespace before it is forgotten.
        advance();
    }
}

std::string Lexer::read_digits() {
    const std::size_t start = pos_;
    take_while(in_class<digit_byte>, [](char32_t) { return false; });
    return std::string(text_.substr(start, pos_ - start));
}

std::expected<Lexer::Finished, ParseError> Lexer::scan_quoted(std::size_t line,
                                                              std::size_t column) {
    advance();
    std::string out;
    std::size_t run = pos_;
    for (;;) {
        if (current_ == no_char) {
            out.append(text_.substr(run, pos_ - run));
            break;
        }
        if (current_ == '"') {
            out.append(text_.substr(run, pos_ - run));
            advance();
            break;
        }
        if (current_ != '\\') {
            const std::size_t before = pos_;
            take_while(in_class<quoted_byte>, no_char_continues);
            if (pos_ == before) {
                advance();  // a line feed or a character beyond ASCII
            }
            continue;
        }
        out.append(text_.substr(run, pos_ - run));
        const std::size_t escape_line = line_;
        const std::size_t escape_column = column_;
        advance();
        switch (current_) {
            case no_char:
                return std::unexpected(ParseError{"Invalid escape sequence at end of file",
                                                  escape_line, escape_column});
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            default: {
                std::string message = "Invalid escape sequence \\";
                kestal::utf8::append(message, current_);
                return std::unexpected(ParseError{std::move(message), escape_line, escape_column});
            }
        }
        advance();
        run = pos_;
    }
    return finish(TokenKind::StringQuoted, std::move(out), line, column);
}

Lexer::Finished Lexer::scan_raw(std::size_t line, std::size_t column) {
    advance_by(2);
    const std::size_t start = pos_;
    for (;;) {
        take_while(in_class<raw_byte>, no_char_continues);
        if (current_ == no_char || current_ == '"') {
            break;
        }
        advance();  // a line feed or a character beyond ASCII
    }
    const std::string_view text = text_.substr(start, pos_ - start);
    advance();
    return finish(TokenKind::StringRaw, text, line, column);
}

// A comment ends at the line feed; a CR right before it belongs to the line end, not the text.
Lexer::Finished Lexer::scan_comment(std::size_t line, std::size_t column) {
    const bool trailing = last_kind_.has_value() && last_token_line_ == line_ && !line_break_;
    const std::size_t start = pos_;
    for (;;) {
        take_while(in_class<comment_byte>, [](char32_t) { return true; });
        if (current_ != '\r' || next_char() == '\n') {
            break;
        }
        advance();
    }
    return finish(trailing ? TokenKind::TrailingComment : TokenKind::Comment,
                  text_.substr(start, pos_ - start), line, column);
}

Lexer::Finished Lexer::scan_bare(std::size_t line, std::size_t column) {
    const std::size_t start = pos_;
    take_while(in_class<bare_byte>, [](char32_t c) { return !ends_bare_string(c); });
    const std::string_view text = text_.substr(start, pos_ - start);
    const TokenKind kind =
        text == "true" || text == "false" ? TokenKind::Boolean : TokenKind::StringBare;
    return finish(kind, text, line, column);
}

Lexer::Finished Lexer::scan_word(std::size_t line, std::size_t column) {
    const std::size_t start = pos_;
    advance();
    take_while(in_class<word_byte>, [](char32_t c) { return continues_word(c); });
    const std::string_view text = text_.substr(start, pos_ - start);
    return finish(word_kind(text), text, line, column);
}

std::expected<Tokens, ParseError> tokenize(std::string_view text) {
    Lexer lexer(text);
    Tokens result;
    // A rough guess that saves most regrowth on ordinary configuration text.
    result.tokens.reserve(text.size() / 8 + 1);
    lexer.blank_lines.reserve(text.size() / 8 + 1);
    while (lexer.last_kind() != TokenKind::Eof) {
        auto read = lexer.read_token(result.tokens.emplace_back());
        if (!read) {
            return std::unexpected(std::move(read.error()));
        }
    }
    result.blank_lines = std::move(lexer.blank_lines);
    return result;
}

}  // namespace kestalconf
