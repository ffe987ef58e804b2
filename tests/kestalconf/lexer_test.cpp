/*
 * Runs the lexer over short texts and compares the tokens, positions, blank-line counts and errors
 * it gives back. The token expectations live in a table: lex() calls tokenize and folds the
 * result, or its error, into one line of text, and the parametrised test compares that line with
 * the expected one. The remaining tests look at the result or at a Lexer object directly, where a
 * rendered line would hide the point, such as repeated calls at the end of the text or an empty
 * text against an absent one.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestalconf/lexer.hpp"

namespace kestalconf {
namespace {

// Line feeds, carriage returns and tabs inside a token's text come out as two visible characters,
// so a rendering stays on one line. Backslashes are copied unchanged, which means that a line feed
// and a backslash followed by n render alike.
std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Renders every token as [_]Kind(text)@line:column ("_" when whitespace preceded it), then the
// blank-line list after a bar.
std::string lex(std::string_view text) {
    auto result = tokenize(text);
    if (!result) {
        return "error: " + parse_error_display(result.error());
    }
    std::string out;
    for (const Token& token : result->tokens) {
        out += token.preceded_by_whitespace ? "_" : "";
        out += token_kind_name(token.kind);
        // Tokens such as LBrace carry no text and get no parentheses, while a present but empty
        // text would show as "()".
        if (token.text) {
            out += "(" + escaped(*token.text) + ")";
        }
        out += "@" + std::to_string(token.line) + ":" + std::to_string(token.column) + " ";
    }
    out += "|";
    // There is one count per token, EOF included: "a\n\n\nb" gives "0 2 0" because two blank lines
    // stand before b.
    for (const std::size_t blank : result->blank_lines) {
        out += " " + std::to_string(blank);
    }
    return out;
}

// The views point at string literals, which live as long as the program, so copies of a case stay
// valid.
struct LexCase {
    std::string_view name;
    std::string_view input;
    std::string_view expected;
};

class LexerCases : public testing::TestWithParam<LexCase> {};

TEST_P(LexerCases, Tokens) {
    EXPECT_EQ(lex(GetParam().input), GetParam().expected);
}

// An Identifier opens value position, where later words become StringBare until the line break. So
// "x in y match" yields neither OpIn nor Match, while the same words at the start of a line do.
// Numbers are cut at the full stop: "1.5" gives Number(1) at column 3 and StringBare(.5) at column
// 4 without whitespace between them, and putting the float together is left to the parser.
// Characters that are dropped, such as a comma, leave no token but still count as columns.
const LexCase lex_cases[] = {
    {"Empty", "", "EOF@1:1 | 0"},
    {"BlankLines", "a\n\n\nb", "Identifier(a)@1:1 _Identifier(b)@4:1 EOF@4:2 | 0 2 0"},
    {"ValueAfterName", "root /var/www",
     "Identifier(root)@1:1 _StringBare(/var/www)@1:6 EOF@1:14 | 0 0 0"},
    {"KeywordsInValuePosition", "x in y match",
     "Identifier(x)@1:1 _StringBare(in)@1:3 _StringBare(y)@1:6 _StringBare(match)@1:8 EOF@1:13 "
     "| 0 0 0 0 0"},
    {"KeywordsAtLineStart", "in\nmatch snippet\ntrue",
     "OpIn(in)@1:1 _Match(match)@2:1 _Snippet(snippet)@2:7 _Boolean(true)@3:1 EOF@3:5 | 0 0 0 0 0"},
    {"LineBreakEndsValuePosition", "a b\nc",
     "Identifier(a)@1:1 _StringBare(b)@1:3 _Identifier(c)@2:1 EOF@2:2 | 0 0 0 0"},
    {"Numbers", "a 1.5 -5 +5 5.",
     "Identifier(a)@1:1 _Number(1)@1:3 StringBare(.5)@1:4 _Number(-5)@1:7 _Number(5)@1:10 "
     "_Number(5)@1:13 StringBare(.)@1:14 EOF@1:15 | 0 0 0 0 0 0 0 0"},
    {"SignsWithoutDigits", "a - +x",
     "Identifier(a)@1:1 _StringBare(-)@1:3 _StringBare(+x)@1:5 EOF@1:7 | 0 0 0 0"},
    {"StarOutsideValuePosition", "*.a.b {",
     "StringBare(*)@1:1 StringBare(.a.b)@1:2 _LBrace@1:7 EOF@1:8 | 0 0 0 0"},
    {"StarInValuePosition", "root *.html",
     "Identifier(root)@1:1 _StringBare(*.html)@1:6 EOF@1:12 | 0 0 0"},
    {"CommaDropped", "a.b, c.d",
     "Identifier(a)@1:1 StringBare(.b)@1:2 _StringBare(c.d)@1:6 EOF@1:9 | 0 0 0 0"},
    {"BracketedAddress", "[::1]:8080",
     "LBracket@1:1 StringBare(::1)@1:2 RBracket@1:5 Number(8080)@1:7 EOF@1:11 | 0 0 0 0 0"},
    {"Interpolation", "{{request.uri}}",
     "InterpStart@1:1 Identifier(request)@1:3 StringBare(.uri)@1:10 InterpEnd@1:14 EOF@1:16 "
     "| 0 0 0 0 0"},
    {"Punctuation", "x == y != z ~ w !~ v;[]",
     "Identifier(x)@1:1 _OpEq@1:3 _StringBare(y)@1:6 _OpNeq@1:8 _StringBare(z)@1:11 "
     "_OpRegex@1:13 _StringBare(w)@1:15 _OpNotRegex@1:17 _StringBare(v)@1:20 Semicolon@1:21 "
     "LBracket@1:22 RBracket@1:23 EOF@1:24 | 0 0 0 0 0 0 0 0 0 0 0 0 0"},
    {"LoneOperatorCharacters", "=a b =c !d",
     "Identifier(a)@1:2 _StringBare(b)@1:4 _StringBare(=c)@1:6 _StringBare(!d)@1:9 EOF@1:11 "
     "| 0 0 0 0 0"},
    {"TrailingComment", "{ # note", "LBrace@1:1 _TrailingComment(# note)@1:3 EOF@1:9 | 0 0 0"},
    {"CommentOnOwnLine", "{\n# note\n\n# more",
     "LBrace@1:1 _Comment(# note)@2:1 _Comment(# more)@4:1 EOF@4:7 | 0 0 1 0"},
    {"CommentKeepsPreviousToken", "a # x\nb",
     "Identifier(a)@1:1 _TrailingComment(# x)@1:3 _Identifier(b)@2:1 EOF@2:2 | 0 0 0 0"},
    {"UnterminatedQuote", "a \"rest\nof it",
     "Identifier(a)@1:1 _StringQuoted(rest\\nof it)@1:3 EOF@2:6 | 0 0 0"},
    {"Escapes", R"(a "q\"b\\s\nn\rr\tt")",
     "Identifier(a)@1:1 _StringQuoted(q\"b\\s\\nn\\rr\\tt)@1:3 EOF@1:21 | 0 0 0"},
    {"RawString", R"(a r"x\n{{y}}" r)",
     "Identifier(a)@1:1 _StringRaw(x\\n{{y}})@1:3 _StringBare(r)@1:15 EOF@1:16 | 0 0 0 0"},
    {"UnterminatedRawString", "r\"abc", "StringRaw(abc)@1:1 EOF@1:6 | 0 0"},
    {"LineContinuation", "root \\\n  /var/www",
     "Identifier(root)@1:1 _StringBare(/var/www)@2:3 EOF@2:11 | 0 0 0"},
    {"LineContinuationWithComment", "root \\  # why\n  /var/www",
     "Identifier(root)@1:1 _StringBare(/var/www)@2:3 EOF@2:11 | 0 0 0"},
    {"BackslashStartsValue", "path \\d+",
     "Identifier(path)@1:1 _StringBare(\\d+)@1:6 EOF@1:9 | 0 0 0"},
    {"BackslashAtEndOfText", "path \\", "Identifier(path)@1:1 _StringBare(\\)@1:6 EOF@1:7 | 0 0 0"},
    {"BackslashDroppedAtLineStart", "\\x", "Identifier(x)@1:2 EOF@1:3 | 0 0"},
    {"BooleanAfterValue", "a true false x",
     "Identifier(a)@1:1 _Boolean(true)@1:3 _Boolean(false)@1:8 _StringBare(x)@1:14 EOF@1:15 "
     "| 0 0 0 0 0"},
    {"DroppedCharacterResumesLine", "a b\n,c",
     "Identifier(a)@1:1 _StringBare(b)@1:3 StringBare(c)@2:2 EOF@2:3 | 0 0 0 0"},
    {"ColumnsCountCharacters", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac",
     "Identifier(\xc3\xa9t\xc3\xa9)@1:1 _StringBare(\xe2\x82\xac)@1:5 EOF@1:6 | 0 0 0"},
    {"IdentifierCharacters",
     "a-b_c\xc2\xb2"
     "d.e",
     "Identifier(a-b_c\xc2\xb2"
     "d)@1:1 StringBare(.e)@1:8 EOF@1:10 | 0 0 0"},
    {"UnicodeWhitespace",
     "a\xc2\xa0"
     "b\xe3\x80\x80"
     "c",
     "Identifier(a)@1:1 _StringBare(b)@1:3 _StringBare(c)@1:5 EOF@1:6 | 0 0 0 0"},
    {"NonLetterDropped", "$a\n%", "Identifier(a)@1:2 EOF@2:2 | 0 0"},
    // CR LF is one line break: counts, value position and comments read as with LF.
    {"CrLfBlankLines", "a\r\n\r\n\r\nb", "Identifier(a)@1:1 _Identifier(b)@4:1 EOF@4:2 | 0 2 0"},
    {"CrLfEndsValuePosition", "a b\r\nc\r\n",
     "Identifier(a)@1:1 _StringBare(b)@1:3 _Identifier(c)@2:1 _EOF@3:1 | 0 0 0 0"},
    {"CrLfCommentText", "a # x\r\n# y\r\n",
     "Identifier(a)@1:1 _TrailingComment(# x)@1:3 _Comment(# y)@2:1 _EOF@3:1 | 0 0 0 0"},
    {"CrLfContinuation", "root \\\r\n  /x # c\r\n",
     "Identifier(root)@1:1 _StringBare(/x)@2:3 _TrailingComment(# c)@2:6 _EOF@3:1 | 0 0 0 0"},
    // A lone CR is whitespace but no line break.
    {"LoneCr", "a\rb\r\r\nc",
     "Identifier(a)@1:1 _StringBare(b)@1:3 _Identifier(c)@2:1 EOF@2:2 | 0 0 0 0"},
    {"LoneCrInComment", "# a\rb\n", "Comment(# a\\rb)@1:1 _EOF@2:1 | 0 0"},
};

// The generator turns the name of a case into the test name. Google Test wants such names unique
// within the suite and made of letters, digits and underscores, so a new entry needs a fresh name
// without spaces.
INSTANTIATE_TEST_SUITE_P(Lexer, LexerCases, testing::ValuesIn(lex_cases),
                         [](const testing::TestParamInfo<LexCase>& item) {
                             return std::string(item.param.name);
                         });

struct LexErrorCase {
    std::string_view input;
    std::string_view message;
    std::size_t line;
    std::size_t column;
};

TEST(Lexer, EscapeErrorsAtTheBackslash) {
    // Positions point at the backslash, not at the opening quote or the bad character: in the
    // first text a, space, quote and x fill columns 1 to 4, so the error sits at column 5. The
    // second text shows that a two-byte character is reported whole. A backslash as the last
    // character is an error, although a quote left open is not.
    const LexErrorCase cases[] = {
        {"a \"x\\qy\"", "Invalid escape sequence \\q", 1, 5},
        {"a\n  \"\\\xc3\xa9\"", "Invalid escape sequence \\\xc3\xa9", 2, 4},
        {"a \"xy\\", "Invalid escape sequence at end of file", 1, 6},
    };
    for (const auto& c : cases) {
        auto result = tokenize(c.input);
        // Calling error() on a result that holds a value is not allowed, so this check must end
        // the test before the comparisons below.
        ASSERT_FALSE(result.has_value()) << c.input;
        EXPECT_EQ(result.error().message, c.message);
        EXPECT_EQ(result.error().line, c.line) << c.input;
        EXPECT_EQ(result.error().column, c.column) << c.input;
    }
}

TEST(Lexer, KeepsReturningEofAndCountsEveryToken) {
    Lexer lexer("a");
    EXPECT_EQ(lexer.last_kind(), std::nullopt);
    ASSERT_EQ(lexer.next_token()->kind, TokenKind::Identifier);
    // Calls past the end are allowed and repeat Eof at the same column, so a caller need not
    // remember that it has reached the end.
    for (int i = 0; i < 3; ++i) {
        auto token = lexer.next_token();
        ASSERT_TRUE(token.has_value());
        EXPECT_EQ(token->kind, TokenKind::Eof);
        EXPECT_EQ(token->column, 2U);
    }
    // One Identifier and three Eof tokens make four entries, because a count is appended for
    // repeated end tokens too.
    EXPECT_EQ(lexer.blank_lines.size(), 4U);
}

TEST(Lexer, ReadDigitsStopsAtTheFirstNonDigit) {
    Lexer lexer("123ab");
    // read_digits consumes what it returns. The second call finds the cursor on a and returns
    // nothing without moving, and the next token then starts at column 4.
    EXPECT_EQ(lexer.read_digits(), "123");
    EXPECT_EQ(lexer.read_digits(), "");
    auto token = lexer.next_token();
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->text, "ab");
    EXPECT_EQ(token->column, 4U);
}

// The fields after a token's text share its storage's padding: changing the text must leave
// them alone, and an empty text is still a text.
TEST(Lexer, TokenTextKeepsTheFieldsBesideIt) {
    // The text goes from 5 characters to 100 and then to 1, so it both grows and shrinks before
    // the other fields are compared.
    Token token{std::string("short"), 7, 9, true, TokenKind::StringBare};
    token.text = std::string(100, 'x');
    token.text.emplace(std::string_view("y"));
    // The copy is taken before its text is cleared; the original must still read "y" afterwards.
    Token copy = token;
    copy.text = std::nullopt;
    for (const Token* t : {&token, &copy}) {
        EXPECT_EQ(t->line, 7U);
        EXPECT_EQ(t->column, 9U);
        EXPECT_TRUE(t->preceded_by_whitespace);
        EXPECT_EQ(t->kind, TokenKind::StringBare);
    }
    EXPECT_EQ(token.text, "y");
    EXPECT_FALSE(copy.text.has_value());
    EXPECT_EQ(copy.text, std::nullopt);

    // An empty quoted value is a token whose text has length zero, whereas the end token has no
    // text at all. Mixing the two up would make the value look missing.
    auto tokens = tokenize("a \"\"");
    ASSERT_TRUE(tokens.has_value());
    ASSERT_EQ(tokens->tokens.size(), 3U);
    EXPECT_TRUE(tokens->tokens[1].text.has_value());
    EXPECT_EQ(tokens->tokens[1].text, "");
    EXPECT_FALSE(tokens->tokens[2].text.has_value());
    // Conversion to std::optional must keep that difference: the result holds an empty string and
    // is not nullopt.
    const std::optional<std::string> as_optional = tokens->tokens[1].text;
    EXPECT_EQ(as_optional, std::optional<std::string>(""));
}

TEST(Lexer, KindNames) {
    EXPECT_EQ(token_kind_name(TokenKind::Identifier), "Identifier");
    EXPECT_EQ(token_kind_name(TokenKind::TrailingComment), "TrailingComment");
    EXPECT_EQ(token_kind_name(TokenKind::Eof), "EOF");
    // The numeric value of Eof is pinned, so adding or moving kinds in a way that shifts it fails
    // here.
    EXPECT_EQ(static_cast<int>(TokenKind::Eof), 22);
    EXPECT_EQ(parse_error_display(ParseError{"Invalid number", 3, 7}),
              "Parse error at line 3, column 7: Invalid number");
}

}  // namespace
}  // namespace kestalconf
