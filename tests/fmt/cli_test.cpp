// End-to-end runs of kestal-fmt: arguments, standard input, files, output and exit status.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>

#include "support/expect_text.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// The two texts differ in indentation, in the spaces between words and in the quotes, which "c"
// does not need. Cases that use this pair therefore see at once whether formatting took place.
const std::string unformatted = "a {\n  b   \"c\"\n}\n";
const std::string formatted = "a {\n    b c\n}\n";

// One run of the program and what it must leave behind. Each field has a default, so a case names
// just what it needs, and an unset `out` or `err` demands an empty stream rather than skipping the
// check. Designated initializers must follow the order of declaration, so moving a field breaks
// cases that name it.
struct CliCase {
    std::string name = {};
    std::vector<std::string> args = {};
    std::string stdin_text = {};
    std::map<std::string, std::string> files = {};  // written into the working directory first
    int status = 0;
    // Compared like `err`: a trailing "*" makes it a prefix, as the "help" case uses it.
    std::string out = {};
    std::string err = {};                           // exact, or with a trailing "*" a prefix
    std::map<std::string, std::string> after = {};  // files expected afterwards
    std::vector<std::string> absent = {};           // files that must not exist afterwards
    std::uint64_t memory_limit = 0;                 // bytes of address space, when not 0
    std::uint64_t file_size_limit = 0;              // bytes a written file may hold, when not 0
};

// Status 0 is success, 1 is a failed check or an error in reading, parsing, formatting or writing,
// and 2 is a refused command line. The cases also fix which option wins: `--check` writes nothing
// even with `-i` and `-o`, and `-i` ignores `-o`. With `-i` and no file, standard input is still
// parsed first, so a syntax error is reported before the absent file argument. A lone "-" is an
// ordinary file name and does not stand for standard input.
TEST(Cli, ModesMessagesAndStatuses) {
    // Line breaks alone format to nothing, so "\n\n" fails `--check` while empty input passes. CR
    // LF input fails it too, because the output has plain LF. 18446744073709551615, the largest
    // 64-bit value, is accepted as an argument and refused later by the formatter with status 1;
    // one more does not fit and ends with status 2. The blank-line case has a run longer than 8
    // and within 10, so an octal reading of "010" would shorten it. `--no-normalize-quotes` gives
    // a bare `c` quotes, just as `always-double` does.
    std::vector<CliCase> cases = {
        {.name = "stdin to stdout", .stdin_text = unformatted, .status = 0, .out = formatted},
        {.name = "file to stdout",
         .args = {"in.conf"},
         .files = {{"in.conf", unformatted}},
         .status = 0,
         .out = formatted},
        {.name = "dash names a file",
         .args = {"-"},
         .stdin_text = "x 1",
         .files = {{"-", unformatted}},
         .status = 0,
         .out = formatted},
        {.name = "empty input", .status = 0},
        {.name = "only line breaks", .stdin_text = "\n\n\n", .status = 0},
        {.name = "check formatted",
         .args = {"--check", "in.conf"},
         .files = {{"in.conf", formatted}},
         .status = 0},
        {.name = "check unformatted",
         .args = {"--check", "in.conf"},
         .files = {{"in.conf", unformatted}},
         .status = 1},
        {.name = "check empty", .args = {"--check"}, .status = 0},
        // Only a prefix that a later word replaced reads so; no canonical text carries it.
        {.name = "host without a text",
         .stdin_text = "tcp/udptrue 8080.a {\n}\n",
         .status = 1,
         .err = "Error formatting: host '/udptrue 8080.a' cannot be written where it stands in its "
                "header (line 1, column 1)\n"},
        // A list left open would take in the statement after it.
        {.name = "string only an open list carries",
         .stdin_text = "a r\"{{\"[\"\\\"\"]5\\;b 1\n",
         .status = 1,
         .err = "Error formatting: the string at line 1, column 3 has no text that reads back as "
                "it\n"},
        {.name = "check only line breaks", .args = {"--check"}, .stdin_text = "\n\n", .status = 1},
        {.name = "check crlf",
         .args = {"--check"},
         .stdin_text = "a {\r\n    b c\r\n}\r\n",
         .status = 1},
        {.name = "check does not write",
         .args = {"--check", "-i", "-o", "out.conf", "in.conf"},
         .files = {{"in.conf", unformatted}},
         .status = 1,
         .after = {{"in.conf", unformatted}},
         .absent = {"out.conf"}},
        {.name = "in place",
         .args = {"-i", "in.conf"},
         .files = {{"in.conf", unformatted}},
         .status = 0,
         .after = {{"in.conf", formatted}}},
        {.name = "in place wins over output",
         .args = {"--in-place", "-o", "out.conf", "in.conf"},
         .files = {{"in.conf", unformatted}},
         .status = 0,
         .after = {{"in.conf", formatted}},
         .absent = {"out.conf"}},
        {.name = "in place of empty file",
         .args = {"-i", "in.conf"},
         .files = {{"in.conf", ""}},
         .status = 0,
         .after = {{"in.conf", ""}}},
        {.name = "in place needs a file",
         .args = {"-i"},
         .stdin_text = unformatted,
         .status = 1,
         .err = "--in-place requires a file argument\n"},
        {.name = "in place parse error first",
         .args = {"-i"},
         .stdin_text = "a {",
         .status = 1,
         .err = "Parse error: Parse error at line 1, column 4: Unexpected end of file, expected "
                "'}'\n"},
        {.name = "output file",
         .args = {"-o", "out.conf", "in.conf"},
         .files = {{"in.conf", unformatted}},
         .status = 0,
         .after = {{"out.conf", formatted}, {"in.conf", unformatted}}},
        {.name = "no trailing newline",
         .args = {"--no-trailing-newline"},
         .stdin_text = "a {\n}\n",
         .status = 0,
         .out = "a {\n}"},
        {.name = "no trailing newline empty", .args = {"--no-trailing-newline"}, .status = 0},
        {.name = "lexical error",
         .stdin_text = "a \"\\q\"",
         .status = 1,
         .err = "Parse error: Parse error at line 1, column 4: Invalid escape sequence \\q\n"},
        {.name = "syntax error",
         .stdin_text = "a {\n  \"x\"\n}",
         .status = 1,
         .err = "Parse error: Parse error at line 2, column 3: Unexpected token StringQuoted, "
                "expected 'match', 'identifier', '[', '@', 'number' or '*'\n"},
        {.name = "missing file",
         .args = {"missing.conf"},
         .status = 1,
         .err = "Error reading missing.conf: No such file or directory (os error 2)\n"},
        {.name = "file not utf-8",
         .args = {"bad.conf"},
         .files = {{"bad.conf", "a \xff\n"}},
         .status = 1,
         .err = "Error reading bad.conf: stream did not contain valid UTF-8\n"},
        {.name = "stdin not utf-8",
         .stdin_text = "a \xc3\n",
         .status = 1,
         .err = "Error reading stdin: stream did not contain valid UTF-8\n"},
        {.name = "output unwritable",
         .args = {"-o", "no/such/dir/out.conf"},
         .stdin_text = "a {\n}\n",
         .status = 1,
         .err = "Error writing no/such/dir/out.conf: No such file or directory (os error 2)\n"},
        {.name = "indent width with plus",
         .args = {"--indent-width", "+8"},
         .stdin_text = "a {\nb 1\n}",
         .status = 0,
         .out = "a {\n        b 1\n}\n"},
        {.name = "indent width zero",
         .args = {"--indent-width", "0"},
         .stdin_text = "a {\nb {\nc 1\n}\n}",
         .status = 0,
         .out = "a {\nb {\nc 1\n}\n}\n"},
        {.name = "tabs",
         .args = {"--indent-style", "tabs"},
         .stdin_text = "a {\nb 1\n}",
         .status = 0,
         .out = "a {\n\tb 1\n}\n"},
        {.name = "always double",
         .args = {"--quote-style", "always-double"},
         .stdin_text = "a {\nb c\n}",
         .status = 0,
         .out = "a {\n    b \"c\"\n}\n"},
        {.name = "no normalize",
         .args = {"--no-normalize-quotes"},
         .stdin_text = "a {\nb c\n}",
         .status = 0,
         .out = "a {\n    b \"c\"\n}\n"},
        {.name = "indentation too wide",
         .args = {"--indent-width", "18446744073709551615"},
         .stdin_text = "a {\nb 1\n}",
         .status = 1,
         .err = "Error formatting: indentation width 18446744073709551615 is too large\n"},
        // Decimal, whatever the leading zeros: not 8 as an octal reading would have it.
        {.name = "indent width with leading zero",
         .args = {"--indent-width", "010"},
         .stdin_text = "a {\nb 1\n}",
         .status = 0,
         .out = "a {\n          b 1\n}\n"},
        {.name = "blank lines with leading zero",
         .args = {"--max-blank-lines", "010"},
         .stdin_text = "a 1\n\n\n\n\n\n\n\n\n\nb 2\n",
         .status = 0,
         .out = "a 1\n\n\n\n\n\n\n\n\n\nb 2\n"},
        {.name = "hexadecimal width",
         .args = {"--indent-width", "0x10"},
         .status = 2,
         .err = "error: *"},
        {.name = "full-width digit",
         .args = {"--indent-width", "\xEF\xBC\x98"},
         .status = 2,
         .err = "error: *"},
        {.name = "negative width",
         .args = {"--indent-width", "-1"},
         .status = 2,
         .err = "error: *"},
        {.name = "fractional width",
         .args = {"--indent-width", "1.5"},
         .status = 2,
         .err = "error: *"},
        {.name = "width too large",
         .args = {"--max-blank-lines", "18446744073709551616"},
         .status = 2,
         .err = "error: *"},
        {.name = "quote style case",
         .args = {"--quote-style", "AUTO"},
         .status = 2,
         .err = "error: *"},
        {.name = "no version flag", .args = {"--version"}, .status = 2, .err = "error: *"},
        {.name = "unknown option", .args = {"--chek"}, .status = 2, .err = "error: *"},
        {.name = "help",
         .args = {"--help"},
         .status = 0,
         .out = "A formatter for kestal.conf files*"}};
    // Running out of memory is an error like any other, also on an input without end.
    // One block of many statements is held whole while it is parsed.
    const std::string big = "h {\n" + kestal::test::repeated("a 1\n", 1000000) + "}\n";
    // Reading /dev/zero never reaches an end, so the limit on address space is what stops it. Zero
    // bytes are valid UTF-8, so the encoding check has nothing to object to and the memory error
    // must come through, with the path in it.
    cases.push_back({.name = "endless input",
                     .args = {"/dev/zero"},
                     .status = 1,
                     .err = "Error reading /dev/zero: Cannot allocate memory (os error 12)\n",
                     .memory_limit = kestal::test::small_address_space});
    // The input is 4,000,006 bytes: a million lines of 4 bytes, plus 4 for the opening line and 2
    // for the closing one. The message says "formatting" and not "reading", so the file was read
    // whole before memory ran out. `after` shows that nothing was written over it by then.
    cases.push_back({.name = "input too large to format, in place",
                     .args = {"-i", "big.conf"},
                     .files = {{"big.conf", big}},
                     .status = 1,
                     .err = "Error formatting: Cannot allocate memory (os error 12)\n",
                     .after = {{"big.conf", big}},
                     .memory_limit = kestal::test::small_address_space});
    // A write that fails leaves what was there: the file rewritten in place keeps its old bytes,
    // an output file its old bytes, and no output file is left where there was none.
    const std::string grows = "a {\n" + kestal::test::repeated("b 1\n", 2000) + "}\n";
    // The input has 4 + 2000 * 4 + 2 = 8006 bytes and fits the limit. Formatting adds four spaces
    // to each inner line, which makes 4 + 2000 * 8 + 2 = 16006 bytes, more than 12000, so the
    // write fails and not the read. On Linux, exceeding this limit raises SIGXFSZ, whose default
    // action ends the process; the case demands an ordinary message and status 1 instead. Changing
    // the number of lines or the limit must keep 12000 between the two sizes.
    cases.push_back({.name = "in place, the write fails",
                     .args = {"-i", "grow.conf"},
                     .files = {{"grow.conf", grows}},
                     .status = 1,
                     .err = "Error writing grow.conf: File too large (os error 27)\n",
                     .after = {{"grow.conf", grows}},
                     .file_size_limit = 12000});
    // The output file exists beforehand with other content. Truncating it before the new text is
    // completely written would lose "old output" and fail here.
    cases.push_back({.name = "output, the write fails",
                     .args = {"-o", "out.conf", "grow.conf"},
                     .files = {{"grow.conf", grows}, {"out.conf", "old output"}},
                     .status = 1,
                     .err = "Error writing out.conf: File too large (os error 27)\n",
                     .after = {{"out.conf", "old output"}},
                     .file_size_limit = 12000});
    // Without an earlier file there is nothing to preserve, so a partly written "new.conf" counts
    // as a failure too.
    cases.push_back({.name = "new output, the write fails",
                     .args = {"-o", "new.conf", "grow.conf"},
                     .files = {{"grow.conf", grows}},
                     .status = 1,
                     .err = "Error writing new.conf: File too large (os error 27)\n",
                     .absent = {"new.conf"},
                     .file_size_limit = 12000});
    // A text large enough to be formatted in parts on threads names lines of the whole text.
    std::string many_hosts;
    for (int i = 0; i < 20000; ++i) {
        many_hosts += "h" + std::to_string(i) + ".example.com {\n    root /srv\n}\n";
    }
    // The refused header is the first appended line, 60001. A number counted from the start of a
    // part would be smaller.
    cases.push_back({.name = "refusal in a later part",
                     .stdin_text = many_hosts + "a.b, true:443 {\n}\n",
                     .status = 1,
                     .err = "Error formatting: host 'true:443' cannot be written where it stands "
                            "in its header (line 60001, column 1)\n"});
    cases.push_back({.name = "syntax error in a later part",
                     .stdin_text = many_hosts + "a.b {\n",
                     .status = 1,
                     .err = "Parse error: Parse error at line 60002, column 1: Unexpected end of "
                            "file, expected '}'\n"});
    // Every flag refuses a value, also one that agrees with what the flag means.
    for (const char* flag :
         {"--no-normalize-quotes=true", "--no-trailing-newline=1", "--sort-directives=false",
          "--check=true", "--in-place=true", "--help=true"}) {
        // The flag doubles as the case name, so a failure shows which one was accepted. The
        // unformatted file has to stay as it was, which for `--in-place=true` proves that the
        // refusal comes before any writing.
        cases.push_back({.name = flag,
                         .args = {flag, "in.conf"},
                         .files = {{"in.conf", unformatted}},
                         .status = 2,
                         .err = "error: *",
                         .after = {{"in.conf", unformatted}}});
    }
    for (const CliCase& c : cases) {
        // The checks below are shared by the whole table, so a failure's line number alone would
        // not tell which case it belongs to.
        SCOPED_TRACE(c.name);
        // Sanitizers such as AddressSanitizer reserve huge ranges of address space, so a program
        // built with them cannot run under a small limit. This passes over just the cases that set
        // `memory_limit`; those limiting the file size still run.
        if (c.memory_limit != 0 && kestal::test::sanitized_build()) {
            continue;
        }
        // A new directory for each case keeps files apart: many cases reuse "in.conf" and
        // "out.conf", and a leftover "out.conf" would break the checks of `absent`.
        kestal::test::TempDir dir;
        for (const auto& [name, content] : c.files) {
            dir.write(name, content);
        }
        // The program starts inside the case's directory, so relative names in `args` resolve
        // there and messages can be compared with the names exactly as given. Limits of 0 are
        // passed on unchanged and mean no limit.
        const auto result = kestal::test::run(KESTAL_FMT_PATH, c.args,
                                              {.stdin_text = c.stdin_text,
                                               .working_directory = dir.path().string(),
                                               .address_space_limit = c.memory_limit,
                                               .file_size_limit = c.file_size_limit});
        // This check does not end the test, so the output and the files are still compared after a
        // wrong status, which usually helps to explain it.
        EXPECT_EQ(result.status, c.status);
        // Plain equality would not do here, because expectations such as "error: *" leave the rest
        // of the text open. They fix that the command line is refused, not how the message is
        // worded.
        kestal::test::expect_text(result.out, c.out, "stdout");
        kestal::test::expect_text(result.err, c.err, "stderr");
        // Inputs are listed here as well as outputs, so a case can show that a file was left
        // alone, as "output file" does for "in.conf".
        for (const auto& [name, content] : c.after) {
            EXPECT_EQ(kestal::test::read_file(dir.path() / name), content) << name;
        }
        for (const auto& name : c.absent) {
            EXPECT_FALSE(fs::exists(dir.path() / name)) << name;
        }
    }
}

// Looks for single phrases instead of comparing the whole help text, so options may be reordered
// or added without touching this test. A phrase must still appear unbroken: a line wrapped in the
// middle of one, or different spacing, makes the search fail.
TEST(Cli, HelpListsOptionsDefaultsAndPossibleValues) {
    const auto result = kestal::test::run(KESTAL_FMT_PATH, {"--help"});
    // Without a successful run there is no help text worth searching, so the test stops here
    // instead of reporting each phrase as absent.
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
        // Goes on after a failure, so one run names all phrases that are absent.
        EXPECT_NE(result.out.find(expected), std::string::npos) << expected;
    }
}

}  // namespace
