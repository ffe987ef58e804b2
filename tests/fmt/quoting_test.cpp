#include "quoting.hpp"

#include <gtest/gtest.h>

#include <cmath>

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

TEST(Quoting, EnclosedStringKeepsTextsThatQuotesWouldInterpolate) {
    EXPECT_EQ(kestal::fmt::enclosed_string("a b"), "\"a b\"");
    EXPECT_EQ(kestal::fmt::enclosed_string("{{a}}"), "r\"{{a}}\"");
}

TEST(Quoting, ReadNumberFollowsTheParser) {
    using kestal::fmt::read_number;
    EXPECT_EQ(std::get<std::int64_t>(*read_number("+8")), 8);
    EXPECT_EQ(std::get<std::int64_t>(*read_number("-9223372036854775807")), -9223372036854775807LL);
    EXPECT_FALSE(read_number("9223372036854775808"));
    EXPECT_EQ(std::get<double>(*read_number("-0.5")), -0.5);
    EXPECT_EQ(std::get<double>(*read_number("1.05")), 5.0 / 100.0 + 1.0);
    EXPECT_EQ(std::get<double>(*read_number("1.000000000000000000001")), 1.0);
    EXPECT_FALSE(read_number("1."));
    EXPECT_FALSE(read_number("1.x"));
    EXPECT_FALSE(read_number(""));
}

TEST(Quoting, FloatsAreShortestAndReadBack) {
    using kestal::fmt::format_float;
    EXPECT_EQ(format_float(2.5), "2.5");
    EXPECT_EQ(format_float(2.0), "2");
    EXPECT_EQ(format_float(-0.5), "-0.5");
    EXPECT_EQ(format_float(0.000001), "0.000001");
    EXPECT_EQ(format_float(std::nan("")), "NaN");
    EXPECT_EQ(format_float(INFINITY), "inf");
    EXPECT_EQ(format_float(-INFINITY), "-inf");
    // Negative zero as "-0" would come back as the integer 0 and then be written "0".
    EXPECT_EQ(format_float(-0.0), "0");
    // 2^63 has no integer form that the parser accepts.
    EXPECT_EQ(format_float(9223372036854775808.0), "9223372036854775807.5");
    // Every written float reads back as itself, although the parser adds in floating point.
    for (const char* text : {"0.1", "1.1", "123.456", "1.0500000000000003", "7.77", "0.3",
                             "98765.4321", "1.7976931348623157", "4503599627370497.5"}) {
        const double value = std::get<double>(*kestal::fmt::read_number(text));
        const std::string written = format_float(value);
        const auto back = kestal::fmt::read_number(written);
        ASSERT_TRUE(back) << written;
        if (std::holds_alternative<double>(*back)) {
            EXPECT_EQ(std::get<double>(*back), value) << text << " written " << written;
        } else {
            EXPECT_EQ(static_cast<double>(std::get<std::int64_t>(*back)), value) << text;
        }
    }
}

}  // namespace
