#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "kestal/common/cli.hpp"
#include "kestal/common/files.hpp"
#include "kestal/common/os_error.hpp"
#include "kestal/common/utf8.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(Utf8, AcceptsAndRejects) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii text, longer than one word", true},
        {"\xC3\xA9t\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xEF\xBB\xBF", true},
        {"\xC0\xAF", false},          // overlong slash
        {"\xE0\x80\xAF", false},      // overlong, three bytes
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"abc\xC3", false},           // cut short
        {"\x80", false},
        {"\xFF", false},
        {"12345678\xE2\x82", false},  // cut short after a fast ASCII run
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kestal::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
    }
}

TEST(ParseUnsigned, DigitsSignAndRange) {
    struct Case {
        std::string text;
        std::uint64_t max;
        std::string expected;  // the value, or the error text
    };
    const Case cases[] = {
        {"4", UINT64_MAX, "4"},
        {"+8", UINT64_MAX, "8"},
        {"0", UINT64_MAX, "0"},
        {"18446744073709551615", UINT64_MAX, "18446744073709551615"},
        {"18446744073709551616", UINT64_MAX, "number too large to fit in target type"},
        {"65536", 65535, "number too large to fit in target type"},
        {"", UINT64_MAX, "cannot parse integer from empty string"},
        {"+", UINT64_MAX, "cannot parse integer from empty string"},
        {"-1", UINT64_MAX, "invalid digit found in string"},
        {"1.5", UINT64_MAX, "invalid digit found in string"},
        {" 1", UINT64_MAX, "invalid digit found in string"},
    };
    for (const Case& c : cases) {
        auto value = kestal::cli::parse_unsigned(c.text, c.max);
        EXPECT_EQ(value ? std::to_string(*value) : value.error(), c.expected) << c.text;
    }
}

TEST(OsError, MessageAndCode) {
    EXPECT_EQ(kestal::os_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(Files, ReadWriteAndErrors) {
    kestal::test::TempDir dir;
    const std::string path = (dir.path() / "out.txt").string();
    ASSERT_TRUE(kestal::write_file(path, "h\xC3\xA9llo\n"));
    EXPECT_EQ(kestal::read_file_utf8(path).value(), "h\xC3\xA9llo\n");

    EXPECT_EQ(kestal::read_file_utf8((dir.path() / "missing").string()).error(),
              "No such file or directory (os error 2)");
    dir.write("bad.txt", "ok\xFF");
    EXPECT_EQ(kestal::read_file_utf8((dir.path() / "bad.txt").string()).error(),
              "stream did not contain valid UTF-8");
    EXPECT_EQ(kestal::write_file((dir.path() / "no/such/dir").string(), "x").error(),
              "No such file or directory (os error 2)");
}

struct Parsed {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Parsed parse_demo(std::vector<const char*> args) {
    auto app = kestal::cli::make_app("demo", "A demo command");
    std::uint64_t width = 4;
    std::string style = "spaces";
    bool check = false;
    std::string file;
    app->add_option("file", file, "File to read")->type_name("FILE");
    kestal::cli::read_unsigned(
        *app->add_option("--indent-width", width, "Indentation width")->type_name("INDENT_WIDTH"),
        UINT64_MAX);
    static constexpr kestal::cli::Choice styles[] = {{"spaces", "Use spaces"},
                                                     {"tabs", "Use tabs"}};
    kestal::cli::add_choices(*app->add_option("--indent-style", style, "Indentation style"),
                             styles);
    app->add_flag("--check", check, "Check only");
    args.insert(args.begin(), "demo");
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Parsed result;
    result.status = kestal::cli::parse(*app, static_cast<int>(args.size()), args.data());
    result.out = testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

TEST(Cli, HelpShowsDefaultsAndPossibleValues) {
    Parsed help = parse_demo({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_NE(help.out.find("A demo command"), std::string::npos);
    EXPECT_NE(help.out.find("Usage: demo [OPTIONS] [FILE]"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("--indent-width INDENT_WIDTH     Indentation width [default: 4]"),
              std::string::npos)
        << help.out;
    EXPECT_NE(help.out.find("- tabs: Use tabs"), std::string::npos) << help.out;
}

TEST(Cli, WrongCommandLinesExitWithUsage) {
    struct Case {
        std::vector<const char*> args;
        std::string expected_in_error;
    };
    const Case cases[] = {
        {{"--indent-widht", "3"}, "tip: a similar option exists: '--indent-width'"},
        {{"--indent-width", "-1"}, "invalid digit found in string"},
        {{"--indent-style", "SPACES"}, "possible values: spaces, tabs"},
        {{"--version"}, "--version"},
        {{"--check", "caf\xC3"}, "invalid UTF-8"},
        // A flag takes no value, whatever the value says.
        {{"--check=true"}, "unexpected value in '--check=true': the flag takes no value"},
        {{"--check=false"}, "'--check=false'"},
        {{"--check="}, "'--check='"},
        {{"file", "--check=1"}, "'--check=1'"},
        {{"--help=yes"}, "'--help=yes'"},
    };
    for (const Case& c : cases) {
        Parsed result = parse_demo(c.args);
        EXPECT_EQ(result.status, 2) << c.expected_in_error;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.expected_in_error), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Usage: demo [OPTIONS] [FILE]"), std::string::npos) << result.err;
    }
}

TEST(Cli, ValidCommandLineContinues) {
    EXPECT_EQ(parse_demo({"--indent-width", "+8", "--check"}).status, std::nullopt);
    // After "--" the words are positionals, and one may look like a flag with a value.
    EXPECT_EQ(parse_demo({"--", "--check=true"}).status, std::nullopt);
}

// What each text gives in the three kinds of option the programs read unsigned values into.
TEST(Cli, ReadUnsignedTakesDecimalDigitsOnly) {
    struct Case {
        const char* option;
        std::string text;
        std::string expected;  // the value, or a part of the error
    };
    const Case cases[] = {
        {"--wide", "010", "10"},
        {"--wide", "08", "8"},
        {"--wide", "+010", "10"},
        {"--wide", "+8", "8"},
        {"--wide", "00", "0"},
        {"--wide", "0018446744073709551615", "18446744073709551615"},
        {"--wide", "18446744073709551616", "number too large to fit in target type"},
        {"--wide", "", "cannot parse integer from empty string"},
        {"--wide", "-1", "invalid digit found in string"},
        {"--wide", "0x10", "invalid digit found in string"},
        {"--wide", "1e3", "invalid digit found in string"},
        {"--wide", "\xEF\xBC\x91", "invalid digit found in string"},  // a full-width one
        {"--wide", "\xD9\xA3", "invalid digit found in string"},      // an Arabic-Indic three
        {"--port", "010", "10"},
        {"--port", "065535", "65535"},
        {"--port", "080", "80"},
        {"--port", "65536", "number too large to fit in target type"},
        {"--port", "0x50", "invalid digit found in string"},
        {"--each", "010", "10"},
        {"--each", "09", "9"},
        {"--each", "+", "cannot parse integer from empty string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option + (" " + c.text));
        auto app = kestal::cli::make_app("demo", "A demo command");
        std::uint64_t wide = 0;
        std::uint16_t port = 0;
        std::vector<std::uint64_t> each;
        kestal::cli::read_unsigned(*app->add_option("--wide", wide), UINT64_MAX);
        kestal::cli::read_unsigned(*app->add_option("--port", port), 65535);
        kestal::cli::read_unsigned(*app->add_option("--each", each)->take_all(), UINT64_MAX);
        const char* argv[] = {"demo", c.option, c.text.c_str()};
        testing::internal::CaptureStderr();
        const auto status = kestal::cli::parse(*app, 3, argv);
        const std::string err = testing::internal::GetCapturedStderr();
        if (status) {
            EXPECT_EQ(status, 2);
            EXPECT_NE(err.find(c.expected), std::string::npos) << err;
            continue;
        }
        const std::uint64_t value = c.option == std::string_view("--port")   ? port
                                    : c.option == std::string_view("--wide") ? wide
                                                                             : each.at(0);
        EXPECT_EQ(std::to_string(value), c.expected);
    }
}

}  // namespace
