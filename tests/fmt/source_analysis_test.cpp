#include "source_analysis.hpp"

#include <gtest/gtest.h>

#include "kestalconf/parser.hpp"

namespace {

using kestal::fmt::SourcePosition;
using kestal::fmt::SourceReader;

// What the source reader gathers while the parser reads the text, as kestal-fmt runs it.
SourceReader read(std::string_view text) {
    SourceReader reader;
    (void)kestalconf::parse_text(text, &reader);
    return reader;
}

TEST(SourceAnalysis, FindsContinuationBackslashes) {
    struct Case {
        std::string_view text;
        std::vector<SourcePosition> found;
    };
    const Case cases[] = {
        {"a 1 \\\n2", {{1, 5}}},
        {"a 1 \\  # note \"x\n2", {{1, 5}}},
        {"a 1 \\x\n2", {}},
        {"a 1 \\", {}},
        {"a 1 \\  ", {}},
        {"a 1 \\ # note", {}},
        {"a \"x\\\ny\"", {}},
        {"a r\"x\\\" b \\\nc", {{1, 11}}},
        // A double quote inside a comment opens no string.
        {"# say \"\na 1 \\\n2", {{2, 5}}},
        {"a 1 \\\r\n2", {{1, 5}}},
        {"\u00e9 1 \\\n2", {{1, 5}}},
        {"a 1 2", {}},
        {"x {\n  a 1 \\\n    2\n}", {{2, 7}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read(c.text).analysis().continuations, c.found) << c.text;
    }
}

TEST(SourceAnalysis, KeepsTheCommentAfterABackslash) {
    // The CRs before the line feed are the line end's, however many there are.
    const auto reader = read("a 1 \\  # note \"x\r\n2 \\\n3 \\ # co# \r\r\n4");
    const auto& comments = reader.analysis().continuation_comments;
    ASSERT_EQ(comments.size(), 2U);
    EXPECT_EQ(comments[0].first, (SourcePosition{1, 5}));
    EXPECT_EQ(comments[0].second, "# note \"x");
    EXPECT_EQ(comments[1].first, (SourcePosition{3, 3}));
    EXPECT_EQ(comments[1].second, "# co# ");
}

TEST(SourceAnalysis, RawStringPositionsAreThoseOfTheirR) {
    const auto reader = read("a r\"x\" \"y\"\n  b r\"z\"");
    const auto& raw = reader.analysis().raw_string_positions;
    EXPECT_EQ(raw.size(), 2U);
    EXPECT_TRUE(raw.contains({1, 3}));
    EXPECT_TRUE(raw.contains({2, 5}));
    EXPECT_TRUE(read("a b c").analysis().continuations.empty());
}

// The indexes of the directive `which` inside the first block of `text`.
std::set<std::size_t> indexes_in_block(std::string_view text, std::size_t which = 0) {
    SourceReader reader;
    auto document = kestalconf::parse_text(text, &reader);
    EXPECT_TRUE(document) << kestalconf::parse_error_display(document.error());
    const auto& host = std::get<kestalconf::HostBlock>(document->statements.at(0));
    return kestal::fmt::continued_value_indexes(
        reader.analysis(), std::get<kestalconf::Directive>(host.block->statements.at(which)));
}

TEST(SourceAnalysis, ContinuedValuesAreThoseAfterEachBackslash) {
    EXPECT_EQ(indexes_in_block("s {\n a 1 \\\n 2 3\n}"), (std::set<std::size_t>{1}));
    EXPECT_EQ(indexes_in_block("s {\n a \\\n 1 2\n}"), (std::set<std::size_t>{0}));
    // Words of a comment after the backslash do not shift the next continuation.
    EXPECT_EQ(indexes_in_block("s {\n a 1 \\ # two words\n 2 \\\n 3 4\n}"),
              (std::set<std::size_t>{1, 2}));
    EXPECT_EQ(indexes_in_block("s {\n a 1 2\n}"), (std::set<std::size_t>{}));
}

TEST(SourceAnalysis, ContinuationsOfLaterStatementsStayWithThem) {
    const std::string_view text = "s {\n a 1 2 {\n  b 1 \\\n  2\n }\n c 1 \\\n 2\n}";
    EXPECT_EQ(indexes_in_block(text, 0), (std::set<std::size_t>{}));
    EXPECT_EQ(indexes_in_block(text, 1), (std::set<std::size_t>{1}));
}

}  // namespace
