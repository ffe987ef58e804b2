// End-to-end runs of kestal-fmt: arguments, standard input, files, output and exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

const std::string unformatted = "a {\n  b   \"c\"\n}\n";
const std::string formatted = "a {\n    b c\n}\n";

struct CliCase {
    std::string name;
    std::vector<std::string> args;
    std::string stdin_text;
    std::map<std::string, std::string> files;  // written into the working directory first
    int status;
    std::string out;
    std::string err;                           // exact, or with a trailing "*" a prefix
    std::map<std::string, std::string> after;  // files expected afterwards
    std::vector<std::string> absent;           // files that must not exist afterwards
    std::uint64_t memory_limit = 0;            // bytes of address space, when not 0
};

void expect_text(const std::string& actual, const std::string& expected, const char* what) {
    if (expected.ends_with('*')) {
        EXPECT_TRUE(actual.starts_with(expected.substr(0, expected.size() - 1)))
            << what << ": " << actual;
    } else {
        EXPECT_EQ(actual, expected) << what;
    }
}

TEST(Cli, ModesMessagesAndStatuses) {
    std::vector<CliCase> cases = {
        {"stdin to stdout", {}, unformatted, {}, 0, formatted, "", {}, {}},
        {"file to stdout", {"in.conf"}, "", {{"in.conf", unformatted}}, 0, formatted, "", {}, {}},
        {"dash names a file", {"-"}, "x 1", {{"-", unformatted}}, 0, formatted, "", {}, {}},
        {"empty input", {}, "", {}, 0, "", "", {}, {}},
        {"only line breaks", {}, "\n\n\n", {}, 0, "", "", {}, {}},
        {"check formatted",
         {"--check", "in.conf"},
         "",
         {{"in.conf", formatted}},
         0,
         "",
         "",
         {},
         {}},
        {"check unformatted",
         {"--check", "in.conf"},
         "",
         {{"in.conf", unformatted}},
         1,
         "",
         "",
         {},
         {}},
        {"check empty", {"--check"}, "", {}, 0, "", "", {}, {}},
        // Only a prefix that a later word replaced reads so; no canonical text carries it.
        {"host without a text",
         {},
         "tcp/udptrue 8080.a {\n}\n",
         {},
         1,
         "",
         "Error formatting: host '/udptrue 8080.a' cannot be written where it stands in its header "
         "(line 1, column 1)\n",
         {},
         {}},
        {"check only line breaks", {"--check"}, "\n\n", {}, 1, "", "", {}, {}},
        {"check crlf", {"--check"}, "a {\r\n    b c\r\n}\r\n", {}, 1, "", "", {}, {}},
        {"check does not write",
         {"--check", "-i", "-o", "out.conf", "in.conf"},
         "",
         {{"in.conf", unformatted}},
         1,
         "",
         "",
         {{"in.conf", unformatted}},
         {"out.conf"}},
        {"in place",
         {"-i", "in.conf"},
         "",
         {{"in.conf", unformatted}},
         0,
         "",
         "",
         {{"in.conf", formatted}},
         {}},
        {"in place wins over output",
         {"--in-place", "-o", "out.conf", "in.conf"},
         "",
         {{"in.conf", unformatted}},
         0,
         "",
         "",
         {{"in.conf", formatted}},
         {"out.conf"}},
        {"in place of empty file",
         {"-i", "in.conf"},
         "",
         {{"in.conf", ""}},
         0,
         "",
         "",
         {{"in.conf", ""}},
         {}},
        {"in place needs a file",
         {"-i"},
         unformatted,
         {},
         1,
         "",
         "--in-place requires a file argument\n",
         {},
         {}},
        {"in place parse error first",
         {"-i"},
         "a {",
         {},
         1,
         "",
         "Parse error: Parse error at line 1, column 4: Unexpected end of file, expected '}'\n",
         {},
         {}},
        {"output file",
         {"-o", "out.conf", "in.conf"},
         "",
         {{"in.conf", unformatted}},
         0,
         "",
         "",
         {{"out.conf", formatted}, {"in.conf", unformatted}},
         {}},
        {"no trailing newline", {"--no-trailing-newline"}, "a {\n}\n", {}, 0, "a {\n}", "", {}, {}},
        {"no trailing newline empty", {"--no-trailing-newline"}, "", {}, 0, "", "", {}, {}},
        {"lexical error",
         {},
         "a \"\\q\"",
         {},
         1,
         "",
         "Parse error: Parse error at line 1, column 4: Invalid escape sequence \\q\n",
         {},
         {}},
        {"syntax error",
         {},
         "a {\n  \"x\"\n}",
         {},
         1,
         "",
         "Parse error: Parse error at line 2, column 3: Unexpected token StringQuoted, expected "
         "'match', 'identifier', '[', '@', 'number' or '*'\n",
         {},
         {}},
        {"missing file",
         {"missing.conf"},
         "",
         {},
         1,
         "",
         "Error reading missing.conf: No such file or directory (os error 2)\n",
         {},
         {}},
        {"file not utf-8",
         {"bad.conf"},
         "",
         {{"bad.conf", "a \xff\n"}},
         1,
         "",
         "Error reading bad.conf: stream did not contain valid UTF-8\n",
         {},
         {}},
        {"stdin not utf-8",
         {},
         "a \xc3\n",
         {},
         1,
         "",
         "Error reading stdin: stream did not contain valid UTF-8\n",
         {},
         {}},
        {"output unwritable",
         {"-o", "no/such/dir/out.conf"},
         "a {\n}\n",
         {},
         1,
         "",
         "Error writing no/such/dir/out.conf: No such file or directory (os error 2)\n",
         {},
         {}},
        {"indent width with plus",
         {"--indent-width", "+8"},
         "a {\nb 1\n}",
         {},
         0,
         "a {\n        b 1\n}\n",
         "",
         {},
         {}},
        {"indent width zero",
         {"--indent-width", "0"},
         "a {\nb {\nc 1\n}\n}",
         {},
         0,
         "a {\nb {\nc 1\n}\n}\n",
         "",
         {},
         {}},
        {"tabs", {"--indent-style", "tabs"}, "a {\nb 1\n}", {}, 0, "a {\n\tb 1\n}\n", "", {}, {}},
        {"always double",
         {"--quote-style", "always-double"},
         "a {\nb c\n}",
         {},
         0,
         "a {\n    b \"c\"\n}\n",
         "",
         {},
         {}},
        {"no normalize",
         {"--no-normalize-quotes"},
         "a {\nb c\n}",
         {},
         0,
         "a {\n    b \"c\"\n}\n",
         "",
         {},
         {}},
        {"indentation too wide",
         {"--indent-width", "18446744073709551615"},
         "a {\nb 1\n}",
         {},
         1,
         "",
         "Error formatting: indentation width 18446744073709551615 is too large\n",
         {},
         {}},
        // Decimal, whatever the leading zeros: not 8 as an octal reading would have it.
        {"indent width with leading zero",
         {"--indent-width", "010"},
         "a {\nb 1\n}",
         {},
         0,
         "a {\n          b 1\n}\n",
         "",
         {},
         {}},
        {"blank lines with leading zero",
         {"--max-blank-lines", "010"},
         "a 1\n\n\n\n\n\n\n\n\n\nb 2\n",
         {},
         0,
         "a 1\n\n\n\n\n\n\n\n\n\nb 2\n",
         "",
         {},
         {}},
        {"hexadecimal width", {"--indent-width", "0x10"}, "", {}, 2, "", "error: *", {}, {}},
        {"full-width digit", {"--indent-width", "\xEF\xBC\x98"}, "", {}, 2, "", "error: *", {}, {}},
        {"negative width", {"--indent-width", "-1"}, "", {}, 2, "", "error: *", {}, {}},
        {"fractional width", {"--indent-width", "1.5"}, "", {}, 2, "", "error: *", {}, {}},
        {"width too large",
         {"--max-blank-lines", "18446744073709551616"},
         "",
         {},
         2,
         "",
         "error: *",
         {},
         {}},
        {"quote style case", {"--quote-style", "AUTO"}, "", {}, 2, "", "error: *", {}, {}},
        {"no version flag", {"--version"}, "", {}, 2, "", "error: *", {}, {}},
        {"unknown option", {"--chek"}, "", {}, 2, "", "error: *", {}, {}},
        {"help", {"--help"}, "", {}, 0, "A formatter for kestal.conf files*", "", {}, {}}};
    // Running out of memory is an error like any other, also on an input without end.
    const std::string big = kestal::test::repeated("a 1\n", 1000000);
    cases.push_back({"endless input",
                     {"/dev/zero"},
                     "",
                     {},
                     1,
                     "",
                     "Error reading /dev/zero: Cannot allocate memory (os error 12)\n",
                     {},
                     {},
                     kestal::test::small_address_space});
    cases.push_back({"input too large to format, in place",
                     {"-i", "big.conf"},
                     "",
                     {{"big.conf", big}},
                     1,
                     "",
                     "Error formatting: Cannot allocate memory (os error 12)\n",
                     {{"big.conf", big}},
                     {},
                     kestal::test::small_address_space});
    // Every flag refuses a value, also one that agrees with what the flag means.
    for (const char* flag :
         {"--no-normalize-quotes=true", "--no-trailing-newline=1", "--sort-directives=false",
          "--check=true", "--in-place=true", "--help=true"}) {
        cases.push_back({flag,
                         {flag, "in.conf"},
                         "",
                         {{"in.conf", unformatted}},
                         2,
                         "",
                         "error: *",
                         {{"in.conf", unformatted}},
                         {}});
    }
    for (const CliCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.memory_limit != 0 && kestal::test::sanitized_build()) {
            continue;
        }
        kestal::test::TempDir dir;
        for (const auto& [name, content] : c.files) {
            dir.write(name, content);
        }
        kestal::test::RunOptions options{c.stdin_text, dir.path().string(), {}};
        options.address_space_limit = c.memory_limit;
        const auto result = kestal::test::run(KESTAL_FMT_PATH, c.args, options);
        EXPECT_EQ(result.status, c.status);
        expect_text(result.out, c.out, "stdout");
        expect_text(result.err, c.err, "stderr");
        for (const auto& [name, content] : c.after) {
            EXPECT_EQ(kestal::test::read_file(dir.path() / name), content) << name;
        }
        for (const auto& name : c.absent) {
            EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
        }
    }
}

TEST(Cli, HelpListsOptionsDefaultsAndPossibleValues) {
    const auto result = kestal::test::run(KESTAL_FMT_PATH, {"--help"});
    ASSERT_EQ(result.status, 0);
    for (const char* expected : {"File to format (reads from stdin if not provided)",
                                 "--indent-width INDENT_WIDTH",
                                 "Indentation width [default: 4]",
                                 "--indent-style INDENT_STYLE",
                                 "spaces: Use spaces for indentation",
                                 "tabs: Use tabs for indentation",
                                 "--quote-style QUOTE_STYLE",
                                 "[default: auto]",
                                 "auto: Use bare strings when possible, quoted when necessary",
                                 "always-double: Always use double-quoted strings",
                                 "Don't normalize quoting",
                                 "--max-blank-lines MAX_BLANK_LINES",
                                 "[default: 2]",
                                 "Don't add trailing newline",
                                 "Sort directives alphabetically within blocks",
                                 "Check if input is already formatted (exit 1 if not)",
                                 "-i,--in-place",
                                 "Edit file in place",
                                 "-o,--output OUTPUT",
                                 "Write output to file (default: stdout)"}) {
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
