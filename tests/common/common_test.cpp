/*
 * Checks UTF-8 decoding, unsigned number parsing, system error texts, file reading and writing,
 * replacement files, descriptor ownership and the command-line layer, mostly by running tables of
 * cases through one loop. File tests work on real files in a fresh temporary directory and look at
 * contents, inode, mode and links afterwards, so they test what reaches the disk as well as what a
 * call returns. Failures are compared by their exact text, which makes that wording part of the
 * tested behaviour. Some tests change state of the whole process, namely the file-size limit and
 * the captured output streams, and must put it back before they go on. Command-line tests build a
 * small app, parse one argument list and judge the status and the two streams.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kestal/common/cli.hpp"
#include "kestal/common/file_handle.hpp"
#include "kestal/common/files.hpp"
#include "kestal/common/os_error.hpp"
#include "kestal/common/replacement_file.hpp"
#include "kestal/common/utf8.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Utf8, AcceptsAndRejects) {
    struct Case {
        std::string bytes;
        bool valid;
    };
    // The refused sequences sit right at the edges: C0 AF would spell 2F in two bytes, ED A0 80
    // would be U+D800, the first surrogate, and F4 90 80 80 would be U+110000, one past the last
    // code point. The final case puts eight ASCII bytes before two bytes of a three-byte
    // character, so a check that skips ASCII in blocks must still look at the tail.
    const Case cases[] = {
        {.bytes = "", .valid = true},
        {.bytes = "plain ascii text, longer than one word", .valid = true},
        {.bytes = "\xC3\xA9t\xC3\xA9", .valid = true},
        {.bytes = "\xF0\x9F\x98\x80", .valid = true},
        {.bytes = "\xEF\xBB\xBF", .valid = true},
        {.bytes = "\xC0\xAF", .valid = false},          // overlong slash
        {.bytes = "\xE0\x80\xAF", .valid = false},      // overlong, three bytes
        {.bytes = "\xED\xA0\x80", .valid = false},      // surrogate
        {.bytes = "\xF4\x90\x80\x80", .valid = false},  // above U+10FFFF
        {.bytes = "abc\xC3", .valid = false},           // cut short
        {.bytes = "\x80", .valid = false},
        {.bytes = "\xFF", .valid = false},
        {.bytes = "12345678\xE2\x82", .valid = false},  // cut short after a fast ASCII run
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kestal::is_valid_utf8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
        // The decoder reads a byte that starts no character exactly where the check refuses the
        // text, and what it reads from valid text encodes back to the same bytes.
        std::string encoded;
        bool replaced = false;
        // The index moves by the length the decoder reports, so that length must be at least 1
        // even for a bad byte, or the loop would not end. Empty text skips the loop and leaves
        // `replaced` false and `encoded` empty, which fits its valid case.
        for (std::size_t i = 0; i < c.bytes.size();) {
            std::size_t length = 0;
            const char32_t code_point = kestal::utf8::decode(c.bytes, i, length);
            // Length 1 tells a bad byte from a real U+FFFD in the text, which takes three bytes.
            // In "abc\xC3" the decoder steps over three letters, then reports the replacement
            // character with length 1 at index 3.
            replaced =
                replaced || (code_point == kestal::utf8::replacement_character && length == 1);
            kestal::utf8::append(encoded, code_point);
            i += length;
        }
        EXPECT_EQ(replaced, !c.valid) << testing::PrintToString(c.bytes);
        // Refused text cannot round-trip: a bad byte comes back as the three bytes of U+FFFD.
        if (c.valid) {
            EXPECT_EQ(encoded, c.bytes);
        }
    }
}

TEST(ParseUnsigned, DigitsSignAndRange) {
    struct Case {
        std::string text;
        std::uint64_t max;
        std::string expected;  // the value, or the error text
    };
    // The limit is the `max` passed in, not the width of the type: 65536 fits 64 bits but is
    // refused under 65535. 18446744073709551615 is the largest 64-bit value and the next number up
    // is refused instead of wrapping to 0. A lone "+" gives the same error as empty text, while a
    // minus sign or a leading space counts as an invalid digit.
    const Case cases[] = {
        {.text = "4", .max = UINT64_MAX, .expected = "4"},
        {.text = "+8", .max = UINT64_MAX, .expected = "8"},
        {.text = "0", .max = UINT64_MAX, .expected = "0"},
        {.text = "18446744073709551615", .max = UINT64_MAX, .expected = "18446744073709551615"},
        {.text = "18446744073709551616",
         .max = UINT64_MAX,
         .expected = "number too large to fit in target type"},
        {.text = "65536", .max = 65535, .expected = "number too large to fit in target type"},
        {.text = "", .max = UINT64_MAX, .expected = "cannot parse integer from empty string"},
        {.text = "+", .max = UINT64_MAX, .expected = "cannot parse integer from empty string"},
        {.text = "-1", .max = UINT64_MAX, .expected = "invalid digit found in string"},
        {.text = "1.5", .max = UINT64_MAX, .expected = "invalid digit found in string"},
        {.text = " 1", .max = UINT64_MAX, .expected = "invalid digit found in string"},
    };
    for (const Case& c : cases) {
        auto value = kestal::cli::parse_unsigned(c.text, c.max);
        // Value and error are folded into one string, so a case that succeeds where an error is
        // expected, or the reverse, shows up as a plain mismatch.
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
    // FF can never occur in UTF-8, so the read must fail as a whole although the first two bytes
    // are good.
    dir.write("bad.txt", "ok\xFF");
    EXPECT_EQ(kestal::read_file_utf8((dir.path() / "bad.txt").string()).error(),
              "stream did not contain valid UTF-8");
    // The parent directories do not exist and writing does not create them.
    EXPECT_EQ(kestal::write_file((dir.path() / "no/such/dir").string(), "x").error(),
              "No such file or directory (os error 2)");
}

// `FileSizeLimit` holds the process to files of at most `bytes` while it lives.
class FileSizeLimit {
  public:
    // Lowers the soft limit only. The hard limit stays as it was, because an unprivileged process
    // could not raise it again and the destructor could then not restore the old value. A write
    // past the limit reports EFBIG only while SIGXFSZ is ignored, blocked or caught; by its
    // default action that signal ends the process.
    explicit FileSizeLimit(rlim_t bytes) {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved_), 0);
        const rlimit limit{bytes, saved_.rlim_max};
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    // A copy would restore the saved limit a second time, possibly while another object still
    // relies on the lower one.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

// Follows symbolic links, so it gives the inode of the file behind a link. A failed `stat` marks
// the test as failed but does not stop it.
ino_t inode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// Under a file-size limit of 4096 bytes: a write that fails leaves the file that was there, with
// its old bytes, or no file where there was none; one that the limit allows is written whole.
TEST(Files, FailedWriteLeavesTheOldFile) {
    struct Case {
        const char* name;
        // An existing empty file (0) and no file at all (none) are different cases: after a failed
        // write the first must still be there and empty, the second must be absent.
        std::optional<std::size_t> old_size;  // none: no file before
        std::size_t new_size;
        bool fails;
    };
    // The sizes lie on both sides of 4096: 4097 is one byte too many, while 4096 exactly must
    // succeed.
    const Case cases[] = {
        {.name = "growing past the limit", .old_size = 100, .new_size = 6000, .fails = true},
        {.name = "from empty past the limit", .old_size = 0, .new_size = 4097, .fails = true},
        {.name = "a new file past the limit", .old_size = {}, .new_size = 6000, .fails = true},
        // Bytes beyond the limit cannot even be overwritten: those below it are put back.
        {.name = "rewriting past the limit", .old_size = 8192, .new_size = 8000, .fails = true},
        {.name = "shrinking below the limit", .old_size = 8192, .new_size = 100, .fails = false},
        {.name = "growing within the limit", .old_size = 3000, .new_size = 4096, .fails = false},
        {.name = "a new file within the limit", .old_size = {}, .new_size = 10, .fails = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kestal::test::TempDir dir;
        const auto path = dir.path() / "f.conf";
        // Builds exactly `old_size` bytes: 100 gives 25 copies of the four-byte "old\n" and no
        // rest, and a size not divisible by 4 would be filled up with 'o'. The new text is all
        // 'n', so a mixture of old and new bytes cannot pass for either.
        const std::string old_bytes = kestal::test::repeated("old\n", c.old_size.value_or(0) / 4) +
                                      std::string(c.old_size.value_or(0) % 4, 'o');
        const std::string new_bytes = std::string(c.new_size, 'n');
        ino_t inode = 0;
        if (c.old_size) {
            // The old file has to be written before the limit is lowered, since at 8192 bytes it
            // may itself be larger than the limit.
            dir.write("f.conf", old_bytes);
            inode = inode_of(path);
        }
        std::expected<void, std::string> written;
        {
            // The limit lives only for this one write. `written` is declared outside the block so
            // that the checks, and any output they produce, run with the old limit back in place.
            const FileSizeLimit limit(4096);
            written = kestal::write_file(path.string(), new_bytes);
        }
        if (c.fails) {
            // `error()` may not be called on a result that holds success, so an unexpected success
            // is turned into "" and fails the comparison.
            EXPECT_EQ(written ? "" : written.error(), "File too large (os error 27)");
        } else {
            EXPECT_TRUE(written) << written.error();
        }
        // With no file before, a failed write must not leave even an empty or partial one, and
        // there is nothing to read below.
        if (!c.old_size && c.fails) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        EXPECT_EQ(kestal::test::read_file(path), c.fails ? old_bytes : new_bytes);
        if (c.old_size) {
            // An unchanged inode shows that the file was written in place and not replaced by a
            // new one under the same name.
            EXPECT_EQ(inode_of(path), inode);
        }
    }
}

// Writing a file that exists changes its contents only: a symbolic link still points at it, a
// hard link sees the new bytes, and its mode stays.
TEST(Files, WriteKeepsTheFileItself) {
    kestal::test::TempDir dir;
    const auto target = dir.write("real.conf", "a long old text\n");
    // Mode 0640 differs from the 0644 a new file commonly gets, so a file created afresh would be
    // noticed.
    std::filesystem::permissions(target, std::filesystem::perms(0640));
    std::filesystem::create_hard_link(target, dir.path() / "hard.conf");
    std::filesystem::create_symlink("real.conf", dir.path() / "link.conf");
    const ino_t inode = inode_of(target);

    // Writes through the symbolic link. The new text has 4 bytes and the old one 16, so the old
    // tail must also be cut off for the contents to match.
    ASSERT_TRUE(kestal::write_file((dir.path() / "link.conf").string(), "new\n"));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.conf"));
    EXPECT_EQ(inode_of(target), inode);
    // The hard link names the same inode, so it shows the new bytes only if the file was changed
    // in place; a rename over the target would leave it with the old text.
    EXPECT_EQ(kestal::test::read_file(dir.path() / "hard.conf"), "new\n");
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0640));

    // A link to a file not there yet creates it behind the link.
    std::filesystem::create_symlink("later.conf", dir.path() / "dangling.conf");
    ASSERT_TRUE(kestal::write_file((dir.path() / "dangling.conf").string(), "x"));
    EXPECT_EQ(kestal::test::read_file(dir.path() / "later.conf"), "x");
}

TEST(ReplacementFile, TemporaryNamesTellTheirTarget) {
    struct Case {
        std::string name;
        std::optional<std::string> target;
    };
    // Together with 40 or 41 more letters this gives target names of 200 and 201 bytes, the
    // longest accepted and the first refused.
    const std::string long_front(160, 'f');
    // An accepted name is a dot, the target name, a dot, eight characters from lower-case letters
    // and digits, and ".tmp" at the very end. "..htaccess.gz.zzzzzzzz.tmp" loses only its first
    // dot, so the target keeps its own; "..0a1b2c3d.tmp" is refused because no target name would
    // remain.
    const Case cases[] = {
        {".style.css.br.0a1b2c3d.tmp", "style.css.br"},
        {"..htaccess.gz.zzzzzzzz.tmp", ".htaccess.gz"},
        {".style.css.br.0A1B2C3D.tmp", {}},  // not its letters
        {".style.css.br.0a1b2c3.tmp", {}},   // one too few
        {"style.css.br.0a1b2c3d.tmp", {}},
        {".style.css.br.0a1b2c3d.tmp~", {}},
        {"..0a1b2c3d.tmp", {}},
        {"." + long_front + std::string(40, 'e') + ".0a1b2c3d.tmp",
         long_front + std::string(40, 'e')},
        {"." + long_front + std::string(41, 'e') + ".0a1b2c3d.tmp", {}},
    };
    for (const Case& c : cases) {
        const auto target = kestal::replacement_target_name(c.name);
        EXPECT_EQ(target ? std::optional<std::string>(*target) : std::nullopt, c.target) << c.name;
    }

    // A long name keeps its front and its end, extension and all.
    kestal::test::TempDir dir;
    // 307 bytes, more than the 255 that common file systems allow for one name, so the temporary
    // name can hold only a shortened target.
    const std::string name = std::string(300, 'n') + ".css.br";
    auto file = kestal::ReplacementFile::create((dir.path() / name).string(), 0644);
    ASSERT_TRUE(file);
    const std::string temporary = fs::path(file->temporary_path()).filename().string();
    const auto target = kestal::replacement_target_name(temporary);
    ASSERT_TRUE(target) << temporary;
    // The recovered target is not the full name, so only its two ends are compared.
    EXPECT_TRUE(target->starts_with("nnnn") && target->ends_with("n.css.br")) << *target;
}

// Only a temporary file that no process writes any more is taken away.
TEST(ReplacementFile, OnlyAnAbandonedTemporaryIsRemoved) {
    kestal::test::TempDir dir;
    auto live = kestal::ReplacementFile::create((dir.path() / "a.css.gz").string(), 0644);
    ASSERT_TRUE(live);
    // `live` still holds its temporary file open for writing, so the removal must refuse and leave
    // the file where it is.
    EXPECT_FALSE(kestal::remove_abandoned_replacement_file(live->temporary_path()));
    EXPECT_TRUE(fs::exists(live->temporary_path()));
    // The refused removal must not have disturbed the writer: it can still write and commit, and
    // the bytes then appear under the target name.
    ASSERT_TRUE(live->write("copy", "nothing written"));
    ASSERT_TRUE(live->commit());
    EXPECT_EQ(kestal::test::read_file(dir.path() / "a.css.gz"), "copy");

    // Written by hand under a name of the temporary form and held by nobody, as if its writer had
    // ended before committing.
    const auto abandoned = dir.write(".a.css.gz.0a1b2c3d.tmp", "part of a copy");
    EXPECT_TRUE(kestal::remove_abandoned_replacement_file(abandoned.string()));
    EXPECT_FALSE(fs::exists(abandoned));
    // The file is already gone, so a second call has nothing to remove and reports false.
    EXPECT_FALSE(kestal::remove_abandoned_replacement_file(abandoned.string()));
}

// A move hands the descriptor over, the owner's end closes it, and reads and writes go
// through whole; a closed handle's errors are the system's.
TEST(FileHandle, OwnsItsDescriptorAndReadsAndWritesWhole) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    kestal::FileHandle reader(fds[0]);
    {
        kestal::FileHandle writer(fds[1]);
        // After the move `owner` alone may close the descriptor. If `writer` still held it, the
        // number would be closed twice, and the second close could hit an unrelated file that had
        // been given the same number.
        const kestal::FileHandle owner = std::move(writer);
        EXPECT_FALSE(writer.is_open());
        // Three bytes fit in the pipe's buffer, so the write finishes although nobody has read
        // yet.
        ASSERT_TRUE(kestal::write_all(owner.fd(), "abc"));
    }
    // The block's end destroyed `owner`, and `F_GETFD` fails on a closed descriptor. This must
    // come before anything else is opened, because the system hands out the lowest free number
    // again.
    EXPECT_EQ(::fcntl(fds[1], F_GETFD), -1);
    char buffer[8];
    // The buffer has room for 8 bytes, but a read returns the 3 that are there without waiting for
    // more.
    EXPECT_EQ(kestal::read_some(reader.fd(), buffer).value(), 3U);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    // 0 means the end of the data. It arrives only because the write end is closed; with a writer
    // still open this read would wait forever.
    EXPECT_EQ(kestal::read_some(reader.fd(), buffer).value(), 0U);
    ASSERT_TRUE(reader.close());
    EXPECT_FALSE(reader.is_open());
    EXPECT_EQ(kestal::read_some(reader.fd(), buffer).error().text(),
              "Bad file descriptor (os error 9)");
    EXPECT_EQ(kestal::write_all(reader.fd(), "x").error(), "Bad file descriptor (os error 9)");
}

// What one parse gave: `status` is empty when the program should carry on and otherwise holds the
// exit status, and `out` and `err` are the captured streams.
struct Parsed {
    std::optional<int> status;
    std::string out;
    std::string err;
};

// Builds a new app for each call, so no option value carries over from one case to the next. The
// parsed values stay in the locals and are dropped; callers see only the status and the output.
// `args` is taken by value because the program name is put in front of it.
Parsed parse_demo(std::vector<const char*> args) {
    auto app = kestal::cli::make_app("demo", "A demo command");
    // The starting value doubles as the default, which the help prints as "[default: 4]".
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
    // The parser expects the program's name as the first argument, as in `main`.
    args.insert(args.begin(), "demo");
    // Each capture begun here must be ended before returning, since a stream cannot be captured
    // again while a capture of it is running.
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
    // The run of spaces is part of the match, so this also pins the column where descriptions
    // start.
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
    // Option names and choices are matched exactly: "SPACES" is not "spaces", and a misspelt
    // option gives a suggestion and is not accepted in its place. "--check=" is refused although
    // its value is empty, and a positional in front changes nothing.
    const Case cases[] = {
        {.args = {"--indent-widht", "3"},
         .expected_in_error = "tip: a similar option exists: '--indent-width'"},
        {.args = {"--indent-width", "-1"}, .expected_in_error = "invalid digit found in string"},
        {.args = {"--indent-style", "SPACES"},
         .expected_in_error = "possible values: spaces, tabs"},
        {.args = {"--version"}, .expected_in_error = "--version"},
        {.args = {"--check", "caf\xC3"}, .expected_in_error = "invalid UTF-8"},
        // A flag takes no value, whatever the value says.
        {.args = {"--check=true"},
         .expected_in_error = "unexpected value in '--check=true': the flag takes no value"},
        {.args = {"--check=false"}, .expected_in_error = "'--check=false'"},
        {.args = {"--check="}, .expected_in_error = "'--check='"},
        {.args = {"file", "--check=1"}, .expected_in_error = "'--check=1'"},
        {.args = {"--help=yes"}, .expected_in_error = "'--help=yes'"},
    };
    for (const Case& c : cases) {
        Parsed result = parse_demo(c.args);
        // A usage error gives status 2 and writes to the error stream only, while help gives 0 and
        // goes to standard output.
        EXPECT_EQ(result.status, 2) << c.expected_in_error;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.expected_in_error), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("Usage: demo [OPTIONS] [FILE]"), std::string::npos) << result.err;
    }
}

TEST(Cli, ValidCommandLineContinues) {
    // An empty status tells the program to go on; 0 would mean that it should exit successfully.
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
    // Leading zeros do not switch to octal: "010" is 10, not 8, and "08" is valid. They do not
    // count towards the range either, so the 22 characters of "0018446744073709551615" still fit.
    // Prefixes, exponents and digits outside ASCII are refused.
    const Case cases[] = {
        {.option = "--wide", .text = "010", .expected = "10"},
        {.option = "--wide", .text = "08", .expected = "8"},
        {.option = "--wide", .text = "+010", .expected = "10"},
        {.option = "--wide", .text = "+8", .expected = "8"},
        {.option = "--wide", .text = "00", .expected = "0"},
        {.option = "--wide", .text = "0018446744073709551615", .expected = "18446744073709551615"},
        {.option = "--wide",
         .text = "18446744073709551616",
         .expected = "number too large to fit in target type"},
        {.option = "--wide", .text = "", .expected = "cannot parse integer from empty string"},
        {.option = "--wide", .text = "-1", .expected = "invalid digit found in string"},
        {.option = "--wide", .text = "0x10", .expected = "invalid digit found in string"},
        {.option = "--wide", .text = "1e3", .expected = "invalid digit found in string"},
        {.option = "--wide",
         .text = "\xEF\xBC\x91",
         .expected = "invalid digit found in string"},  // a full-width one
        {.option = "--wide",
         .text = "\xD9\xA3",
         .expected = "invalid digit found in string"},  // an Arabic-Indic three
        {.option = "--port", .text = "010", .expected = "10"},
        {.option = "--port", .text = "065535", .expected = "65535"},
        {.option = "--port", .text = "080", .expected = "80"},
        {.option = "--port", .text = "65536", .expected = "number too large to fit in target type"},
        {.option = "--port", .text = "0x50", .expected = "invalid digit found in string"},
        {.option = "--each", .text = "010", .expected = "10"},
        {.option = "--each", .text = "09", .expected = "9"},
        {.option = "--each", .text = "+", .expected = "cannot parse integer from empty string"},
    };
    for (const Case& c : cases) {
        // The parentheses make a `std::string` first; without them two character pointers would be
        // added, which does not compile.
        SCOPED_TRACE(c.option + (" " + c.text));
        auto app = kestal::cli::make_app("demo", "A demo command");
        std::uint64_t wide = 0;
        std::uint16_t port = 0;
        std::vector<std::uint64_t> each;
        kestal::cli::read_unsigned(*app->add_option("--wide", wide), UINT64_MAX);
        // The maximum matches the 16-bit target, so 65536 is refused and not stored as 0.
        kestal::cli::read_unsigned(*app->add_option("--port", port), 65535);
        kestal::cli::read_unsigned(*app->add_option("--each", each)->take_all(), UINT64_MAX);
        // The text is an argument of its own, so the empty case reaches the option as a value that
        // is present but empty.
        const char* argv[] = {"demo", c.option, c.text.c_str()};
        testing::internal::CaptureStderr();
        const auto status = kestal::cli::parse(*app, 3, argv);
        const std::string err = testing::internal::GetCapturedStderr();
        // A status here means the text was refused, so `expected` is looked for in the error and
        // the variables are not read.
        if (status) {
            EXPECT_EQ(status, 2);
            EXPECT_NE(err.find(c.expected), std::string::npos) << err;
            continue;
        }
        // The option name is compared as a `string_view`, because comparing the pointers would
        // compare addresses. `at(0)` throws if the list option stored nothing, so a lost value
        // cannot go unnoticed.
        const std::uint64_t value = c.option == std::string_view("--port")   ? port
                                    : c.option == std::string_view("--wide") ? wide
                                                                             : each.at(0);
        EXPECT_EQ(std::to_string(value), c.expected);
    }
}

}  // namespace
