#include "quoting.hpp"

#include <gtest/gtest.h>

namespace {

using kestal::fmt::QuoteStyle;

struct QuoteCase {
    std::string_view text;
    std::string_view written;
};

TEST(Quoting, AutoWritesBareOnlyWhatReadsBack) {
    const QuoteCase cases[] = {
        {"index.html", "index.html"},
        {"", "\"\""},
        {"a b", "\"a b\""},
        {"a#b", "\"a#b\""},
        {"a;b", "\"a;b\""},
        {"a,b", "\"a,b\""},
        {"tab\there", "\"tab\\there\""},
        {"nbsp\u00a0x", "\"nbsp\u00a0x\""},
        {"true", "\"true\""},
        {"false", "\"false\""},
        {"match", "\"match\""},
        {"snippet", "\"snippet\""},
        {"in", "\"in\""},
        {"!~", "\"!~\""},
        {"True", "True"},
        {"TRUE", "TRUE"},
        {"8080", "\"8080\""},
        {"-5", "\"-5\""},
        {"+", "\"+\""},
        {"-", "\"-\""},
        {"1.5", "1.5"},
        {"1.2.3.4", "1.2.3.4"},
        {"0.0.0.0/0", "0.0.0.0/0"},
        {"1.x", "1.x"},
        {"-.5", "-.5"},
        {"1a", "\"1a\""},
        {"10:30", "\"10:30\""},
        {"2024-01-01", "\"2024-01-01\""},
        {".5", ".5"},
        {".hidden", ".hidden"},
        {"{{x", "\"{{x\""},
        {"{", "\"{\""},
        {"a[b]", "\"a[b]\""},
        // A lone backslash would become a line continuation.
        {"\\", "\"\\\\\""},
        {"\\d+", "\\d+"},
        // A leading operator would be read as that operator.
        {"~x", "\"~x\""},
        {"==x", "\"==x\""},
        {"!=x", "\"!=x\""},
        {"!~x", "\"!~x\""},
        {"=x", "=x"},
        {"!x", "!x"},
        // Bare decimals read back as numbers, so only texts that spell one exactly stay bare.
        {"1.50", "\"1.50\""},
        {"01.5", "\"01.5\""},
        {"1.0", "\"1.0\""},
        {"+1.5", "\"+1.5\""},
        {"1.", "\"1.\""},
        {"-0.0", "\"-0.0\""},
        {"-1.25", "-1.25"},
        // The plus sign of a number is dropped, so a joined text would lose it.
        {"+5.x", "\"+5.x\""},
        {"-5.x", "-5.x"},
        {"99999999999999999999.5", "\"99999999999999999999.5\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kestal::fmt::quote_value(c.text, QuoteStyle::Auto), c.written) << c.text;
    }
}

TEST(Quoting, AlwaysDoubleQuotesEverything) {
    EXPECT_EQ(kestal::fmt::quote_value("abc", QuoteStyle::AlwaysDouble), "\"abc\"");
    EXPECT_EQ(kestal::fmt::quote_value("1.5", QuoteStyle::AlwaysDouble), "\"1.5\"");
}

TEST(Quoting, EscapesExactlyWhatTheLexerReads) {
    EXPECT_EQ(kestal::fmt::escape_double_quoted("a\"b\\c\nd\re\tf\x01g\u00e9"),
              "a\\\"b\\\\c\\nd\\re\\tf\x01g\u00e9");
}

TEST(Quoting, NegativeZeroIsWrittenAsTheZeroItReadsBackAs) {
    // As "-0" it would come back as the integer 0 and then be written "0".
    EXPECT_EQ(kestal::fmt::format_float(-0.0), "0");
    EXPECT_EQ(kestal::fmt::format_float(2.5), "2.5");
}

}  // namespace
