#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "kestalconf/text.hpp"

namespace kestalconf {
namespace {

TEST(Text, ReadNumberFollowsTheParser) {
    EXPECT_EQ(std::get<std::int64_t>(*read_number("+8")), 8);
    // The digits must fit a signed 64-bit integer before the sign is applied, so the lower limit
    // is -9223372036854775807 and the type's own minimum is refused.
    EXPECT_EQ(std::get<std::int64_t>(*read_number("-9223372036854775807")), -9223372036854775807LL);
    EXPECT_FALSE(read_number("9223372036854775808"));
    EXPECT_FALSE(read_number("-9223372036854775808"));
    EXPECT_EQ(std::get<double>(*read_number("-0.5")), -0.5);
    // The expected value repeats the arithmetic of 5 hundredths plus 1 instead of using the
    // literal 1.05, because a sum of rounded doubles need not equal the nearest double to the
    // decimal.
    EXPECT_EQ(std::get<double>(*read_number("1.05")), 5.0 / 100.0 + 1.0);
    EXPECT_EQ(std::get<double>(*read_number("1.000000000000000000001")), 1.0);
    EXPECT_FALSE(read_number("1."));
    EXPECT_FALSE(read_number("1.x"));
    EXPECT_FALSE(read_number(""));
}

TEST(Text, NumbersWithoutTextAreRefused) {
    // The text would be "-9223372036854775808", which read_number refuses.
    EXPECT_FALSE(integer_text(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(integer_text(-9223372036854775807LL), "-9223372036854775807");
    // NaN and the infinities have no digits, 1e19 and -1e300 have integer parts beyond
    // 9223372036854775807, and 5e-324 is the smallest positive double.
    for (const double value : {std::nan(""), HUGE_VAL, -HUGE_VAL, 1e19, -1e300, 5e-324}) {
        EXPECT_FALSE(float_text(value)) << value;
    }
}

TEST(Text, FloatsAreShortestAndReadBack) {
    EXPECT_EQ(float_text(2.5), "2.5");
    EXPECT_EQ(float_text(2.0), "2");
    EXPECT_EQ(float_text(-0.5), "-0.5");
    EXPECT_EQ(float_text(0.000001), "0.000001");
    EXPECT_EQ(float_text(-0.0), "-0");
    // 2^63 has no integer form that the parser accepts.
    EXPECT_EQ(float_text(9223372036854775808.0), "9223372036854775807.5");
    // Every written float reads back as itself, although the parser adds in floating point:
    // as a float, or as the integer an integral value is written as. Not every double can be
    // reached by the parser's arithmetic, but every one it reads has a text.
    const auto reads_back = [](double value) {
        const auto text = float_text(value);
        if (!text) {
            return false;
        }
        const auto back = read_number(*text);
        if (!back) {
            return false;
        }
        // An integral float such as 2.0 is written "2" and returns as an integer, so it is
        // compared by value.
        if (const auto* integer = std::get_if<std::int64_t>(&*back)) {
            return static_cast<double>(*integer) == value;
        }
        // Comparing bits is stricter than ==, which would treat 0.0 and -0.0 as equal.
        return std::bit_cast<std::uint64_t>(std::get<double>(*back)) ==
               std::bit_cast<std::uint64_t>(value);
    };
    for (const char* text : {"0.1", "1.1", "123.456", "1.0500000000000003", "7.77", "0.3",
                             "98765.4321", "1.7976931348623157", "4503599627370497.5"}) {
        EXPECT_TRUE(reads_back(std::get<double>(*read_number(text)))) << text;
    }
    // The fixed seed makes a failure repeatable.
    std::mt19937_64 random(3);
    for (int run = 0; run < 20000; ++run) {
        // Random bits also give NaN, infinities and huge values; those without a text are skipped.
        const double value = std::bit_cast<double>(random());
        if (float_text(value)) {
            ASSERT_TRUE(reads_back(value)) << value;
        }
        // Builds decimals such as "12.00045": an integer part below 1000000, up to 29 zeros, then
        // more digits. This reaches long fractions that random bits would hardly produce.
        std::string read = std::to_string(random() % 1000000);
        read += '.';
        read += std::string(random() % 30, '0');
        read += std::to_string(random() % 100000000000000000);
        const double parsed = std::get<double>(*read_number(read));
        ASSERT_TRUE(reads_back(parsed)) << read;
    }
}

TEST(Text, InterpolationsReadBackOrAreRefused) {
    using Parts = std::vector<InterpolationPart>;
    const auto literal = [](std::string text) {
        return InterpolationPart{{InterpolationPart::Literal{std::move(text)}}};
    };
    const auto variable = [](std::vector<std::string> path) {
        return InterpolationPart{{InterpolationPart::Variable{std::move(path)}}};
    };
    EXPECT_EQ(quoted_interpolation(Parts{literal("a "), literal("\"b\""), variable({"x", "y"})}),
              "\"a \\\"b\\\"{{x.y}}\"");
    // A name ending in a brace gets a space that the reader trims.
    EXPECT_EQ(quoted_interpolation(Parts{variable({"a}"})}), "\"{{a} }}\"");
    EXPECT_EQ(quoted_interpolation(Parts{variable({""})}), "\"{{}}\"");
    // "{{" in a literal, or a brace before a variable, would start a variable.
    EXPECT_FALSE(quoted_interpolation(Parts{literal("{{a}"), literal("} "), variable({"x"})}));
    // Joined, the text would be "a{{{x}}", where the variable starts one brace too early.
    EXPECT_FALSE(quoted_interpolation(Parts{literal("a{"), variable({"x"})}));
    // The inner "}}" would end the variable after "a".
    EXPECT_FALSE(quoted_interpolation(Parts{variable({"a}}b"})}));
    // The reader trims blanks around a name, so the leading one would be lost.
    EXPECT_FALSE(quoted_interpolation(Parts{variable({" a"})}));
    // A path with no names is refused, unlike the path above that holds one empty name.
    EXPECT_FALSE(quoted_interpolation(Parts{variable({})}));
}

TEST(Text, BareTextsReadBackByWhatStandsBeforeThem) {
    struct Case {
        std::string_view text;
        ValueEnd after;
        bool bare;
    };
    const Case cases[] = {
        {"index.html", ValueEnd::value, true},
        {".5", ValueEnd::value, true},
        // A number takes in a full stop and what follows it.
        {".5", ValueEnd::number, false},
        {".x", ValueEnd::number, false},
        {"1.5", ValueEnd::number, true},
        // A closing bracket takes in numbers and bare strings.
        {"1.5", ValueEnd::bracket, false},
        {"*", ValueEnd::bracket, false},
        // After "}}" the text is read as at the start of a line.
        {"X-Frame-Options", ValueEnd::interpolation, false},
        {"/x", ValueEnd::interpolation, false},
        {".5", ValueEnd::interpolation, false},
        {"*.html", ValueEnd::interpolation, false},
        {"-.5", ValueEnd::interpolation, false},
        {"\\d+", ValueEnd::interpolation, false},
        {"*", ValueEnd::interpolation, true},
        {"1.5", ValueEnd::interpolation, true},
        {"10.0.0.1", ValueEnd::interpolation, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(reads_back_bare(c.text, c.after), c.bare)
            << c.text << " after " << static_cast<int>(c.after);
    }
}

TEST(Text, NamesAreIdentifiers) {
    for (const char* name : {"root", "a-b_c", "é1", "proxy2"}) {
        EXPECT_TRUE(is_identifier(name)) << name;
    }
    // The keywords have the right shape but are still refused. The others fail on a leading digit
    // or underscore, or on a dot, blank or slash inside.
    for (const char* name :
         {"", "in", "true", "match", "snippet", "2fa", "api.v1", "is admin", "_a", "a/b"}) {
        EXPECT_FALSE(is_identifier(name)) << name;
    }
}

}  // namespace
}  // namespace kestalconf
