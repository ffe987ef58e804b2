#include "kestalconf/lexer.hpp"

#include <utility>

#include "chars.hpp"

namespace kestalconf {
namespace {

bool ends_bare_string(char32_t c) noexcept {
    switch (c) {
        case '"':
        case '#':
        case ',':
        case ';':
        case '[':
        case ']':
        case '{':
        case '}':
            return true;
        default:
            return chars::is_whitespace(c);
    }
}

bool continues_word(char32_t c) noexcept {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || chars::is_ascii_digit(c) ||
               c == '-' || c == '_';
    }
    return chars::is_alphabetic(c) || chars::is_numeric(c);
}

TokenKind word_kind(std::string_view word) noexcept {
    if (word == "in") {
        return TokenKind::OpIn;
    }
    if (word == "true" || word == "false") {
        return TokenKind::Boolean;
    }
    if (word == "match") {
        return TokenKind::Match;
    }
    if (word == "snippet") {
        return TokenKind::Snippet;
    }
    return TokenKind::Identifier;
}

}  // namespace

Lexer::Lexer(std::string_view text) : text_(text) {
    if (!text_.empty()) {
        current_ = chars::decode(text_, 0, current_len_);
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
        current_ = chars::decode(text_, pos_, current_len_);
    }
}

// Moves over `count` ASCII characters that hold no line feed, without decoding each one.
void Lexer::skip_ascii(std::size_t count) noexcept {
    pos_ += count;
    column_ += count;
    reload();
}

// Takes characters while they pass the test: ASCII runs a byte at a time with `ascii_test`,
// anything else one decoded character at a time with `char_test`. Both must agree on ASCII.
template <class AsciiTest, class CharTest>
void Lexer::take_while(AsciiTest ascii_test, CharTest char_test) noexcept {
    for (;;) {
        std::size_t end = pos_;
        while (end < text_.size()) {
            const auto byte = static_cast<unsigned char>(text_[end]);
            if (byte >= 0x80U || !ascii_test(byte)) {
                break;
            }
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
// A carriage return is a blank here, so a CR LF line end continues the line like an LF.
std::size_t Lexer::continuation_length() const noexcept {
    std::size_t at = pos_ + current_len_;
    std::size_t count = 1;
    bool in_comment = false;
    while (at < text_.size()) {
        std::size_t length = 0;
        const char32_t c = chars::decode(text_, at, length);
        if (c == '\n') {
            return count + 1;
        }
        if (!in_comment) {
            if (c == '#') {
                in_comment = true;
            } else if (!chars::is_whitespace(c)) {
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
        if (current_ < 0x80 && chars::is_whitespace(current_)) {
            // A run of ASCII whitespace, a byte at a time.
            std::size_t at = pos_;
            for (; at < text_.size(); ++at) {
                const char byte = text_[at];
                if (byte == '\n') {
                    ++line_breaks_;
                    line_break_ = true;
                    ++line_;
                    column_ = 1;
                } else if (byte == ' ' || (byte >= '\t' && byte <= '\r')) {
                    ++column_;
                } else {
                    break;
                }
            }
            whitespace_ = true;
            pos_ = at;
            reload();
        } else if (chars::is_whitespace(current_)) {
            whitespace_ = true;
            advance();
        } else if (current_ == '\\') {
            const std::size_t length = continuation_length();
            if (length == 0) {
                return;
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
        if (chars::is_ascii_digit(c)) {
            return finish(TokenKind::Number, read_digits(), line, column);
        }
        if ((c == '+' || c == '-') && chars::is_ascii_digit(next)) {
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
        if (chars::is_alphabetic(c)) {
            return scan_word(line, column);
        }
        // Fits no rule: dropped, and the whitespace before it is forgotten.
        advance();
    }
}

std::string Lexer::read_digits() {
    const std::size_t start = pos_;
    take_while([](unsigned char c) { return chars::is_ascii_digit(c); },
               [](char32_t) { return false; });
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
            advance();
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
                chars::append_utf8(message, current_);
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
    while (current_ != no_char && current_ != '"') {
        advance();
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
        take_while([](unsigned char c) { return c != '\n' && c != '\r'; },
                   [](char32_t) { return true; });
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
    take_while([](unsigned char c) { return !ends_bare_string(c); },
               [](char32_t c) { return !ends_bare_string(c); });
    const std::string_view text = text_.substr(start, pos_ - start);
    const TokenKind kind =
        text == "true" || text == "false" ? TokenKind::Boolean : TokenKind::StringBare;
    return finish(kind, text, line, column);
}

Lexer::Finished Lexer::scan_word(std::size_t line, std::size_t column) {
    const std::size_t start = pos_;
    advance();
    take_while([](unsigned char c) { return continues_word(c); },
               [](char32_t c) { return continues_word(c); });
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
