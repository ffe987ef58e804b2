/*
 * Turns tokens into the statement tree by recursive descent. parse_document loops over groups,
 * parse_statements picks a method by the kind of the next token, and parse_block comes back to
 * parse_group for nested statements. The methods share one cursor, pos_, and two working stacks; a
 * method notes the stack height before it pushes and cuts its own part off at the end. The first
 * error is handed up through the std::expected results and ends the parse. parse_text feeds the
 * same parser from a lexer that is read on demand, while the token-list entry point wraps a
 * finished list.
 */
#include "kestalconf/parser.hpp"

#include <string>
#include <type_traits>
#include <utility>

#include "kestalconf/text.hpp"
#include "parser_state.hpp"

namespace kestalconf {
namespace detail {
namespace {

std::string unexpected_token_message(TokenKind kind) {
    std::string message = "Unexpected token ";
    message += token_kind_name(kind);
    message += ", expected 'match', 'identifier', '[', '@', 'number' or '*'";
    return message;
}

// The kinds after which another word continues a host header.
bool ends_header_word(TokenKind kind) noexcept {
    // Used by is_host_header: once the scan has passed one of these kinds, a token that is no word
    // ends it with the answer "not a header".
    return is_word_kind(kind) || kind == TokenKind::RBracket || kind == TokenKind::Match ||
           kind == TokenKind::Snippet;
}

// Decides how long the value loop of parse_directive runs. Identifier is not among the kinds, so
// an identifier ends the list and begins the next statement. The default case of parse_value
// relies on InterpStart being the one kind here that it does not name itself.
bool starts_value(TokenKind kind) noexcept {
    switch (kind) {
        case TokenKind::Number:
        case TokenKind::StringQuoted:
        case TokenKind::StringRaw:
        case TokenKind::StringBare:
        case TokenKind::Boolean:
        case TokenKind::LBracket:
        case TokenKind::InterpStart:
            return true;
        default:
            return false;
    }
}

// Appends a finished statement, repeating its trailing comment in the container's map.
template <class Node>
void add(Sink& sink, Node&& node) {
    // Node types without this field, such as GlobalBlock, drop the branch at compile time.
    if constexpr (requires { node.trailing_comment; }) {
        if (node.trailing_comment) {
            // The key is the size before the append, which is the index the node is about to get,
            // so this has to come before emplace_back. The text is copied, and the node keeps its
            // own.
            sink.trailing_comments[sink.size()] = *node.trailing_comment;
        }
    }
    sink.list.emplace_back(std::in_place_type<std::remove_cvref_t<Node>>, std::forward<Node>(node));
}

// Moves the tail of `stack` from `base` on into a new list of exactly that size.
template <class T>
std::vector<T> take_from(std::vector<T>& stack, std::size_t base) {
    // With five elements and a base of 3, the last two move out in order and three stay. The base
    // must not exceed the size, or the unsigned difference wraps around.
    std::vector<T> out;
    out.reserve(stack.size() - base);
    for (std::size_t i = base; i < stack.size(); ++i) {
        out.push_back(std::move(stack[i]));
    }
    stack.erase(stack.begin() + static_cast<std::ptrdiff_t>(base), stack.end());
    return out;
}

}  // namespace

// Reached from take_text before the cursor moves, so the error carries the position of the token
// that has no text.
Result<std::string> Parser::missing_text() {
    const Token& token = current();
    std::string message = "Missing token text for ";
    message += token_kind_name(token.kind);
    return error_at(std::move(message), token);
}

Result<ConfigDocument> Parser::parse_document(bool continues) {
    ConfigDocument document;
    // Opening comments go straight into the list, so blank lines before them are not recorded.
    // When the text continues a document they pass through parse_group instead, which does record
    // them.
    while (!continues && at(TokenKind::Comment)) {
        Token& token = current();
        auto text = take_text();
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        // The token reference is still read after take_text has moved the cursor on, so the stream
        // has to keep tokens it has just passed in place.
        document.statements.emplace_back(Comment{std::move(*text), token.line, token.column});
    }
    // The base is 0 and the list is the document's own, so the indexes in both maps count the
    // opening comments too.
    Sink sink{document.statements, 0, document.trailing_comments, document.blank_lines_before};
    while (!at(TokenKind::Eof)) {
        if (auto done = parse_group(sink, true); !done) {
            return std::unexpected(std::move(done.error()));
        }
        // Runs after each group that parsed without error and shows the tree built so far. A group
        // may have added no statement, for instance when a lone ';' stood before the end.
        if (observer_ != nullptr) {
            observer_->statements_ready(document);
        }
    }
    return document;
}

// One group into the container: the blank lines before its first token go to its first
// statement, and each statement's trailing comment is repeated in the container's map.
Result<void> Parser::parse_group(Sink& sink, bool top_level) {
    // Nothing before the group is looked at again.
    if (pos_ > release_margin) {
        // With the cursor at 300 and a margin of 256, tokens before 44 are released. The
        // subtraction cannot wrap because of the test above.
        tokens_.release_before(pos_ - release_margin);
    }
    // Both values have to be taken now, since parse_statements moves the cursor and grows the
    // list.
    const std::size_t blank = tokens_.blank_lines(pos_);
    const std::size_t group_start = sink.size();
    auto parsed = parse_statements(sink, top_level);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    // A group can end without a statement, as with ';' right before '}'. Its index would then name
    // a statement that does not exist, so the blank lines are dropped.
    if (blank > 0 && sink.size() > group_start) {
        sink.blank_lines_before[group_start] = blank;
    }
    return {};
}

// Takes the comments and semicolons in front, then at most one other statement. The result is true
// after such a statement and false when the closing brace or the end of the text came first; that
// token is not consumed, because the caller's loop tests for it.
Result<bool> Parser::parse_statements(Sink& sink, bool top_level) {
    for (;;) {
        Token& token = current();
        Result<void> added;
        switch (token.kind) {
            case TokenKind::Comment: {
                auto text = take_text();
                if (!text) {
                    return std::unexpected(std::move(text.error()));
                }
                sink.list.emplace_back(Comment{std::move(*text), token.line, token.column});
                continue;
            }
            case TokenKind::Semicolon:
                skip();
                continue;
            case TokenKind::RBrace:
                // Inside a block the brace is left for parse_block to consume. At the top level no
                // block is open that it could close.
                if (top_level) {
                    return error_at(unexpected_token_message(token.kind), token);
                }
                return false;
            case TokenKind::Eof:
                if (top_level) {
                    return false;
                }
                // This error also ends the loop in parse_block, which itself looks only for '}'.
                return error_at("Unexpected end of file, expected '}'", token);
            case TokenKind::Identifier:
                // At the top level a leading identifier may name a directive or a host, and only
                // the tokens ahead tell which. Inside a block no scan is made and it is a
                // directive.
                added =
                    top_level && is_host_header() ? parse_host_block(sink) : parse_directive(sink);
                break;
            case TokenKind::Number:
            case TokenKind::StringBare:
            case TokenKind::Boolean:
            case TokenKind::LBracket:
                // These kinds cannot name a directive, so they are accepted only as the start of a
                // host header at the top level.
                if (!top_level || !is_host_header()) {
                    return error_at(unexpected_token_message(token.kind), token);
                }
                added = parse_host_block(sink);
                break;
            case TokenKind::LBrace: {
                auto block = parse_block();
                if (!block) {
                    return std::unexpected(std::move(block.error()));
                }
                // A global block keeps no trailing comment.
                (void)take_trailing_comment();
                // The trailing comment had to be consumed before this. Left in place, its token
                // would start the next group and land in the default case as unexpected.
                add(sink, GlobalBlock{std::move(*block)});
                break;
            }
            case TokenKind::Match:
                added = parse_match_block(sink);
                break;
            case TokenKind::Snippet:
                added = parse_snippet_block(sink);
                break;
            default:
                return error_at(unexpected_token_message(token.kind), token);
        }
        if (!added) {
            return std::unexpected(std::move(added.error()));
        }
        return true;
    }
}

// Expects the cursor on '{' and leaves it behind the matching '}'. On an error depth_ and the
// statement stack stay as they are, which is enough because the error ends the whole parse.
Result<Block> Parser::parse_block() {
    Token& brace = current();
    Block block;
    block.line = brace.line;
    block.column = brace.column;
    if (brace.kind != TokenKind::LBrace) {
        std::string message = "Expected LBrace, got ";
        message += token_kind_name(brace.kind);
        return error_at(std::move(message), brace);
    }
    // Tested before the brace is consumed, so the error points at the brace that goes one level
    // too far. It also bounds the recursion from parse_block through parse_group back to here.
    if (depth_ >= max_nesting_depth) {
        std::string message = "nesting too deep (more than ";
        message += std::to_string(max_nesting_depth);
        message += " levels)";
        return error_at(std::move(message), brace);
    }
    skip();
    ++depth_;
    // The block's statements start at the present height of the shared stack. If an outer block
    // has three unfinished statements there, the base is 3 and the first statement here still gets
    // index 0. Nested blocks remove their own part before they return, so nothing of theirs stays
    // above this base.
    Sink sink{statement_stack_, statement_stack_.size(), block.trailing_comments,
              block.blank_lines_before};
    while (!at(TokenKind::RBrace)) {
        if (auto done = parse_group(sink, false); !done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    skip();
    --depth_;
    // Runs after the nested blocks are finished, so all that lies above the base belongs to this
    // block.
    block.statements = take_from(statement_stack_, sink.base);
    return block;
}

Result<std::string> Parser::expect_identifier() {
    Token& token = current();
    if (token.kind != TokenKind::Identifier) {
        // The cursor moves past the wrong token, but the error still gives that token's kind and
        // position through the reference.
        skip();
        std::string message = "Expected identifier, got ";
        message += token_kind_name(token.kind);
        return error_at(std::move(message), token);
    }
    return take_text();
}

// Call it after the last token of a statement and before add, which copies the comment into the
// container's map.
std::optional<std::string> Parser::take_trailing_comment() {
    if (!at(TokenKind::TrailingComment)) {
        return std::nullopt;
    }
    std::optional<std::string> text = std::move(current().text);
    skip();
    return text;
}

// Tells a top-level host header from a directive by reading ahead to the first brace, without
// consuming anything.
bool Parser::is_host_header() {
    // Brackets count as one unit: tokens inside them neither end the scan nor get a mark. The flag
    // is not a depth, so the first ']' closes.
    bool inside_brackets = false;
    bool result = false;
    TokenKind previous = TokenKind::Eof;
    // The last token that the outcome is marked on: each one the scan passed outside brackets.
    std::size_t last_marked = pos_;
    for (std::size_t i = pos_;; ++i) {
        const auto kind = tokens_.peek_kind(i);
        // Reached when the scan gets past Eof, for example after a last ';' or inside an unclosed
        // bracket, since neither lets the test on word kinds end the loop.
        if (!kind) {
            result = false;
            break;
        }
        // The mark on the start token itself is not used. That token is exempt from the end test
        // below, so a scan that starts there can come out differently from one that passed over
        // it.
        if (i > pos_ && !inside_brackets) {
            // An earlier scan has already settled what lies ahead from here. Without the marks, a
            // run of directives before a distant brace would be read again from each directive,
            // and the work would grow with the square of its length.
            if (const std::uint8_t mark = tokens_.mark(i); mark != 0) {
                result = mark == header_mark;
                break;
            }
            last_marked = i;
        }
        // Moves the one-token memory forward for tokens inside brackets too, so that the token
        // after ']' sees RBracket as the one before it.
        const TokenKind before = std::exchange(previous, *kind);
        if (*kind == TokenKind::LBrace) {
            result = true;
            break;
        }
        if (*kind == TokenKind::LBracket) {
            inside_brackets = true;
            continue;
        }
        if (*kind == TokenKind::RBracket) {
            inside_brackets = false;
            continue;
        }
        // A semicolon does not end the scan, so it can run on into later statements until a brace
        // or a stopping token turns up.
        if (*kind == TokenKind::Semicolon || inside_brackets || i == pos_) {
            continue;
        }
        // For Identifier, Number, StringQuoted the scan stops at the third token: a number came
        // before it and a quoted string is no word, so this is a directive. For Identifier,
        // Number, LBrace the brace is met first and it is a header.
        if (ends_header_word(before) && !is_word_kind(*kind)) {
            result = false;
            break;
        }
    }
    // The scan is walked again for the marks, which a list of the tokens would cost more than.
    const std::uint8_t outcome = result ? header_mark : not_header_mark;
    inside_brackets = false;
    // Follows the bracket state of the first walk exactly, marking a token before its own bracket
    // takes effect. '[' can therefore be marked, while ']' and what lies between them are not.
    for (std::size_t i = pos_; i <= last_marked; ++i) {
        if (i > pos_ && !inside_brackets) {
            tokens_.mark(i) = outcome;
        }
        // Has a value for each index here, because last_marked is moved only to tokens whose kind
        // the first walk has seen.
        const TokenKind kind = *tokens_.peek_kind(i);
        if (kind == TokenKind::LBracket) {
            inside_brackets = true;
        } else if (kind == TokenKind::RBracket) {
            inside_brackets = false;
        }
    }
    return result;
}

Result<void> Parser::parse_directive(Sink& sink) {
    Directive directive;
    directive.line = current().line;
    directive.column = current().column;
    auto name = take_text();
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    directive.name = std::move(*name);
    const std::size_t base = value_stack_.size();
    while (starts_value(current_kind())) {
        // The test starts with the second value; the first may touch the name. Pieces that belong
        // to one value, such as a string and its bracket, have been joined in parse_value by now,
        // so what still touches is a separate value.
        if (value_stack_.size() > base && !current().preceded_by_whitespace) {
            return error_at("Values must be separated by whitespace", current());
        }
        if (auto pushed = parse_value(); !pushed) {
            return std::unexpected(std::move(pushed.error()));
        }
    }
    // The values leave the shared stack before the block is read, so nested directives find it at
    // the height this one started from.
    directive.values = take_from(value_stack_, base);
    if (at_lbrace()) {
        auto block = parse_block();
        if (!block) {
            return std::unexpected(std::move(block.error()));
        }
        directive.block = std::move(*block);
    }
    directive.trailing_comment = take_trailing_comment();
    add(sink, std::move(directive));
    return {};
}

// Pushes exactly one value on success, though that value may take several tokens. The position is
// copied first, as the helpers move the cursor.
Result<void> Parser::parse_value() {
    Token& token = current();
    const std::size_t line = token.line;
    const std::size_t column = token.column;
    switch (token.kind) {
        case TokenKind::Number:
            return parse_number_value();
        case TokenKind::StringRaw: {
            auto text = take_text();
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            // Raw text is not searched for "{{", unlike quoted and bare strings, but it does take
            // a bracketed part that follows.
            join_brackets(*text);
            value_stack_.emplace_back(Value::String{std::move(*text)}, line, column);
            return {};
        }
        case TokenKind::StringQuoted:
        case TokenKind::StringBare: {
            auto text = take_text();
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            return parse_string_value(std::move(*text), line, column);
        }
        case TokenKind::Boolean: {
            auto text = take_text();
            if (!text) {
                return std::unexpected(std::move(text.error()));
            }
            value_stack_.emplace_back(Value::Boolean{*text == "true"}, line, column);
            return {};
        }
        case TokenKind::LBracket: {
            // A value that opens with '[' starts from empty text, and join_brackets supplies the
            // bracket and the rest.
            std::string text;
            join_brackets(text);
            value_stack_.emplace_back(Value::String{std::move(text)}, line, column);
            return {};
        }
        // Only InterpStart gets here, as parse_directive asks starts_value first.
        default:
            return parse_unquoted_interpolation();
    }
}

Result<void> Parser::parse_number_value() {
    Token& number = current();
    const std::size_t line = number.line;
    const std::size_t column = number.column;
    auto text = take_text();
    if (!text) {
        return std::unexpected(std::move(text.error()));
    }
    const Token& next = current();
    // Strings take a bracket that follows them, numbers do not. The error carries the number's
    // position, not the bracket's.
    if (next.kind == TokenKind::LBracket && !next.preceded_by_whitespace) {
        return std::unexpected(ParseError{
            "Invalid bare string: a number cannot be directly followed by '[' without whitespace",
            line, column});
    }
    if (next.kind == TokenKind::StringBare) {
        const std::string_view rest = peek_text();
        // For 10 followed by .0.0.1 the part behind the first dot is 0.0.1, which is not all
        // digits, so the pieces join into the string 10.0.0.1.
        if (!rest.empty() && rest.front() == '.' && !is_all_ascii_digits(rest.substr(1))) {
            // Dotted forms such as 10.0.0.1 stay text.
            while (at(TokenKind::StringBare) && !current().preceded_by_whitespace) {
                *text += peek_text();
                skip();
            }
            value_stack_.emplace_back(Value::String{std::move(*text)}, line, column);
            return {};
        }
    }
    auto parsed = parse_number(*text, line, column);
    if (!parsed) {
        return std::unexpected(std::move(parsed.error()));
    }
    if (const auto* integer = std::get_if<std::int64_t>(&parsed->value)) {
        value_stack_.emplace_back(Value::Integer{*integer}, line, column);
        return {};
    }
    value_stack_.emplace_back(Value::Float{std::get<double>(parsed->value)}, line, column);
    return {};
}

// Splits "{{ a.b }}" pairs of a quoted or bare string into literal and variable parts.
Result<void> Parser::parse_string_value(std::string text, std::size_t line, std::size_t column) {
    std::size_t open = text.find("{{");
    if (open == std::string::npos) {
        // Only a string without "{{" takes a bracketed part, so an interpolated string and a '['
        // after it stay two values. The printer counts on this.
        join_brackets(text);
        value_stack_.emplace_back(Value::String{std::move(text)}, line, column);
        return {};
    }
    Value::InterpolatedString interpolated;
    std::size_t part_start = 0;
    // In a{{ b.c }}d the pair opens at 1, so "a" becomes a literal. The close is at 8, the inner
    // text is trimmed to b.c and gives the path b, c. The next part starts at 10, and the loop
    // leaves "d" for the tail below.
    while (open != std::string::npos) {
        if (open > part_start) {
            interpolated.parts.push_back(
                {InterpolationPart::Literal{text.substr(part_start, open - part_start)}});
        }
        const std::size_t close = text.find("}}", open + 2);
        if (close == std::string::npos) {
            // The position is that of the whole string; the message quotes the text from the
            // unclosed pair on.
            return std::unexpected(
                ParseError{"Expected { ... } pair, got " + text.substr(open), line, column});
        }
        const std::string_view inner =
            trim_whitespace(std::string_view(text).substr(open + 2, close - open - 2));
        InterpolationPart::Variable variable;
        // Empty names stay in the path here, whereas the unquoted form drops them.
        split_dots(inner, [&](std::string_view name) { variable.path.emplace_back(name); });
        interpolated.parts.push_back({std::move(variable)});
        part_start = close + 2;
        open = text.find("{{", part_start);
    }
    if (part_start < text.size()) {
        interpolated.parts.push_back({InterpolationPart::Literal{text.substr(part_start)}});
    }
    value_stack_.emplace_back(std::move(interpolated), line, column);
    return {};
}

// Glues a bracketed part, and what follows it without a line of its own, onto a string value:
// [::1]:8080 is one value.
void Parser::join_brackets(std::string& text) {
    if (!at(TokenKind::LBracket)) {
        return;
    }
    text += '[';
    skip();
    // Pieces are glued without the whitespace that stood between them, and tokens without text add
    // nothing. An unclosed list runs to the end of the text and gets no ']'.
    while (!at(TokenKind::RBracket) && !at(TokenKind::Eof)) {
        if (const auto& piece = current().text) {
            text += *piece;
        }
        skip();
    }
    if (at(TokenKind::RBracket)) {
        text += ']';
        skip();
    }
    // Restores the colon between a bracketed address and its port: '[', ::1, ']' and the number
    // 8080 give [::1]:8080.
    if (text.ends_with(']') && at(TokenKind::Number)) {
        text += ':';
        text += peek_text();
        skip();
    }
    // Whitespace is not looked at, so later numbers and bare text also become part of this value.
    // The printer models this with Join::number_after.
    while (at(TokenKind::Number) || at(TokenKind::StringBare)) {
        text += peek_text();
        skip();
    }
}

Result<void> Parser::parse_unquoted_interpolation() {
    const std::size_t line = current().line;
    const std::size_t column = current().column;
    skip();
    InterpolationPart::Variable variable;
    for (;;) {
        Token& token = current();
        if (token.kind == TokenKind::InterpEnd) {
            skip();
            break;
        }
        // Eof fails this test too, so an interpolation that is never closed ends in an error and
        // not in an endless loop.
        if (token.kind != TokenKind::Identifier && token.kind != TokenKind::StringBare) {
            return error_at("Invalid interpolation", token);
        }
        const TokenKind kind = token.kind;
        auto text = take_text();
        if (!text) {
            return std::unexpected(std::move(text.error()));
        }
        if (kind == TokenKind::Identifier) {
            variable.path.push_back(std::move(*text));
        } else {
            // An identifier a followed by the bare text .b.c gives the path a, b, c; the empty
            // piece before the first dot is dropped. An InterpEnd straight after the start leaves
            // the path empty.
            push_nonempty_pieces(*text, variable.path);
        }
    }
    Value::InterpolatedString interpolated;
    interpolated.parts.push_back({std::move(variable)});
    value_stack_.emplace_back(std::move(interpolated), line, column);
    return {};
}

Result<void> Parser::parse_host_block(Sink& sink) {
    HostBlock host;
    host.line = current().line;
    host.column = current().column;
    auto hosts = parse_host_items();
    if (!hosts) {
        return std::unexpected(std::move(hosts.error()));
    }
    host.hosts = std::move(*hosts);
    // If the host items stop at something other than '{', parse_block reports it as the missing
    // brace.
    auto block = parse_block();
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    host.block = std::move(*block);
    host.trailing_comment = take_trailing_comment();
    add(sink, std::move(host));
    return {};
}

Result<void> Parser::parse_snippet_block(Sink& sink) {
    SnippetBlock snippet;
    snippet.line = current().line;
    snippet.column = current().column;
    // Passes the keyword, so the name is the next token. The statement keeps the keyword's
    // position.
    skip();
    auto name = expect_identifier();
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    snippet.name = std::move(*name);
    auto block = parse_block();
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    snippet.block = std::move(*block);
    snippet.trailing_comment = take_trailing_comment();
    add(sink, std::move(snippet));
    return {};
}

Result<void> Parser::parse_match_block(Sink& sink) {
    MatchBlock match;
    match.line = current().line;
    match.column = current().column;
    skip();
    auto name = expect_identifier();
    if (!name) {
        return std::unexpected(std::move(name.error()));
    }
    match.name = std::move(*name);
    // No brace is read in this method, so both are left to parse_conditions, and no nesting level
    // is counted here.
    auto conditions = parse_conditions();
    if (!conditions) {
        return std::unexpected(std::move(conditions.error()));
    }
    match.conditions = std::move(*conditions);
    match.trailing_comment = take_trailing_comment();
    add(sink, std::move(match));
    return {};
}

}  // namespace detail

std::expected<ConfigDocument, ParseError> parse_document(
    std::vector<Token> tokens, const std::vector<std::size_t>& blank_lines) {
    // The parser relies on a final end token; a hand-made list may lack it.
    if (tokens.empty() || tokens.back().kind != TokenKind::Eof) {
        // The added token takes the last known position, so an error about an unexpected end has a
        // place to point at.
        Token eof;
        if (!tokens.empty()) {
            eof.line = tokens.back().line;
            eof.column = tokens.back().column;
        } else {
            eof.line = 1;
            eof.column = 1;
        }
        tokens.push_back(std::move(eof));
    }
    // The stream works on the by-value parameter, so moving text out of the tokens does not touch
    // a list the caller passed as a copy.
    detail::TokenStream stream(tokens, blank_lines);
    detail::Parser parser(stream);
    return parser.parse_document();
}

std::expected<ConfigDocument, ParseError> parse_text(std::string_view text, TokenObserver* observer,
                                                     DocumentObserver* document_observer,
                                                     TextPlace place) {
    Lexer lexer(text, place.first_line);
    detail::TokenStream stream(lexer, observer);
    detail::Parser parser(stream, document_observer);
    auto document = parser.parse_document(place.continues_document);
    // A lexical error replaces the parser's result, whether that was a document or an error. The
    // document observer may have been called before this is known.
    if (auto lexical = stream.drain()) {
        return std::unexpected(std::move(*lexical));
    }
    return document;
}

}  // namespace kestalconf
