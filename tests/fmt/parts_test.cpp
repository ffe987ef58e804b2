#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver.hpp"

namespace {

using kestal::fmt::FormatOptions;
using kestal::fmt::PartsPolicy;

// Cut wherever it can be: every closing brace alone on its line.
constexpr PartsPolicy every_cut{1, 1000};

// Folds success and failure into one string, so a single EXPECT_EQ covers both and a mismatch
// prints the text or the message.
std::string shown(const std::expected<std::string, std::string>& result) {
    return result ? *result : "error: " + result.error();
}

struct PartsCase {
    // Names the generated test, so names must still differ once spaces become underscores.
    std::string_view name;
    std::string_view text;
};

// Texts where a cut after "}" may or may not stand: formatting in parts must give exactly what
// formatting the whole text gives, errors included.
const PartsCase parts_cases[] = {
    {"blank lines and a comment after a cut", "a {\n  b 1\n}\n\n\n# note\nc {\n  d\n}\n\n\ne\n"},
    {"directive after a cut", "a {\n}\nroot /srv\nb {\n}\n"},
    {"raw string holding a cut", "a {\n  b r\"x\n}\ny\"\n}\nc {\n}\n"},
    {"quoted string holding a cut", "a {\n  b \"x\n}\ny\"\n}\nc {\n}\n"},
    {"bracketed list holding a cut", "a [x\n}\n# c\nb \"y\"\n"},
    {"brace of a nested block at the start of a line", "a {\n  b {\n}\n}\nc {\n}\n"},
    {"syntax error in a later part", "a {\n}\nb {\n}\nc {\n  d {\n}\n"},
    {"lexical error in a later part", "a {\n}\nb \"\\q\"\n"},
    {"continuation in a later part", "a {\n}\nb 1 \\\n  2\nc {\n}\n"},
    {"match block before a cut", "match m {\n  a == 1\n}\nb {\n}\n"},
    // A refusal names the line in the whole text.
    {"header refused in a later part", "a {\n}\nb {\n  c\n}\na.b, true:443 { }\n"},
    {"open list refused in the last part", "a {\n}\nb r\"{{\"[\"\\\"\"]5\\;c 1\n"},
};

class FormatInParts : public testing::TestWithParam<PartsCase> {};

TEST_P(FormatInParts, GivesWhatTheWholeTextGives) {
    const FormatOptions options;
    const std::string_view text = GetParam().text;
    EXPECT_EQ(shown(kestal::fmt::format_source(text, options, every_cut)),
              shown(kestal::fmt::format_source(text, options, PartsPolicy{SIZE_MAX, 1})));
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatInParts, testing::ValuesIn(parts_cases),
                         [](const testing::TestParamInfo<PartsCase>& param) {
                             std::string name;
                             for (const char c : param.param.name) {
                                 // GoogleTest accepts only ASCII letters, digits and underscores
                                 // here; the cast matters because isalnum is undefined for
                                 // negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

TEST(FormatInParts, IndentationTooWide) {
    FormatOptions options;
    // 1048576 + 1 = 1048577, the number the message must show.
    options.indent_width = (std::uint64_t{1} << 20) + 1;
    const auto result = kestal::fmt::format_source("a 1\nb {\n}\nc {\n}\n", options, every_cut);
    // Stops here on success, since error() may not be read from a result holding a value.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), "Error formatting: indentation width 1048577 is too large");
    // A syntax error in a later part wins, as in one pass.
    const std::string_view broken = "a {\n}\nb {\n  c {\n}\n";
    // The width is still too large and b is never closed, so two errors compete.
    EXPECT_EQ(shown(kestal::fmt::format_source(broken, options, every_cut)),
              shown(kestal::fmt::format_source(broken, options, PartsPolicy{SIZE_MAX, 1})));
}

}  // namespace
