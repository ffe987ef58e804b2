#include "source_analysis.hpp"

#include <gtest/gtest.h>

#include "kestalconf/lexer.hpp"
#include "kestalconf/parser.hpp"

namespace {

using kestal::fmt::SourcePosition;

std::vector<SourcePosition> continuations(std::string_view text) {
    return kestal::fmt::find_line_continuations(text, kestal::fmt::find_lexical_marks(text));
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
        EXPECT_EQ(continuations(c.text), c.found) << c.text;
    }
}

TEST(SourceAnalysis, RawStringPositionsAreThoseOfTheirR) {
    const auto analysis = kestal::fmt::analyze_source("a r\"x\" \"y\"\n  b r\"z\"");
    EXPECT_EQ(analysis.raw_string_positions.size(), 2U);
    EXPECT_TRUE(analysis.raw_string_positions.contains({1, 3}));
    EXPECT_TRUE(analysis.raw_string_positions.contains({2, 5}));
    EXPECT_TRUE(kestal::fmt::analyze_source("a b c").continuation_positions.empty());
}

kestalconf::ConfigDocument parse(std::string_view text) {
    auto tokens = kestalconf::tokenize(text);
    EXPECT_TRUE(tokens);
    auto document = kestalconf::parse_document(std::move(tokens->tokens), tokens->blank_lines);
    EXPECT_TRUE(document) << kestalconf::parse_error_display(document.error());
    return std::move(*document);
}

// The indexes of the first directive inside the first block of `text`.
std::set<std::size_t> indexes_in_block(std::string_view text, std::size_t which = 0) {
    const auto document = parse(text);
    const auto analysis = kestal::fmt::analyze_source(text);
    const auto& host = std::get<kestalconf::HostBlock>(document.statements.at(0));
    return kestal::fmt::continued_value_indexes(
        analysis, std::get<kestalconf::Directive>(host.block->statements.at(which)));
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
