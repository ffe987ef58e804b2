/*
 * Feeds KDL text to the parser and checks the result by the canonical text that the test printer
 * makes of the tree, or by the exact error message. Successes and failures sit in tables of input
 * and expected text, so a new case is one more row. Properties that printing would hide, such as
 * value kinds, deep nesting and the copying of trees, are checked on the nodes themselves. The
 * last test takes the same path through files on disk, where errors of the system join those of
 * the parser.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kdl/kdl.hpp"
#include "kdl/kdl_text.hpp"
#include "kdl_printer.hpp"
#include "support/temp_dir.hpp"

namespace kestal {
namespace {

// A failure comes back as text with "error: " in front, so one table can hold accepted and
// rejected inputs, as the first two number rows do.
std::string parse_and_print(std::string_view text) {
    auto nodes = parse_kdl_document(text);
    if (!nodes) {
        return "error: " + nodes.error();
    }
    return test::print_kdl(*nodes);
}

// Both views point at string literals, which outlive every test. A view made from a plain literal
// ends at its first zero byte, so an input that holds one needs an explicit length.
struct Case {
    std::string_view input;
    std::string_view expected;
};

TEST(KdlParser, ReadsValuesStringsAndStructure) {
    // The expected side is the printer's form, not the input's: names and strings are quoted,
    // numbers are decimal and nodes end in a newline. For example 1_0.2_5e+0_1 loses its
    // underscores, becomes 10.25e+01 and prints as 102.5, while 1.23E+1000 is too large for a
    // double and prints as #inf.
    const Case cases[] = {
        // numbers
        {"n 0xFF 0o17 0b101 1_000 -5 +7 0x_ 12__", "error: Invalid number near \"0x_ 12__\""},
        {"n 0xFF 0o17 0b101 1_000_ -5 +7 -0b1", "\"n\" 255 15 5 1000 -5 7 -1\n"},
        {"n 170141183460469231731687303715884105727 -170141183460469231731687303715884105728",
         "\"n\" 170141183460469231731687303715884105727 "
         "-170141183460469231731687303715884105728\n"},
        {"n -0x8000_0000_0000_0000_0000_0000_0000_0000",
         "\"n\" -170141183460469231731687303715884105728\n"},
        {"n 1.5 -0.0 1e3 2.5E-3 1_0.2_5e+0_1 1.23E+1000",
         "\"n\" 1.5 -0.0 1000.0 0.0025 102.5 #inf\n"},
        {"n #inf #-inf #nan #true #false #null", "\"n\" #inf #-inf #nan #true #false #null\n"},
        // strings
        {R"(n "\n\r\t\\\"\b\f\s\u{48}\u{1F600}")",
         "\"n\" \"\\n\\u{d}\\u{9}\\\\\\\"\\u{8}\\u{c} H😀\"\n"},
        {"n \"a\\  \n\t  b\" \"\\\n\"", "\"n\" \"ab\" \"\"\n"},
        {R"(n #"\n"# ##"a"#b"## #""#)", "\"n\" \"\\\\n\" \"a\\\"#b\" \"\"\n"},
        {"n \"\"\"\n    a\n\n  \t\n      b\\n\n    \"\"\"", "\"n\" \"a\\n\\n\\n  b\\n\"\n"},
        {"n \"\"\"\r\n  x\r\n  y\r\n  \"\"\"", "\"n\" \"x\\ny\"\n"},
        {"n #\"\"\"\n  \\s \"\"\" \"#\n  \"\"\"#", "\"n\" \"\\\\s \\\"\\\"\\\" \\\"#\"\n"},
        {"n \"\"\"\n\"\"\" \"\"\"\n  \\\n  \"\"\"", "\"n\" \"\" \"\"\n"},
        {"\"quoted name\" a-b --x +. .md - ノード",
         "\"quoted name\" \"a-b\" \"--x\" \"+.\" \".md\" \"-\" \"ノード\"\n"},
        // entries, types and children
        {"n a=1 2 a=3 \"b\" = 4", "\"n\" \"a\"=1 2 \"a\"=3 \"b\"=4\n"},
        {"(t)n (u)1 k=(v)\"s\" ( w )x", "(\"t\")\"n\" (\"u\")1 \"k\"=(\"v\")\"s\" (\"w\")\"x\"\n"},
        {"a; b {}\nc { d; e { f } }",
         "\"a\"\n\"b\" {\n}\n\"c\" {\n    \"d\"\n    \"e\" {\n        \"f\"\n    }\n}\n"},
        // comments, slashdash, continuations, white space
        {"/- a 1\nb /- 1 2 /- k=v /- { x } { y } /- { z }", "\"b\" 2 {\n    \"y\"\n}\n"},
        {"a /* x /* y */ z */ 1 \\ // more\n  2 // end\nb", "\"a\" 1 2\n\"b\"\n"},
        {"\xEF\xBB\xBF"
         "a\xC2\xA0"
         "1\xE3\x80\x80"
         "2\xC2\x85"
         "b\xE2\x80\xA8"
         "c\x0B"
         "d\x0C"
         "e\r"
         "f",
         "\"a\" 1 2\n\"b\"\n\"c\"\n\"d\"\n\"e\"\n\"f\"\n"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(parse_and_print(input), expected) << input;
    }
}

// Looks at the kinds directly, because what decides them is the spelling and not the value: 1e3 is
// a whole number but stays a Float, and "1" in quotes stays a String.
TEST(KdlParser, KeepsValueKinds) {
    auto nodes = parse_kdl_document("n 1 1.0 1e3 \"1\" #true #null");
    ASSERT_TRUE(nodes.has_value());
    const auto& entries = (*nodes)[0].entries;
    // This has to be an ASSERT, since the lines below index up to entry 5 and would read past the
    // end of a shorter list.
    ASSERT_EQ(entries.size(), 6U);
    EXPECT_EQ(entries[0].value.kind(), KdlValue::Kind::Integer);
    EXPECT_EQ(entries[1].value.kind(), KdlValue::Kind::Float);
    EXPECT_EQ(entries[2].value.kind(), KdlValue::Kind::Float);
    EXPECT_EQ(entries[3].value.kind(), KdlValue::Kind::String);
    EXPECT_EQ(entries[4].value.kind(), KdlValue::Kind::Bool);
    EXPECT_EQ(entries[5].value.kind(), KdlValue::Kind::Null);
    // A node without braces has no children value at all, which differs from the empty list that
    // "b {}" gives.
    EXPECT_FALSE((*nodes)[0].children.has_value());
}

TEST(KdlParser, ReportsEveryFailureAtTheOffendingCharacter) {
    // The excerpt starts at the character where parsing stopped and runs on through the rest of
    // these short inputs, with quotes and control characters escaped. In "node (a b)1" the parser
    // wanted the closing parenthesis after "a ", so the excerpt is "b)1". Input that ends too
    // early has nothing left to show, so that message carries no excerpt.
    const Case cases[] = {
        {"node\"a\"", "Expected space near \"\\\"a\\\"\""},
        {"node (a b)1", "Expected `)` near \"b)1\""},
        {"node \\ /x\n", "Expected single-line comment near \"/x\\n\""},
        {"node a/b", "Expected single-line comment near \"/b\""},
        {"node \\ x", "Expected newline near \"x\""},
        {"a {} b", "Expected newline near \"b\""},
        {"a /-{} b", "Expected newline near \"b\""},
        {"n \"\"\"x\n\"\"\"", "Expected newline near \"x\\n\\\"\\\"\\\"\""},
        {"n \"\"\"\n  x\"\"\"", "Expected newline near \"\\\"\\\"\\\"\""},
        {"(1)node", "Expected string near \"1)node\""},
        {"n k=#true=1", "Invalid character `=` near \"=1\""},
        {"/- /- n", "Expected string near \"/- n\""},
        {"node key=\n1", "Expected value near \"\\n1\""},
        {"node (t) /- 1", "Expected value near \"/- 1\""},
        {"a\n}", "Unexpected `}` near \"}\""},
        {"node \"a\nb\"", "Unexpected newline near \"\\nb\\\"\""},
        {"node #\"a\rb\"#", "Unexpected newline near \"\\rb\\\"#\""},
        {"node {", "Unexpected end of file"},
        {"node \"abc", "Unexpected end of file"},
        {"/* open", "Unexpected end of file"},
        {"n 1 /-", "Unexpected end of file"},
        {"n 1.", "Invalid number near \"1.\""},
        {"n 170141183460469231731687303715884105728",
         "Invalid number near \"170141183460469231731687303715884105728\""},
        {"n -0x8000_0000_0000_0000_0000_0000_0000_0001",
         "Invalid number near \"-0x8000_0000_0000_0000_0000_0000_0000_0001\""},
        {"n .5", "Invalid number near \".5\""},
        {"n #yes", "Invalid keyword name near \"#yes\""},
        {"n ##x", "Invalid keyword name near \"##x\""},
        {"n null", "Invalid identifier name near \"null\""},
        {"n -inf", "Invalid identifier name near \"-inf\""},
        {"n \"a\\qb\"", "Invalid escape sequence near \"\\\\qb\\\"\""},
        {"n \"\\u{D800}\"", "Invalid escape sequence near \"\\\\u{D800}\\\"\""},
        {"n \"\\u{}\"", "Invalid escape sequence near \"\\\\u{}\\\"\""},
        {"n \"\"\"\n  a\n b\n  \"\"\"", "Invalid indentation near \"b\\n  \\\"\\\"\\\"\""},
        {"n \"\"\"\n\ta\n  \"\"\"", "Invalid indentation near \"\\ta\\n  \\\"\\\"\\\"\""},
        {"a {} {}", "Multiple children for one KDL node near \"{}\""},
        {"n [1]", "Invalid character `[` near \"[1]\""},
        {"n \x7F", "Invalid character `\\u{7f}` near \"\\u{7f}\""},
        {"n \"a\xE2\x80\x8E\"", "Invalid character `\\u{200e}` near \"\\u{200e}\\\"\""},
        {"// \x01\nn", "Invalid character `\\u{1}` near \"\\u{1}\\nn\""},
        {"n\xEF\xBB\xBF", "Invalid character `\\u{feff}` near \"\\u{feff}\""},
        {"n \xFF", "stream did not contain valid UTF-8"},
    };
    for (const auto& [input, expected] : cases) {
        auto nodes = parse_kdl_document(input);
        // Stops the test if the input was accepted, because error() may not be called on a result
        // that holds a value.
        ASSERT_FALSE(nodes.has_value()) << input;
        EXPECT_EQ(nodes.error(), expected) << input;
    }
}

TEST(KdlParser, DescribesOffendingCharacters) {
    // Printable ASCII stands for itself apart from quotes and the backslash, which are escaped.
    // Tab, carriage return and newline have short escapes, and the other rows, é and the emoji
    // included, give lower-case hex without padding.
    const std::pair<char32_t, std::string_view> cases[] = {
        {'a', "a"},        {'[', "["},      {'\t', "\\t"},     {'\r', "\\r"},
        {'\n', "\\n"},     {'"', "\\\""},   {'\'', "\\'"},     {'\\', "\\\\"},
        {0x7F, "\\u{7f}"}, {0x1, "\\u{1}"}, {0xE9, "\\u{e9}"}, {0x1F600, "\\u{1f600}"},
    };
    for (const auto& [c, expected] : cases) {
        EXPECT_EQ(kdl_text::describe_char(c), expected);
    }
}

TEST(KdlParser, ExcerptsFiftyBytesOnCharacterBoundaries) {
    const std::string sixty(60, 'x');
    EXPECT_EQ(kdl_excerpt(sixty, 0), "\"" + std::string(50, 'x') + "\"");
    // Only 60 - 15 = 45 bytes are left here, so the excerpt is shorter than fifty.
    EXPECT_EQ(kdl_excerpt(sixty, 15), "\"" + std::string(45, 'x') + "\"");
    // An offset equal to the length is already out of bounds and gives the placeholder, not an
    // empty pair of quotes.
    EXPECT_EQ(kdl_excerpt(sixty, 60), "<end or out of bounds>");
    // The byte at offset 50 continues "é", so the excerpt runs to the end.
    const std::string split = std::string(49, 'x') + "\xC3\xA9" + "tail";
    EXPECT_EQ(kdl_excerpt(split, 0), "\"" + split + "\"");
    // Offset 50 is inside the text but in the middle of the two bytes of "é", and it is treated
    // like an offset past the end.
    EXPECT_EQ(kdl_excerpt(split, 50), "<end or out of bounds>");
    EXPECT_EQ(kdl_excerpt("a\"b\\c\td\x02", 0), "\"a\\\"b\\\\c\\td\\u{2}\"");
}

// Writes all the openings first and then all the closings, so nested(2, "a {", "}") is "a {a {}}".
// An empty `close` leaves every level open.
std::string nested(std::size_t depth, std::string_view open, std::string_view close) {
    std::string text;
    text.reserve(depth * (open.size() + close.size()));
    for (std::size_t i = 0; i < depth; ++i) {
        text += open;
    }
    for (std::size_t i = 0; i < depth; ++i) {
        text += close;
    }
    return text;
}

TEST(KdlParser, NestsAHundredThousandLevelsWithoutRecursion) {
    constexpr std::size_t depth = 100'000;
    auto nodes = parse_kdl_document(nested(depth, "a {", "}"));
    ASSERT_TRUE(nodes.has_value()) << nodes.error();
    std::size_t levels = 0;
    // The innermost node has an empty children block, so the loop stops there and counts one step
    // less than the depth: "a {a {}}" gives 1. Testing for emptiness before front() is needed, as
    // front() on an empty vector is undefined.
    for (const KdlNode* node = &(*nodes)[0]; node->children && !node->children->empty();
         node = &node->children->front()) {
        ++levels;
    }
    EXPECT_EQ(levels, depth - 1);

    // Copying, comparing, moving and destroying the tree walk it without recursion too.
    std::vector<KdlNode> copy = *nodes;
    EXPECT_TRUE(copy == *nodes);
    // The change sits one level below the root, so the comparison can find it only by going into
    // the children.
    copy[0].children->front().name = "b";
    EXPECT_FALSE(copy == *nodes);
    // The assignment has to release one deep tree and copy another, a different path from the
    // construction of `copy` above.
    copy[0] = (*nodes)[0];
    EXPECT_TRUE(copy == *nodes);

    // The slashdash discards a whole deep tree during parsing, so only "b" may remain.
    auto dropped = parse_kdl_document("/- " + nested(depth, "a {", "}") + "\nb");
    ASSERT_TRUE(dropped.has_value()) << dropped.error();
    EXPECT_EQ(test::print_kdl(*dropped), "\"b\"\n");

    // Here parsing fails while all the levels are still open, so the unfinished nodes have to be
    // released on the error path.
    auto unclosed = parse_kdl_document(nested(depth, "a {", ""));
    ASSERT_FALSE(unclosed.has_value());
    EXPECT_EQ(unclosed.error(), "Unexpected end of file");
}

TEST(KdlFile, ReadsParsesAndReportsWithoutFileName) {
    const test::TempDir dir;
    const auto good = dir.write("good.kdl", "a 1\nb {\n    c\n}\n");
    const auto bad = dir.write("bad.kdl", "a {\n");
    // The byte 0xE9 is "é" in Latin-1, but in UTF-8 it opens a sequence of three bytes, and the
    // quote after it cannot continue one.
    const auto latin1 = dir.write("latin1.kdl", "a \"\xE9\"\n");
    auto nodes = read_kdl_file(good.string());
    ASSERT_TRUE(nodes.has_value()) << nodes.error();
    EXPECT_EQ(test::print_kdl(*nodes), "\"a\" 1\n\"b\" {\n    \"c\"\n}\n");

    EXPECT_EQ(read_kdl_file(bad.string()).error(), "Unexpected end of file");
    EXPECT_EQ(read_kdl_file(latin1.string()).error(), "stream did not contain valid UTF-8");
    EXPECT_EQ(read_kdl_file((dir.path() / "missing.kdl").string()).error(),
              "No such file or directory (os error 2)");
    // The directory exists, so the expected error differs from that of the missing file above.
    // Both numbers are Linux errno values, which ties these two checks to that platform.
    EXPECT_EQ(read_kdl_file(dir.path().string()).error(), "Is a directory (os error 21)");
}

}  // namespace
}  // namespace kestal
