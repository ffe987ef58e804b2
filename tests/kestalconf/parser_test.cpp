/*
 * Checks the tree, the errors and the node positions that come from parsing configuration text.
 * There are two routes to a tree: tokenize followed by parse_document, wrapped here as parse(),
 * and parse_text, which lexes while it parses. The tables send their inputs through both and
 * require the same outcome, rendered by shown() as a dump or an error line. Later tests cover what
 * a dump does not show or a short input cannot reach: line and column of nodes, exact floats, the
 * nesting limit, very long texts, the token observer and token lists built by hand.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kestalconf/parser.hpp"
#include "support/tree_dump.hpp"

namespace kestalconf {
namespace {

// The two-step route: the whole text is lexed before parsing starts, so a lexical error anywhere
// in it is returned ahead of a syntax error.
std::expected<ConfigDocument, ParseError> parse(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) {
        return std::unexpected(tokens.error());
    }
    // The token vector is given away, but blank_lines is a separate member and stays intact, so it
    // can still be passed in the same call. It holds one count per token and must match the tokens
    // it travels with.
    return parse_document(std::move(tokens->tokens), tokens->blank_lines);
}

// Success and failure both become a string, so one comparison covers two trees, two errors or a
// mix of them.
std::string shown(const std::expected<ConfigDocument, ParseError>& document) {
    if (!document) {
        return "error: " + parse_error_display(document.error());
    }
    return test::dump(*document);
}

// Parsing while lexing must read exactly what the two steps read, so every case checks both.
std::string parsed(std::string_view text) {
    const std::string whole = shown(parse(text));
    // A mismatch is recorded without stopping, since the function still has to return a value; the
    // fatal ASSERT macros work only in functions returning void.
    EXPECT_EQ(shown(parse_text(text)), whole) << "parse_text of: " << text;
    return whole;
}

// The expected text is normally a dump, but it may also be an "error: ..." line, as in
// BracketJoinStopsAtEnd.
struct ParseCase {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
};

class ParserCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParserCases, Tree) {
    EXPECT_EQ(parsed(GetParam().input), GetParam().expected);
}

// In the dumps i:, f: and b: mark integers, floats and booleans, and strings stand in quotes. The
// number in blank2=2 is a statement's index in its block, the value is the count of blank lines
// before it; trail0 uses the same index for trailing comments. A word sequence that reaches a
// brace is a host header, even over several lines, unless a quoted value ends it first. With
// several words the last one is the address and the word before it the prefix, which is why "x tcp
// a.b" drops x and "a:80, b:81" yields a|domain(b):81.
const ParseCase parse_cases[] = {
    {"Empty", "", ""},
    {"OnlyComments", "# a\n\n# b\n", "(# a) (# b)"},
    {"DirectiveWithoutValues", "foo", "(dir foo)"},
    {"SemicolonsSeparateDirectives", "a;b;c 1;d", "(dir a) (dir b) (dir c i:1) (dir d)"},
    {"EmptyBlock", "a {\n  b {}\n}", "(host domain(a) {(dir b {})})"},
    {"BlankLinesInBlock", "x {\n a\n b\n\n\n c\n}",
     "(host domain(x) {(dir a) (dir b) (dir c) blank2=2})"},
    {"BlankLinesAtTopLevel", "a {\n}\n\nb {\n}\n",
     "(host domain(a) {}) (host domain(b) {}) blank1=1"},
    {"CommentsInBlock", "a {\n # only\n}\nb {\n c\n # last\n}",
     "(host domain(a) {(# only)}) (host domain(b) {(dir c) (# last)})"},
    {"CommentTakesTheBlankLines", "x {\n a\n\n\n # c\n b\n}",
     "(host domain(x) {(dir a) (# c) (dir b) blank1=2})"},
    {"LeadingCommentsGetNoBlankLines", "\n\n# c\nb", "(# c) (dir b)"},
    {"SemicolonLendsItsBlankLines", "x {\n a\n\n ; b\n}",
     "(host domain(x) {(dir a) (dir b) blank1=1})"},
    {"GlobalBlockLosesTrailingComment", "{\n a\n} # gone", "(global {(dir a)})"},
    {"DirectiveKeepsTrailingComment", "x {\n a 1 # t\n b {\n } # u\n}",
     "(host domain(x) {(dir a i:1 # t) (dir b {} # u) trail0=# t trail1=# u})"},
    {"HostTrailingComment", "x {\n} # t", "(host domain(x) {} # t) trail0=# t"},
    {"WordBeforeBraceIsHost", "a.b {\n}\ntls {\n}", "(host domain(a.b) {}) (host domain(tls) {})"},
    {"SameLineInBlockIsDirective", "x {\n a.b {\n }\n}", "(host domain(x) {(dir a \".b\" {})})"},
    {"HeaderSpansLines", "root /srv\na.b {\n}", "(host root|domain(/srv) domain(a.b) {})"},
    {"QuotedValueEndsHeader", "root \"/srv\"\na.b {\n}",
     "(dir root \"/srv\") (host domain(a.b) {})"},
    {"NumbersAndDottedText", "x {\n a 10.0.0.1 1.2.3 1.5 -0.5 10 .x\n}",
     "(host domain(x) {(dir a \"10.0.0.1\" \"1.2.3\" f:1.5 f:-0.5 \"10\" \".x\")})"},
    {"IntegerLimits", "x {\n a -9223372036854775807 +7 1.000000000000000000001\n}",
     "(host domain(x) {(dir a i:-9223372036854775807 i:7 f:1)})"},
    {"Booleans", "x {\n a true false \"true\"\n}",
     "(host domain(x) {(dir a b:true b:false \"true\")})"},
    {"QuotedInterpolation", "x {\n a \"{{a.b}}/x\" \"p{{ c }}\" \"{{a..}}\"\n}",
     "(host domain(x) {(dir a interp[var(a.b) lit\"/x\"] interp[lit\"p\" var(c)] "
     "interp[var(a..)])})"},
    {"RawStringIsNeverInterpolated", "x {\n a r\"{{a}}\"\n}",
     "(host domain(x) {(dir a \"{{a}}\")})"},
    {"UnquotedInterpolation", "x {\n a {{request.uri}} {{ a.b.c }}\n}",
     "(host domain(x) {(dir a interp[var(request.uri)] interp[var(a.b.c)])})"},
    // After the brackets, numbers and bare strings are glued on even across whitespace.
    {"BracketJoin", "x {\n a [a, b] [::1]:8080 y\n b x[1]2 r\"q\" [z]\n}",
     "(host domain(x) {(dir a \"[ab]\" \"[::1]:8080y\") (dir b \"x[1]:2\" \"q[z]\")})"},
    {"BracketJoinStopsAtEnd", "x {\n a [b",
     "error: Parse error at line 2, column 6: Unexpected end "
     "of file, expected '}'"},
    {"Snippet", "snippet common {\n a b\n} # s", "(snippet common {(dir a \"b\")} # s) trail0=# s"},
    {"NestedStatementsInBlocks", "x {\n { a }\n snippet s { }\n match m { }\n}",
     "(host domain(x) {(global {(dir a)}) (snippet s {}) (match m)})"},
    {"Match",
     "x {\n match api {\n  request.uri ~ \"^/api\"\n  request.method in GET\n  a == 1.5; b != -2\n"
     "  # dropped\n  c !~ r\"x\"\n } # m\n}",
     "(host domain(x) {(match api [var(request.uri) ~ \"^/api\"] [var(request.method) in \"GET\"] "
     "[var(a) == f:1.5] [var(b) != i:-2] [var(c) !~ \"x\"] # m) trail0=# m})"},
    {"MatchKeywordIn", "x {\n match m {\n  \"a\"\n  in b\n }\n}",
     "(host domain(x) {(match m [\"a\" in \"b\"])})"},
    {"MatchOperandAfterOperatorIsText", "x {\n match m { a == b.c }\n}",
     "(host domain(x) {(match m [var(a) == \"b.c\"])})"},
    // Host items.
    {"HostWithPort", "a.b:8080 {}", "(host domain(a.b):8080 {})"},
    {"HostWordWithPort", "localhost:3000 {}", "(host domain(localhost):3000 {})"},
    {"WildcardWithPort", "*:8080 {}", "(host *:8080 {})"},
    {"Ipv4", "127.0.0.1 {}", "(host ip4(127.0.0.1) {})"},
    {"FourWordsNotAllDigits", "1.2.3.x {}", "(host domain(1.2.3.x) {})"},
    {"ThreeNumbers", "1.2.3 {}", "(host domain(1.2.3) {})"},
    {"Ipv6WithPort", "[::1]:8080 {}", "(host ip6(0:0:0:0:0:0:0:1):8080 {})"},
    {"Ipv6", "[2001:db8::1] {}", "(host ip6(2001:db8:0:0:0:0:0:1) {})"},
    {"Ipv6WithIpv4Tail", "[::ffff:1.2.3.4] {}", "(host ip6(0:0:0:0:0:ffff:102:304) {})"},
    {"ColonAtLineStartDropped", ":8080 {}", "(host domain(8080) {})"},
    {"WildcardLabels", "*.a.b {}", "(host domain(*.a.b) {})"},
    {"Prefix", "tcp a.b {}", "(host tcp|domain(a.b) {})"},
    {"SecondPrefixWins", "x tcp a.b {}", "(host tcp|domain(a.b) {})"},
    {"WildcardPrefix", "* a.b {}", "(host *|domain(a.b) {})"},
    {"PrefixBeforeBrackets", "tcp [::1]:80 {}", "(host tcp|ip6(0:0:0:0:0:0:0:1):80 {})"},
    {"CommaJoinsIntoPrefix", "a:80, b:81 {}", "(host a|domain(b):81 {})"},
    {"TwoItems", "a.b, c.d.e {}", "(host domain(a.b) domain(c.d.e) {})"},
};

// As with the lexer cases, the name becomes part of the test name and must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Parser, ParserCases, testing::ValuesIn(parse_cases),
                         [](const testing::TestParamInfo<ParseCase>& item) {
                             return std::string(item.param.name);
                         });

// These cases have no name field; line and column are those of the reported error, counted from 1.
struct ErrorCase {
    std::string_view input;
    std::string_view message;
    std::size_t line;
    std::size_t column;
};

class ParserErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(ParserErrors, MessageAndPosition) {
    const auto& c = GetParam();
    auto document = parse(c.input);
    // The streamed dump is evaluated only when the check fails, that is when a document exists, so
    // the dereference is valid there.
    ASSERT_FALSE(document.has_value()) << test::dump(*document);
    // Comparing the rendered errors covers message, line and column of the streaming route in one
    // step.
    EXPECT_EQ(shown(parse_text(c.input)), shown(document));
    EXPECT_EQ(document.error().message, c.message);
    EXPECT_EQ(document.error().line, c.line);
    EXPECT_EQ(document.error().column, c.column);
}

// The text starts with a comma because it is appended to a token kind's name in the messages
// below.
constexpr std::string_view unexpected_tail =
    ", expected 'match', 'identifier', '[', '@', 'number' or '*'";

// The strings must be defined above error_cases: variables in one source file are initialised in
// order, and the table keeps views into them. They must also stay alive while the tests run, as
// they do at namespace scope.
const std::string unexpected_trailing =
    "Unexpected token TrailingComment" + std::string(unexpected_tail);
const std::string unexpected_number = "Unexpected token Number" + std::string(unexpected_tail);
const std::string unexpected_quoted =
    "Unexpected token StringQuoted" + std::string(unexpected_tail);
const std::string unexpected_rbrace = "Unexpected token RBrace" + std::string(unexpected_tail);

const ErrorCase error_cases[] = {
    {"a ; # c", unexpected_trailing, 1, 5},
    {"a { # c\n}", unexpected_trailing, 1, 5},
    {"x {\n a { # c\n }\n}", unexpected_trailing, 2, 6},
    {"snippet s { # c\n}", unexpected_trailing, 1, 13},
    {"{ # c\n}", unexpected_trailing, 1, 3},
    {"\"x\" {}", unexpected_quoted, 1, 1},
    {"5 a", unexpected_number, 1, 1},
    {"x {\n 5\n}", unexpected_number, 2, 2},
    {"}", unexpected_rbrace, 1, 1},
    {"x {\n a", "Unexpected end of file, expected '}'", 2, 3},
    {"snippet {", "Expected identifier, got LBrace", 1, 9},
    {"snippet s x", "Expected LBrace, got StringBare", 1, 11},
    {"x {\n a 10s\n}", "Values must be separated by whitespace", 2, 6},
    {"x {\n a \"b\"\"c\"\n}", "Values must be separated by whitespace", 2, 7},
    {"x {\n a 1[2]\n}",
     "Invalid bare string: a number cannot be directly followed by '[' without whitespace", 2, 4},
    {"x {\n a 5.\n}", "Invalid number", 2, 5},
    {"x {\n a -9223372036854775808\n}", "Invalid number", 2, 4},
    {"x {\n a 1.99999999999999999999\n}", "Invalid number", 2, 5},
    {"x {\n a \"{{a\"\n}", "Expected { ... } pair, got {{a", 2, 4},
    {"x {\n a \"b}} {{c }\"\n}", "Expected { ... } pair, got {{c }", 2, 4},
    {"x {\n a {{ \"q\" }}\n}", "Invalid interpolation", 2, 7},
    {"x {\n a {{ b", "Invalid interpolation", 2, 8},
    {"x {\n match m a\n}", "Expected LBrace, got StringBare", 2, 10},
    {"x {\n match \"m\" {}\n}", "Expected identifier, got StringQuoted", 2, 8},
    {"x {\n match m {\n  a b\n }\n}", "Invalid operator", 3, 5},
    {"x {\n match m {\n  a == b # c\n }\n}", "Invalid operand", 3, 10},
    {"x {\n match m { # c\n }\n}", "Invalid operand", 2, 12},
    {"x {\n match m {\n  == b\n }\n}", "Invalid operand", 3, 3},
    {"x {\n match m {\n  a ==", "Invalid operand", 3, 7},
    {"x {\n match m {\n  a == 1.x\n }\n}", "Invalid operator", 4, 2},
    {"1.2.3.256 {}", "Invalid IPv4 address", 1, 11},
    {"[::g] {}", "Invalid IPv6 address", 1, 7},
    {"[1:2:3:4:5:6:7:8:9] {}", "Invalid IPv6 address", 1, 21},
    {"a:99999 {}", "Invalid port number", 1, 2},
    {"a:8x {}", "Invalid port number", 1, 2},
    {"[::1]99999 {}", "Invalid port number", 1, 6},
    {"a b [::1] {}", "Invalid host label", 1, 5},
    {"[a;] {}", "Invalid host label", 1, 3},
    {"a ; b {}", "Expected LBrace, got Semicolon", 1, 3},
    // The header scan reads past semicolons and line breaks.
    {"x;\ny {}", "Expected LBrace, got Semicolon", 1, 2},
};

// Without a name generator the tests are numbered by their place in the table, so inserting a case
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Parser, ParserErrors, testing::ValuesIn(error_cases));

TEST(Parser, PositionsOfNodes) {
    auto document =
        parse("# c\nex.com:80 {\n  root \\\n    r\"x\" [a]\n  match m {\n    v == 1\n  }\n}");
    ASSERT_TRUE(document.has_value()) << parse_error_display(document.error());
    const auto& comment = std::get<Comment>(document->statements[0]);
    EXPECT_EQ(std::pair(comment.line, comment.column), std::pair(1UL, 1UL));
    const auto& host = std::get<HostBlock>(document->statements[1]);
    EXPECT_EQ(std::pair(host.line, host.column), std::pair(2UL, 1UL));
    EXPECT_EQ(std::pair(host.hosts[0].line, host.hosts[0].column), std::pair(2UL, 1UL));
    // The block is placed at its opening brace: "ex.com:80" fills columns 1 to 9, so the brace is
    // at column 11, while the host block itself starts at its first host.
    EXPECT_EQ(std::pair(host.block->line, host.block->column), std::pair(2UL, 11UL));
    const auto& root = std::get<Directive>(host.block->statements[0]);
    EXPECT_EQ(std::pair(root.line, root.column), std::pair(3UL, 3UL));
    ASSERT_EQ(root.values.size(), 1U);
    EXPECT_EQ(std::pair(root.values[0].line, root.values[0].column), std::pair(4UL, 5UL));
    EXPECT_EQ(test::dump(root.values[0]), "\"x[a]\"");
    const auto& match = std::get<MatchBlock>(host.block->statements[1]);
    EXPECT_EQ(std::pair(match.line, match.column), std::pair(5UL, 3UL));
    const auto& condition = match.conditions[0];
    EXPECT_EQ(std::pair(condition.line, condition.column), std::pair(6UL, 5UL));
    // With four spaces of indentation v is at column 5, the operator at column 7 and the right
    // operand at column 10.
    EXPECT_EQ(std::pair(condition.right.line, condition.right.column), std::pair(6UL, 10UL));
}

TEST(Parser, FloatsAreComputedFromTheirParts) {
    auto document = parse("x {\n a 1.05 -3.25\n}");
    ASSERT_TRUE(document.has_value());
    const auto& host = std::get<HostBlock>(document->statements[0]);
    const auto& values = std::get<Directive>(host.block->statements[0]).values;
    // EXPECT_EQ compares doubles exactly, so the expectation repeats the reader's calculation: the
    // digits 05 become 5 over 100, then the integer part is added. Another order of rounding might
    // differ in the last bit. For -3.25 the fraction 25/100 is exactly 0.25, so a plain literal
    // will do.
    EXPECT_EQ(std::get<Value::Float>(values[0].kind).value, 5.0 / 100.0 + 1.0);
    EXPECT_EQ(std::get<Value::Float>(values[1].kind).value, -3.25);
}

TEST(Parser, CrLfTextParsesLikeLfText) {
    const std::string lf = "a.b {\n  root \\\n    /x  # r\n\n\n  c 1 # t\n}\n";
    std::string crlf;
    for (const char c : lf) {
        // Each line feed becomes CR LF, including the one after the backslash and the two that
        // form the blank lines.
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    EXPECT_EQ(parsed(crlf), parsed(lf));
    // Equality of the two forms would also hold if both were wrong in the same way, so the tree is
    // spelled out once. Two blank lines stand before c, statement 1, hence blank1=2.
    EXPECT_EQ(parsed(lf),
              "(host domain(a.b) {(dir root \"/x\" # r) (dir c i:1 # t) blank1=2 trail0=# r "
              "trail1=# t})");
}

// Depth 2 gives "a b {b {} } ". The first brace closes the host header "a b", and the later ones
// open blocks of directives named b, so the number of braces equals the number of open blocks.
std::string nested(std::size_t depth) {
    std::string text = "a ";
    for (std::size_t i = 0; i < depth; ++i) {
        text += "b {";
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += "} ";
    }
    return text;
}

TEST(Parser, NestingIsBounded) {
    // The host block's own brace is the first level.
    EXPECT_TRUE(parse(nested(max_nesting_depth)).has_value());
    // One level more than the limit fails at the brace that crosses it. Brace number n in this
    // text stands at column 2 + 3n: the first, in "a b {", is at column 5.
    auto too_deep = parse(nested(max_nesting_depth + 1));
    ASSERT_FALSE(too_deep.has_value());
    EXPECT_EQ(too_deep.error().message, "nesting too deep (more than 256 levels)");
    EXPECT_EQ(too_deep.error().column, 2 + 3 * (max_nesting_depth + 1));

    std::string braces;
    // Here the blocks are global ones and are left unclosed. Brace n is at column 2n - 1, so
    // number 257 is at column 513, which is 2 * 256 + 1. The error has to come at that brace, not
    // from the missing closing braces and not after descending through 100000 levels.
    for (int i = 0; i < 100000; ++i) {
        braces += "{ ";
    }
    auto braces_only = parse(braces);
    ASSERT_FALSE(braces_only.has_value());
    EXPECT_EQ(braces_only.error().column, 2 * max_nesting_depth + 1);
    EXPECT_FALSE(parse(nested(100000)).has_value());
}

TEST(ParseText, LexicalErrorWinsOverAnEarlierSyntaxError) {
    // The brace fails the parser long before the lexer meets the bad escape.
    const std::string text = "}\n" + std::string(20000, '\n') + "a \"\\q\"\n";
    const auto streamed = parse_text(text);
    ASSERT_FALSE(streamed.has_value());
    EXPECT_EQ(shown(streamed), shown(parse(text)));
    EXPECT_EQ(streamed.error().line, 20002U);
}

TEST(ParseText, LongTextsReadAcrossReleasedTokens) {
    // Enough tokens to fill and release many chunks, in nested blocks and in a long run of
    // top-level statements that the host-header scan reads past.
    std::string text;
    for (int i = 0; i < 3000; ++i) {
        text +=
            "host" + std::to_string(i) + ".example:80 {\n  a 1 \"two\" [::1]:8 {\n    b x.y\n  }\n";
        text += "  match m { x == 1 }\n  # note\n\n  c {{v.w}} \"q{{z}}\" # t\n}\n";
    }
    // These statements have no quoted value, so the host-header scan does not stop at any of them;
    // it passes semicolons and line breaks while looking for a brace.
    for (int i = 0; i < 20000; ++i) {
        text += "d" + std::to_string(i) + " v;";
    }
    // The quoted value ends that scan, as in QuotedValueEndsHeader. With three tokens per
    // statement, some 60000 tokens lie between d0 and the point where it is known to be a
    // directive, and all of them must still be readable afterwards.
    text += "\nf 1 \"x\"\n";
    const auto whole = parse(text);
    ASSERT_TRUE(whole.has_value()) << shown(whole);
    EXPECT_EQ(shown(parse_text(text)), shown(whole));
    // A run of words that a brace far behind it makes one host header, brackets among them.
    std::string header;
    // One line in a thousand has a bracketed word, so 20 bracket pairs are spread through the
    // header. The lines belong together only because of the brace after h, which the scan meets
    // last.
    for (int i = 0; i < 20000; ++i) {
        header += i % 1000 == 0 ? "w [x] y\n" : "w v\n";
    }
    header += "h {\n}\n";
    const auto one_host_block = parse(header);
    ASSERT_TRUE(one_host_block.has_value()) << shown(one_host_block);
    EXPECT_EQ(shown(parse_text(header)), shown(one_host_block));
}

TEST(ParseText, ObserverSeesEveryToken) {
    struct Kinds final : TokenObserver {
        // Just the kind is copied, so the observer does not depend on how long the token it is
        // shown stays alive.
        void observe(const Token& token) override { kinds.push_back(token.kind); }
        std::vector<TokenKind> kinds;
    } observer;
    const std::string text = "# c\na \"x\" {\n  b 1 # t\n}\n";
    ASSERT_TRUE(parse_text(text, &observer).has_value());
    std::vector<TokenKind> expected;
    const auto tokens = tokenize(text);
    ASSERT_TRUE(tokens.has_value());
    // tokenize gives the reference order, with comments and the end token included. The observer
    // must report the same kinds once each, even though the parser looks ahead.
    for (const Token& token : tokens->tokens) {
        expected.push_back(token.kind);
    }
    EXPECT_EQ(observer.kinds, expected);
}

TEST(Parser, MissingTokenText) {
    std::vector<Token> tokens(2);
    // An Identifier without text is built by hand. The parser must answer with an error at the
    // token's position and not read the absent text.
    tokens[0] = Token{std::nullopt, 2, 3, false, TokenKind::Identifier};
    tokens[1] = Token{std::nullopt, 2, 4, false, TokenKind::Eof};
    auto document = parse_document(std::move(tokens), {0, 0});
    ASSERT_FALSE(document.has_value());
    EXPECT_EQ(parse_error_display(document.error()),
              "Parse error at line 2, column 3: Missing token text for Identifier");
}

TEST(Parser, TokenListWithoutEndToken) {
    std::vector<Token> tokens;
    tokens.push_back(Token{std::string("a"), 1, 1, false, TokenKind::Identifier});
    // The list has neither an end token nor blank-line counts. The parser has to treat the end of
    // the vector as the end of the file and a missing count as harmless, and still return the
    // directive.
    auto document = parse_document(std::move(tokens), {});
    ASSERT_TRUE(document.has_value());
    EXPECT_EQ(test::dump(*document), "(dir a)");
}

}  // namespace
}  // namespace kestalconf
