/*
 * Runs the password program as a separate process and checks what a user would see: its output,
 * error text, exit status and terminal settings. One group of tests types at a terminal session,
 * prompt by prompt; another feeds standard input, where each line yields one hash; the last covers
 * the command line. Salts make every hash different, so hashes are never compared with fixed text
 * but go through expect_hash_of, which checks their form and verifies them against the password.
 */
#include <gtest/gtest.h>
#include <sodium.h>
#include <termios.h>

#include <cstring>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "terminal_session.hpp"

namespace {

const std::string program = KESTAL_PASSWD_PATH;

const std::string hint =
    "Refer to the Kestal configuration documentation for information on how to configure the "
    "users with passwords\n";

// The exact form of every hash: Argon2id, version 19, the fixed costs, a 16-byte salt and a
// 32-byte hash in unpadded standard Base64.
const std::regex hash_form(
    R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$[A-Za-z0-9+/]{21}[AQgw]\$[A-Za-z0-9+/]{42}[AEIMQUYcgkosw048])");

// PrintToString escapes control characters and invalid bytes, which keeps failure messages
// readable for the odd inputs used here.
std::string printable(std::string_view bytes) {
    return testing::PrintToString(std::string(bytes));
}

// Verification takes the salt and costs from the hash string itself, so it would also succeed for
// other costs. The pattern check is what fixes them.
void expect_hash_of(const std::string& hash, std::string_view password) {
    // The length is 31 characters up to the salt, 22 for the salt, one dollar sign and 43 for the
    // hash, together 97. In the pattern, the last character of each Base64 part is limited because
    // its unused low bits must be zero: 16 bytes fill 128 of 132 bits, leaving 4 possible
    // characters, and 32 bytes fill 256 of 258, leaving 16.
    EXPECT_EQ(hash.size(), 97u) << hash;
    EXPECT_TRUE(std::regex_match(hash, hash_form)) << hash;
    // sodium_init returns 1 when the library is already initialised, so calling it for each hash
    // is fine and only a negative result is a failure.
    ASSERT_EQ(sodium_init() < 0, false);
    EXPECT_EQ(crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()), 0)
        << hash << " is not the hash of " << printable(password);
}

// Splits at line feeds and drops them. Empty text gives no lines, and "a\n\n" gives "a" and "". A
// last line without its line feed gets a marker, so a missing one fails the comparison instead of
// passing unnoticed.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start) + "<no line feed>");
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Compares field by field, because padding in the structure could differ between equal modes. The
// control characters are an array and can be compared as bytes.
bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// The number of key entries is also the number of prompts expected: a case with one entry demands
// that the confirmation never appears.
struct PromptCase {
    const char* name;
    // Keys typed at each prompt in turn.
    std::vector<std::string> keys;
    // The password whose hash is printed, or nothing when the run fails.
    std::optional<std::string> password;
    // The complete error output, empty for a successful run.
    std::string err;
};

TEST(PromptMode, EntriesTypedAtTheTerminal) {
    // Some keys are split into adjacent literals because a hexadecimal escape takes in all hex
    // digits that follow: "\x15" directly before "abX" would swallow the "ab". In the line editing
    // case, \x15 erases "wrong", \x7f removes the X from "abX", and \x17 removes "xyz" from "abc
    // xyz", so the final "d" gives "abc d".
    const PromptCase cases[] = {
        {"matching entries", {"s3cret pass\r", "s3cret pass\r"}, "s3cret pass", ""},
        {"line feed ends an entry", {"p\xC3\xA4ss\n", "p\xC3\xA4ss\n"}, "p\xC3\xA4ss", ""},
        {"two empty entries", {"\r", "\r"}, "", ""},
        {"differ by a trailing blank",
         {"abc\r", "abc \r"},
         std::nullopt,
         "Passwords don't match!\n"},
        {"differ in length", {"abc\r", "ab\r"}, std::nullopt, "Passwords don't match!\n"},
        // Erase line, erase character and erase word, with the terminal's keys.
        {"line editing",
         {"wrong\x15"
          "abX\x7f"
          "c xyz\x17"
          "d\r",
          "abc d\r"},
         "abc d",
         ""},
        {"end of input on a non-empty line is ignored",
         {"ab\x04"
          "cd\r",
          "abcd\r"},
         "abcd",
         ""},
        {"end of input at the first prompt",
         {"\x04"},
         std::nullopt,
         "Error reading password: unexpected end of file\n"},
        {"end of input at the confirmation",
         {"x\r", "\x04"},
         std::nullopt,
         "Error reading password confirmation: unexpected end of file\n"},
        {"interrupt at the first prompt",
         {"typed\x03"},
         std::nullopt,
         "Error reading password: interrupted\n"},
        {"interrupt at the confirmation",
         {"x\r", "\x03"},
         std::nullopt,
         "Error reading password confirmation: interrupted\n"},
        // Refused as in standard-input mode, and the confirmation is not asked for.
        {"entry not UTF-8",
         {"p\xFFss\r"},
         std::nullopt,
         "Error reading password: stream did not contain valid UTF-8\n"},
        {"entry cut inside a character",
         {"caf\xC3\r"},
         std::nullopt,
         "Error reading password: stream did not contain valid UTF-8\n"},
    };
    // Indexed by the position of the key entry, so a case may have at most two.
    const char* const prompts[] = {"Password: ", "Confirm password: "};
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        kestal::test::TerminalSession session(program, {});
        const termios before = session.initial_modes();
        // The cases depend on echo being on at the start and on these exact editing keys. With
        // other settings, the checks below would fail for the wrong reason or prove nothing.
        ASSERT_NE(before.c_lflag & ECHO, 0u);
        ASSERT_EQ(before.c_cc[VERASE], '\x7f');
        ASSERT_EQ(before.c_cc[VWERASE], '\x17');
        ASSERT_EQ(before.c_cc[VKILL], '\x15');
        ASSERT_EQ(before.c_cc[VEOF], '\x04');
        ASSERT_EQ(before.c_cc[VINTR], '\x03');
        // Offset on the screen just past the last prompt found, so that the next search looks only
        // at newer output.
        std::size_t shown = 0;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            // Keys are sent only after the prompt shows. Typed earlier, they could arrive while
            // echo is still on and appear on the screen.
            ASSERT_TRUE(session.wait_for_screen(prompts[i], shown)) << session.screen();
            shown = session.screen().find(prompts[i], shown) + std::strlen(prompts[i]);
            // Echo is off once the prompt shows.
            EXPECT_EQ(session.modes().c_lflag & ECHO, 0u);
            session.type(c.keys[i]);
        }
        const kestal::test::RunResult result = session.finish();
        // Even the interrupt key must lead to an ordinary exit with an error message, not to death
        // by a signal.
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.err, c.err);
        // This holds for failed and interrupted runs too: echo has to be restored on each of these
        // ways out.
        EXPECT_TRUE(same_modes(session.modes(), before)) << "terminal modes left changed";
        // Each prompt ends on a line of its own, and nothing typed shows.
        std::string screen;
        for (std::size_t i = 0; i < c.keys.size(); ++i) {
            screen += prompts[i];
            screen += "\r\n";
        }
        EXPECT_EQ(session.screen(), screen);
        // An empty password is still a value, so the case with two empty entries expects a hash;
        // only nullopt means failure.
        if (c.password) {
            EXPECT_EQ(result.status, 0);
            const std::string prefix = "The generated password hash: ";
            const auto lines = lines_of(result.out);
            ASSERT_EQ(lines.size(), 2u) << result.out;
            ASSERT_TRUE(lines[0].starts_with(prefix)) << result.out;
            expect_hash_of(lines[0].substr(prefix.size()), *c.password);
            // lines_of removed the line feed, so it is put back. Had it been missing from the
            // output, the marker would make this fail.
            EXPECT_EQ(lines[1] + "\n", hint);
        } else {
            EXPECT_EQ(result.status, 1);
            EXPECT_EQ(result.out, "");
        }
    }
}

// With no terminal to ask at, the run must fail at once. Error 6 is ENXIO, which Linux gives when
// a process without a controlling terminal opens /dev/tty.
TEST(PromptMode, WithoutATerminal) {
    kestal::test::TerminalSession session(program, {}, /*with_terminal=*/false);
    const kestal::test::RunResult result = session.finish();
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Error reading password: No such device or address (os error 6)\n");
}

kestal::test::RunOptions stdin_options(const std::string& text) {
    kestal::test::RunOptions options;
    options.stdin_text = text;
    return options;
}

// The passwords are those of the lines hashed before the input ends or an error stops the run. The
// error text leaves out the common prefix and the line feed, which the test adds.
struct StdinCase {
    std::string input;
    std::vector<std::string> passwords;
    std::string err;
};

TEST(StdinMode, OneHashPerLine) {
    const std::string long_line(10000, 'x');
    // A carriage return is dropped only directly before a line feed: "a\r\n\nb" gives "a", the
    // empty password and "b", whereas "ends in cr\r" keeps its last byte. The last line needs no
    // line feed. The bytes ED A0 80 would encode a surrogate, which UTF-8 does not allow, and
    // "bad\xC3" ends in the middle of a character.
    const StdinCase cases[] = {
        {"", {}, ""},
        {"a\r\n\nb", {"a", "", "b"}, ""},
        {"one\ntwo\nthree\n", {"one", "two", "three"}, ""},
        {"\r\n\r\n", {"", ""}, ""},
        {"ends in cr\r", {"ends in cr\r"}, ""},
        {"lone\rcr\n", {"lone\rcr"}, ""},
        {"  blanks\tstay \n", {"  blanks\tstay "}, ""},
        {"\xC3\xA9t\xC3\xA9\n", {"\xC3\xA9t\xC3\xA9"}, ""},
        {long_line + "\n" + long_line, {long_line, long_line}, ""},
        // A line that is not UTF-8 stops the run: it must not become the empty password.
        {"ok\n\xFF\nlater\n", {"ok"}, "stream did not contain valid UTF-8"},
        {"ok\nbad\xC3", {"ok"}, "stream did not contain valid UTF-8"},
        {"\xED\xA0\x80\n", {}, "stream did not contain valid UTF-8"},
    };
    for (const StdinCase& c : cases) {
        SCOPED_TRACE(printable(c.input.substr(0, 40)));
        for (const char* flag : {"--stdin", "-s"}) {
            const auto result = kestal::test::run(program, {flag}, stdin_options(c.input));
            const auto hashes = lines_of(result.out);
            // The loop below indexes the passwords by hash, so the counts must agree first. In the
            // error cases this also shows that hashes of earlier lines are still printed and later
            // lines are not.
            ASSERT_EQ(hashes.size(), c.passwords.size()) << result.out;
            for (std::size_t i = 0; i < hashes.size(); ++i) {
                expect_hash_of(hashes[i], c.passwords[i]);
            }
            if (c.err.empty()) {
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(result.err, "");
            } else {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.err, "Error reading password: " + c.err + "\n");
            }
        }
    }
}

TEST(StdinMode, SameLineTwiceGivesTwoHashes) {
    const auto result = kestal::test::run(program, {"--stdin"}, stdin_options("same\nsame\n"));
    const auto hashes = lines_of(result.out);
    ASSERT_EQ(hashes.size(), 2u);
    // Each hash has its own random salt, so equal passwords must not be recognisable by equal
    // hashes.
    EXPECT_NE(hashes[0], hashes[1]);
    expect_hash_of(hashes[0], "same");
    expect_hash_of(hashes[1], "same");
}

TEST(StdinMode, HashIsWrittenOnceItsLineIsComplete) {
    kestal::test::TerminalSession session(program, {"--stdin"}, /*with_terminal=*/false);
    // One complete line and the start of the next: the first hash must come out now, while "sec"
    // has to wait for its rest.
    session.write_stdin("first\nsec");
    ASSERT_TRUE(session.wait_for_stdout("\n")) << "no hash while standard input stays open";
    session.write_stdin("ond\n");
    // The search starts after the first line feed; from the beginning, it would match the first
    // hash again and not wait for the second.
    ASSERT_TRUE(session.wait_for_stdout("\n", session.out().find('\n') + 1));
    // Closing the input is what lets the program reach its end and exit.
    session.close_stdin();
    const auto result = session.finish();
    EXPECT_EQ(result.status, 0);
    const auto hashes = lines_of(result.out);
    ASSERT_EQ(hashes.size(), 2u);
    expect_hash_of(hashes[0], "first");
    expect_hash_of(hashes[1], "second");
}

// Standard input that is missing or closed is the end of input; one that cannot be read
// is an error.
TEST(StdinMode, UnusualStandardInput) {
    kestal::test::TempDir dir;
    // With sh -c, the argument after the script becomes $0, here the program. The shell closes
    // descriptor 0 and then replaces itself through exec, so the status and output are the
    // program's own.
    const auto closed = kestal::test::run("/bin/sh", {"-c", "exec \"$0\" --stdin <&-", program});
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(closed.out, "");
    EXPECT_EQ(closed.err, "");

    // A directory can be opened for reading, but reading from it fails with EISDIR, number 21 on
    // Linux. The program therefore starts normally and meets the error at its first read.
    const auto directory = kestal::test::run(
        "/bin/sh", {"-c", "exec \"$0\" --stdin < \"$1\"", program, dir.path().string()});
    EXPECT_EQ(directory.status, 1);
    EXPECT_EQ(directory.out, "");
    EXPECT_EQ(directory.err, "Error reading password: Is a directory (os error 21)\n");
}

TEST(CommandLine, HelpVersionAndErrors) {
    const auto help = kestal::test::run(program, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("A password tool for Kestal"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("-s,--stdin"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("Read passwords from stdin (one password per line) instead of "
                            "prompting the user"),
              std::string::npos)
        << help.out;

    for (const char* flag : {"-V", "--version"}) {
        const auto version = kestal::test::run(program, {flag});
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, "kestal-passwd 3.0.0-rc.10\n");
    }

    // Usage errors exit with 2, while failures to read a password exit with 1. The message for a
    // misspelt flag must suggest the right one.
    const auto wrong = kestal::test::run(program, {"--stdn"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_NE(wrong.err.find("'--stdin'"), std::string::npos) << wrong.err;

    // The program takes no positional arguments, so a file name after the flag is refused as well.
    const auto extra = kestal::test::run(program, {"--stdin", "file"});
    EXPECT_EQ(extra.status, 2);

    // A flag takes no value, whatever the value.
    for (const char* arg : {"--stdin=true", "--stdin=false", "--version=1", "--help=yes"}) {
        // A password is supplied on standard input so that, if "--stdin=true" were accepted as the
        // flag, a hash would show up in the output that must stay empty.
        const auto refused = kestal::test::run(program, {arg}, stdin_options("pw\n"));
        EXPECT_EQ(refused.status, 2) << arg;
        EXPECT_EQ(refused.out, "") << arg;
        EXPECT_NE(refused.err.find("unexpected value in '" + std::string(arg) + "'"),
                  std::string::npos)
            << refused.err;
    }
}

}  // namespace
