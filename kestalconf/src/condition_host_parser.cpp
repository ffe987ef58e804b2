// The conditions of match blocks, the items of host-block headers, and numbers.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "kestalconf/host_text.hpp"
#include "kestalconf/text.hpp"
#include "parser_state.hpp"

namespace kestalconf::detail {
namespace {

// Turns tokens into the conditions of match blocks, their operands and numbers, and the hosts of
// host-block headers. The methods share the parser's token position: each starts at the current
// token, leaves the first one it does not use to its caller, and returns the first error instead
// of a partial result. `parse_conditions` reads both sides with `parse_operand`, which hands
// number tokens to `parse_number`; `parse_host_items` repeats `parse_host_item`, which looks at
// the next token to find where a host ends. Host labels also accept the keywords match and snippet
// as plain words.
bool is_host_word_kind(TokenKind kind) noexcept {
    return is_word_kind(kind) || kind == TokenKind::Match || kind == TokenKind::Snippet;
}

}  // namespace

// Reads from the opening brace through the closing one. Semicolons between conditions are skipped
// where found but not required, and empty braces give an empty list. Text that ends before the
// closing brace fails in `parse_operand`, since `Eof` starts no operand.
Result<std::vector<Condition>> Parser::parse_conditions() {
    if (!at_lbrace()) {
        std::string message = "Expected LBrace, got ";
        message += token_kind_name(current_kind());
        return error_at(std::move(message), current());
    }
    skip();
    std::vector<Condition> conditions;
    for (;;) {
        while (at(TokenKind::Semicolon) || at(TokenKind::Comment)) {
            skip();
        }
        if (at(TokenKind::RBrace)) {
            skip();
            return conditions;
        }
        auto left = parse_operand();
        if (!left) {
            return std::unexpected(std::move(left.error()));
        }
        const Token& op_token = current();
        ConditionOperator op{};
        switch (op_token.kind) {
            case TokenKind::OpEq:
                op = ConditionOperator::Eq;
                break;
            case TokenKind::OpNeq:
                op = ConditionOperator::Neq;
                break;
            case TokenKind::OpRegex:
                op = ConditionOperator::Regex;
                break;
            case TokenKind::OpNotRegex:
                op = ConditionOperator::NotRegex;
                break;
            case TokenKind::OpIn:
                op = ConditionOperator::In;
                break;
            default:
                // The operator "in" can also arrive as a bare string, so its text is compared as
                // well; a quoted "in" is still an invalid operator.
                if (op_token.kind == TokenKind::StringBare && peek_text() == "in") {
                    op = ConditionOperator::In;
                    break;
                }
                return error_at("Invalid operator", op_token);
        }
        skip();
        auto right = parse_operand();
        if (!right) {
            return std::unexpected(std::move(right.error()));
        }
        // A condition stands where its left operand does. The position is copied first because the
        // braces below are evaluated left to right and begin by moving the operand away.
        const std::size_t line = left->line;
        const std::size_t column = left->column;
        conditions.push_back(Condition{std::move(*left), op, std::move(*right), line, column});
    }
}

Result<Operand> Parser::parse_operand() {
    Token& token = current();
    // Position and kind are copied before `take_text` moves the text out and steps past the token.
    const std::size_t line = token.line;
    const std::size_t column = token.column;
    const TokenKind kind = token.kind;
    switch (kind) {
        case TokenKind::Identifier:
        case TokenKind::StringQuoted:
        case TokenKind::StringRaw:
        case TokenKind::StringBare:
        case TokenKind::Number:
            break;
        default:
            return error_at("Invalid operand", token);
    }
    auto text = take_text();
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    if (kind == TokenKind::Identifier) {
        Operand::Variable variable;
        // A variable is an identifier and the dotted bare strings after it: "a" followed by
        // ".b..c" gives the path a, b, c, as empty pieces are dropped.
        variable.path.reserve(1 + path_pieces_ahead());
        variable.path.push_back(std::move(*text));
        while (at(TokenKind::StringBare) && peek_text().starts_with('.')) {
            push_nonempty_pieces(peek_text(), variable.path);
            skip();
        }
        return Operand{std::move(variable), line, column};
    }
    if (kind == TokenKind::Number) {
        auto number = parse_number(*text, line, column);
        if (!number) {
            return std::unexpected(std::move(number.error()));
        }
        if (const auto* integer = std::get_if<std::int64_t>(&number->value)) {
            return Operand{Operand::Integer{*integer}, line, column};
        }
        return Operand{Operand::Float{std::get<double>(number->value)}, line, column};
    }
    // Quoted, raw and bare strings end up alike, so the tree does not keep which form was written.
    return Operand{Operand::String{std::move(*text)}, line, column};
}

// The non-empty pieces of the dotted bare strings from the current token on, which the path of a
// variable operand takes; counted first so that the path is allocated once.
std::size_t Parser::path_pieces_ahead() const noexcept {
    std::size_t count = 0;
    // `pos_` is already past the first name here. The loop stops under the same conditions as the
    // one in `parse_operand`; a differing count would affect only the reserved room, not the path.
    for (std::size_t i = pos_; tokens_.has(i) && tokens_.at(i).kind == TokenKind::StringBare; ++i) {
        const std::string_view text = *tokens_.at(i).text;
        if (!text.starts_with('.')) {
            break;
        }
        split_dots(text, [&](std::string_view piece) {
            if (!piece.empty()) {
                ++count;
            }
        });
    }
    return count;
}

// An integer, or a float when a fraction token (".5") follows; the fraction is taken.
Result<Number> Parser::parse_number(std::string_view text, std::size_t line, std::size_t column) {
    // The sign is kept apart from the digits, since the integer part of "-0.5" is 0 and could not
    // carry it.
    bool negative = false;
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    } else if (text.starts_with('-')) {
        text.remove_prefix(1);
        negative = true;
    }
    // Only the magnitude is read, so it is at most 9223372036854775807 and negating it cannot
    // overflow. The smallest 64-bit integer is therefore an invalid number.
    const auto integer = read_decimal(text);
    if (!integer) {
        return std::unexpected(ParseError{"Invalid number", line, column});
    }
    if (at(TokenKind::StringBare)) {
        const std::string_view fraction = peek_text();
        // A dotted text with anything but digits, such as ".5x", is not a fraction; it stays for
        // the caller and the integer stands alone.
        if (fraction.starts_with('.') && is_all_ascii_digits(fraction.substr(1))) {
            const std::string_view digits = fraction.substr(1);
            const auto fraction_value = read_decimal(digits);
            if (!fraction_value) {
                return error_at("Invalid number", current());
            }
            skip();
            // The digit count keeps leading zeros: "-1.05" has integer 1, fraction 5 and two
            // digits, so 5/100 + 1 gives 1.05, negated afterwards.
            double value = add_fraction(*integer, *fraction_value, digits.size());
            if (negative) {
                value = -value;
            }
            return Number{value};
        }
    }
    return Number{negative ? -*integer : *integer};
}

// Reads at least one host, so an empty header is an error. After a host, any kind not listed
// below, a semicolon included, ends the list and is left to the caller.
Result<std::vector<HostSpec>> Parser::parse_host_items() {
    std::vector<HostSpec> hosts;
    for (;;) {
        auto host = parse_host_item();
        if (!host) {
            return std::unexpected(std::move(host.error()));
        }
        hosts.push_back(std::move(*host));
        switch (current_kind()) {
            case TokenKind::Identifier:
            case TokenKind::Number:
            case TokenKind::StringBare:
            case TokenKind::LBracket:
                continue;
            default:
                return hosts;
        }
    }
}

Result<HostSpec> Parser::parse_host_item() {
    while (at(TokenKind::Semicolon)) {
        skip();
    }
    // The position is taken after leading semicolons, so it is that of the item's first token, the
    // prefix if there is one.
    HostSpec host;
    host.line = current().line;
    host.column = current().column;
    std::vector<std::string> words;
    words.reserve(4);
    bool port_after_brackets = false;
    for (;;) {
        // Read one token into the item.
        Token& token = current();
        if (is_host_word_kind(token.kind) && token.kind != TokenKind::StringBare) {
            auto text = take_text();
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            words.push_back(std::move(*text));
        } else if (token.kind == TokenKind::StringBare) {
            auto text = take_text();
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            // The visitor cannot stop `split_dots` or return an error, so a bad port is remembered
            // and reported after the last piece.
            bool bad_port = false;
            split_dots(*text, [&](std::string_view piece) {
                if (piece.empty()) {
                    return;
                }
                const std::size_t colon = piece.find(':');
                if (colon == std::string_view::npos) {
                    words.emplace_back(piece);
                    return;
                }
                // For ".com:8080" the piece "com:8080" gives the word com and port 8080; ":8080"
                // gives a port and no word. The split is at the first colon, so the rest must be a
                // port of at most 65535.
                if (colon > 0) {
                    words.emplace_back(piece.substr(0, colon));
                }
                const auto port = parse_port(piece.substr(colon + 1));
                if (!port) {
                    bad_port = true;
                } else if (!bad_port) {
                    host.port = port;
                }
            });
            if (bad_port) {
                return error_at("Invalid port number", token);
            }
        } else if (token.kind == TokenKind::LBracket) {
            skip();
            // The texts up to the first closing bracket are joined without separators into a
            // single word, and further opening brackets are passed over.
            std::string joined;
            while (!at(TokenKind::RBracket)) {
                if (at(TokenKind::LBracket)) {
                    skip();
                    continue;
                }
                if (!is_host_word_kind(current_kind())) {
                    return error_at("Invalid host label", current());
                }
                auto text = take_text();
                if (!text) {
                    return std::unexpected(std::move(text.error()));
                }
                joined += *text;
            }
            skip();
            words.clear();
            words.push_back(std::move(joined));
            // A number token right after the closing bracket is the port; a bare ":8080" there is
            // read by the next round instead.
            if (at(TokenKind::Number)) {
                const auto port = parse_port(peek_text());
                if (!port) {
                    return error_at("Invalid port number", current());
                }
                host.port = port;
                skip();
                port_after_brackets = true;
            }
        } else {
            return error_at("Invalid host label", token);
        }
        // The item must end here: with one word held, a following number or bare string would
        // otherwise turn the bracketed address into a prefix.
        if (port_after_brackets) {
            break;
        }
        // Decide whether the next token belongs to this item.
        const TokenKind next = current_kind();
        if (next == TokenKind::Number || next == TokenKind::StringBare) {
            // Only a single word can still be extended or become a prefix; with more, the next
            // token starts another host.
            if (words.size() != 1) {
                break;
            }
            const std::string_view text = peek_text();
            if (next == TokenKind::StringBare && (text.starts_with('.') || text.starts_with(':'))) {
                continue;
            }
            // After the word "a", a bare ".b" or ":80" extends the host, while a number or another
            // bare string makes "a" the prefix and begins the address anew.
            host.prefix = std::move(words.front());
            words.clear();
            continue;
        }
        if (next == TokenKind::LBracket) {
            // An opening bracket is accepted here only after exactly one word, which becomes the
            // prefix, and only if no prefix is set yet.
            if (words.size() != 1 || host.prefix) {
                return error_at("Invalid host label", current());
            }
            host.prefix = std::move(words.front());
            words.clear();
            continue;
        }
        break;
    }
    // The words are judged as an address only once the item is complete, so an error here is
    // placed at the token after it.
    auto address = host_address_from_words(std::move(words));
    if (!address) {
        return error_at(std::move(address.error()), current());
    }
    host.address = std::move(*address);
    return host;
}

}  // namespace kestalconf::detail
