/*
 * Tests the comparison that other checks rely on to decide whether two configuration trees mean
 * the same. Sources are parsed in pairs and handed to tree_difference, which returns nothing for
 * an accepted change and a message for a real one. Trees built by hand go straight to
 * statements_difference, and reads_back parses a text before comparing it with given statements.
 * Both outcomes matter: a comparison that accepted too much would hide errors elsewhere.
 */
#include "support/tree_compare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "kestalconf/parser.hpp"

namespace kestalconf::test {
namespace {

// Both sources must parse. The difference is a fragment that the reported message has to contain,
// not the whole message.
struct CompareCase {
    std::string_view name;
    std::string_view expected;
    std::string_view actual;
    TreeOptions options;
    std::string_view difference;  // empty when the trees must compare equal
};

// The oracle must let through exactly the accepted changes, and name what else changed.
TEST(TreeCompare, AcceptsTheAllowedChangesAndNamesTheOthers) {
    // Number changes are accepted only when nothing is lost: 3.0 may return as 3, but 3.5 may not.
    // The string "1.5" may return as the float 1.5, while "1.50" may not, since its last zero
    // would vanish, and "5" may not become an integer. Sorting, comment line ends and blank lines
    // are compared according to the options, so the same pair of sources appears with different
    // settings and different results.
    const CompareCase cases[] = {
        {"integral float as integer", "a 3.0", "a 3", {}, ""},
        {"fractional float as integer", "a 3.5", "a 3", {}, "float 3.5 came back as integer 3"},
        {"string that spells a float", "a \"1.5\"", "a 1.5", {}, ""},
        {"string that spells a float inexactly",
         "a \"1.50\"",
         "a 1.5",
         {},
         "\"1.50\" came back as float 1.5"},
        {"string as integer", "a \"5\"", "a 5", {}, "\"5\" came back as integer 5"},
        {"raw text that looks like a variable",
         "a \"{{x}}\"",
         "a r\"{{x}}\"",
         {},
         "interpolation {{\"x\"}} came back as \"{{x}}\""},
        {"name", "x {\n a\n}", "x {\n b\n}", {}, "document/0/host/0: directive \"a\""},
        {"port", "a:80 {\n}", "a:81 {\n}", {}, "host 0: domain \"a\" port 80 came back"},
        {"condition operand",
         "match m {\n a == 1\n}",
         "match m {\n a == \"1\"\n}",
         {},
         "integer 1 came back as \"1\""},
        {"sorted blocks", "x {\n b\n a\n}", "x {\n a\n b\n}", {.sorted = true}, ""},
        {"unsorted blocks", "x {\n b\n a\n}", "x {\n a\n b\n}", {}, "directive \"b\""},
        {"trailing comment",
         "x {\n a # c\n}",
         "x {\n a\n}",
         {},
         "trailing comment \"# c\" came back as none"},
        {"carriage return of a comment", "# a\r", "# a", {}, "comment \"# a\\r\""},
        {"carriage return of a comment allowed", "# a\r", "# a", {.comment_line_ends = true}, ""},
        {"blank lines not compared", "x {\n a\n\n b\n}", "x {\n a\n b\n}", {}, ""},
        {"blank lines",
         "x {\n a\n\n b\n}",
         "x {\n a\n b\n}",
         {.blank_lines = true},
         "1 blank lines before came back as 0"},
        {"blank lines capped",
         "x {\n a\n\n b\n}",
         "x {\n a\n b\n}",
         {.blank_lines = true, .max_blank_lines = 0},
         ""},
    };
    for (const CompareCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto expected = parse_text(c.expected);
        const auto actual = parse_text(c.actual);
        // Both results are dereferenced next, so a source that fails to parse must end the test
        // here.
        ASSERT_TRUE(expected && actual);
        const auto difference = tree_difference(*expected, *actual, c.options);
        if (c.difference.empty()) {
            EXPECT_EQ(difference, std::nullopt);
        } else {
            ASSERT_TRUE(difference);
            // Searching for a fragment leaves the path and the surrounding words of the message
            // free to change.
            EXPECT_NE(difference->find(c.difference), std::string::npos) << *difference;
        }
    }
}

TEST(TreeCompare, InterpolationsCompareByWhatTheyReadBackAs) {
    using Part = InterpolationPart;
    const auto directive = [](std::vector<Part> parts) {
        return Statement(Directive{.name = "a", .values = {{Value::InterpolatedString{parts}}}});
    };
    // The literals "x", "" and "y" join to "xy" before the variable, so this must equal the merged
    // form although the lists have four parts and two.
    const Statement split = directive(
        {{Part::Literal{"x"}}, {Part::Literal{""}}, {Part::Literal{"y"}}, {Part::Variable{{"v"}}}});
    const Statement merged = directive({{Part::Literal{"xy"}}, {Part::Variable{{"v"}}}});
    const Statement no_variable = directive({{Part::Literal{"x"}}, {Part::Literal{"y"}}});
    const Statement string(Directive{.name = "a", .values = {{Value::String{"xy"}}}});
    // Each argument is a pointer and a count of one, which passes a single statement as a
    // sequence.
    EXPECT_EQ(statements_difference({&split, 1}, {&merged, 1}), std::nullopt);
    // Without a variable, the parts "x" and "y" amount to the plain string "xy".
    EXPECT_EQ(statements_difference({&no_variable, 1}, {&string, 1}), std::nullopt);
    // Here the variable remains after "xy", so a plain string cannot stand for it.
    EXPECT_TRUE(statements_difference({&merged, 1}, {&string, 1}));
}

TEST(TreeCompare, ReadsBackNamesTheParseError) {
    const Statement written(Directive{.name = "a"});
    EXPECT_EQ(reads_back("a", {&written, 1}), std::nullopt);
    // The variable opened inside the quotes is never closed. The reported column 3 is that of the
    // opening quote, after "a" and a blank.
    const auto failure = reads_back("a \"{{\"", {&written, 1});
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->starts_with("does not parse: Parse error at line 1, column 3"))
        << *failure;
}

}  // namespace
}  // namespace kestalconf::test
