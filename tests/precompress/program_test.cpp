/*
 * Runs the built program as a child process in throwaway directories and judges it from outside,
 * by exit status, output and the files left on disk. A test lays out a tree in its own TempDir,
 * starts the program through run_in or a small shell script, and compares files_below with the
 * names it expects. expect_complete_copies then decodes the copies with the real decoders, so a
 * truncated copy fails even when its name is right. The tests that stop or kill the program depend
 * on timing, so they use large inputs or wait for a temporary file to appear.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "decoders.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kestal::test::read_file;
using kestal::test::TempDir;

// The macro has to be defined by the build. The value is also handed to shell scripts, which start
// it as "$0".
const std::string program = KESTAL_PRECOMPRESS_PATH;

// Assets are given relative to the temporary directory, so expected output can say "site/a.css"
// without knowing where that directory is.
kestal::test::RunResult run_in(const TempDir& dir, const std::vector<std::string>& args) {
    kestal::test::RunOptions options;
    options.working_directory = dir.path().string();
    return kestal::test::run(program, args, options);
}

// The text depends only on size and seed, so a run can be repeated byte for byte. The factor
// varies from line to line to keep the text from being one repeated line: with seed 1, i = 33
// gives 1023 % 1009, so the line is "function f1_33(a) { return a * 14; }".
std::string web_text(std::size_t size, int seed) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += "function f" + std::to_string(seed) + "_" + std::to_string(i) +
                "(a) { return a * " + std::to_string(i * 31 % 1009) + "; }\n";
    }
    // The loop stops at the first whole line that reaches the size; the cut makes the length
    // exact, usually in the middle of a line.
    text.resize(size);
    return text;
}

// Every regular file below `root`, relative to it; links are not followed.
std::vector<std::string> files_below(const fs::path& root) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // is_regular_file() looks through a link at its target, so the second test is what keeps a
        // link to a file out of the list.
        if (entry.is_regular_file() && !entry.is_symlink()) {
            names.push_back(fs::relative(entry.path(), root).string());
        }
    }
    // Directory order is unspecified; sorting lets callers compare with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Every copy below `root` that decodes to its input, or a note of why not.
void expect_complete_copies(const fs::path& root) {
    // Copies that are absent go unnoticed here, which suits runs that were cut short. A test that
    // needs all four must also check names or count files.
    for (const std::string& name : files_below(root)) {
        EXPECT_FALSE(name.ends_with(".tmp")) << "temporary file left: " << name;
        const fs::path path = root / name;
        const std::string extension = path.extension().string();
        // Drops the last extension only: site/a.css.br leads back to site/a.css.
        const fs::path input = fs::path(path).replace_extension();
        std::optional<std::string> decoded;
        if (extension == ".gz") {
            decoded = kestal::test::gunzip(read_file(path));
        } else if (extension == ".deflate") {
            decoded = kestal::test::inflate_raw(read_file(path));
        } else if (extension == ".br") {
            decoded = kestal::test::unbrotli(read_file(path));
        } else if (extension == ".zst") {
            decoded = kestal::test::unzstd(read_file(path));
        } else {
            // Inputs and unrelated files have nothing to decode.
            continue;
        }
        // A decoder that rejects its data leaves `decoded` empty, and an empty optional equals no
        // string, not even that of an empty input.
        EXPECT_EQ(decoded, read_file(input)) << name;
    }
}

// The order of `paths` matters, since callers compare the result with the whole of standard
// output.
std::string lines_for(const std::vector<std::string>& paths) {
    std::string text;
    for (const std::string& path : paths) {
        text += "Compressing asset at " + path + "...\n";
    }
    return text;
}

// Status 2 stands for a command line that does not parse, 1 for an asset path that cannot be used,
// and 0 for a version request.
TEST(Program, CommandLineAndPathErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;  // exact
        std::string err;  // exact, or a part of the parser's text when `err_part`
        bool err_part = false;
    };
    // The value 18446744073709551616 is 2^64, one more than 64 bits can hold. The case with two -t
    // options shows that a later value is still checked, although the first one is the one used.
    const std::vector<Case> cases = {
        {.args = {}, .status = 2, .out = "", .err = "Usage: kestal-precompress", .err_part = true},
        {.args = {"-t", "-1", "site"},
         .status = 2,
         .out = "",
         .err = "invalid value '-1'",
         .err_part = true},
        {.args = {"-t", "abc", "site"},
         .status = 2,
         .out = "",
         .err = "invalid value 'abc'",
         .err_part = true},
        {.args = {"-t", "", "site"},
         .status = 2,
         .out = "",
         .err = "cannot parse integer from empty string",
         .err_part = true},
        {.args = {"-t", "4", "-t", "1x", "site"},
         .status = 2,
         .out = "",
         .err = "invalid value '1x'",
         .err_part = true},
        {.args = {"--threads", "18446744073709551616", "site"},
         .status = 2,
         .out = "",
         .err = "too large",
         .err_part = true},
        {.args = {"--frobnicate", "site"},
         .status = 2,
         .out = "",
         .err = "Usage:",
         .err_part = true},
        {.args = {"-t", "0x10", "site"},
         .status = 2,
         .out = "",
         .err = "invalid value '0x10'",
         .err_part = true},
        {.args = {"-t", "\xEF\xBC\x98", "site"},
         .status = 2,
         .out = "",
         .err = "invalid digit found in string",
         .err_part = true},
        {.args = {"--version=true"},
         .status = 2,
         .out = "",
         .err = "unexpected value in '--version=true'",
         .err_part = true},
        {.args = {"--help=true"},
         .status = 2,
         .out = "",
         .err = "unexpected value in '--help=true'",
         .err_part = true},
        {.args = {"-V"}, .status = 0, .out = "kestal-precompress 3.0.0-rc.10\n", .err = ""},
        {.args = {"--version"}, .status = 0, .out = "kestal-precompress 3.0.0-rc.10\n", .err = ""},
        {.args = {"missing"},
         .status = 1,
         .out = "",
         .err = "Error obtaining paths at missing: Invalid path\n"},
        {.args = {""}, .status = 1, .out = "", .err = "Error obtaining paths at : Invalid path\n"},
        // Nothing of the valid path is compressed when a later one fails.
        {.args = {"site", "site/missing.css"},
         .status = 1,
         .out = "",
         .err = "Error obtaining paths at site/missing.css: Invalid path\n"},
    };
    for (const Case& c : cases) {
        // A new directory for each case, so that copies written by one could not upset the file
        // check of the next.
        TempDir dir;
        dir.write("site/index.html", "<p>hi</p>");
        const auto result = run_in(dir, c.args);
        const std::string shown = testing::PrintToString(c.args);
        EXPECT_EQ(result.status, c.status) << shown;
        EXPECT_EQ(result.out, c.out) << shown;
        if (c.err_part) {
            EXPECT_NE(result.err.find(c.err), std::string::npos) << shown << result.err;
        } else {
            EXPECT_EQ(result.err, c.err) << shown;
        }
        // Holds for the successful version requests as well: no case may write a copy.
        EXPECT_EQ(files_below(dir.path()), std::vector<std::string>{"site/index.html"}) << shown;
    }
}

TEST(Program, HelpNamesTheArguments) {
    const auto result = kestal::test::run(program, {"--help"});
    EXPECT_EQ(result.status, 0);
    // Looks for parts of the text, so the layout and wrapping between them are free to change.
    for (const char* part :
         {"A utility that precompresses static files for Kestal",
          "The path to the static assets (it can be a directory or a file)", "-t,--threads THREADS",
          "The number of threads to use for compression [default: 64]", "-V,--version"}) {
        EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
    }
}

TEST(Program, WritesFourCopiesAndKeepsTheOrderOfAssetPaths) {
    TempDir dir;
    // Each directory holds a single file to compress, so the expected output follows from the
    // argument order alone and not from the order in which a directory is read.
    dir.write("b/one.js", web_text(40000, 1));
    dir.write("a/two.css", web_text(3000, 2));
    dir.write("a/skip.png", "png");
    dir.write("solo.txt", "solo");
    // The three runs share one directory. The second and third find the copies of the run before,
    // and must neither take them for assets nor fail to replace them.
    for (const char* threads : {"0", "1", "64"}) {
        const auto result = run_in(dir, {"-t", threads, "b", "a", "solo.txt"});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out, lines_for({"b/one.js", "a/two.css", "solo.txt"}));
        expect_complete_copies(dir.path());
    }
    // Three inputs with four copies each make 15 names, and the skipped picture is the sixteenth.
    EXPECT_EQ(files_below(dir.path()),
              (std::vector<std::string>{"a/skip.png", "a/two.css", "a/two.css.br",
                                        "a/two.css.deflate", "a/two.css.gz", "a/two.css.zst",
                                        "b/one.js", "b/one.js.br", "b/one.js.deflate",
                                        "b/one.js.gz", "b/one.js.zst", "solo.txt", "solo.txt.br",
                                        "solo.txt.deflate", "solo.txt.gz", "solo.txt.zst"}));
}

TEST(Program, NothingToCompressPrintsNothing) {
    TempDir dir;
    dir.write("site/photo.jpg", "jpg");
    // A copy whose input is gone is still no asset. A directory of skipped names and an empty one
    // both count as success.
    dir.write("site/old.css.gz", "gz");
    fs::create_directory(dir.path() / "empty");
    for (const char* asset : {"site", "empty"}) {
        const auto result = run_in(dir, {asset});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

TEST(Program, EveryNameGetsItsCopiesOnceAndLinkCyclesEnd) {
    TempDir dir;
    dir.write("site/a.css", "a { }");
    dir.write("site/sub/b.js", "let b;");
    dir.write("other/f.css", "f { }");
    fs::create_hard_link(dir.path() / "site" / "a.css", dir.path() / "other" / "hard.css");
    fs::create_symlink("a.css", dir.path() / "site" / "link.css");
    fs::create_directory_symlink("..", dir.path() / "site" / "sub" / "up");
    fs::create_directory_symlink("sub", dir.path() / "site" / "alias");
    // The five expected lines are a.css, link.css and one b.js under site, and f.css and hard.css
    // under other. Naming b.js directly and giving site again add none.
    const auto result = run_in(dir, {"site", "site/sub/b.js", "other", "site"});
    EXPECT_EQ(result.status, 0) << result.err;
    // One line per set of copies: b.js by whichever name reached its directory first.
    std::vector<std::string> lines;
    // Relies on the output ending in a newline, which puts `start` at the end of the text after
    // the last line.
    for (std::size_t start = 0; start < result.out.size();) {
        const std::size_t end = result.out.find('\n', start);
        lines.push_back(result.out.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_EQ(lines.size(), 5U) << result.out;
    // Whether sub or alias is read first is up to the file system, so either name will do, but
    // only one of them.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Compressing asset at site/sub/b.js...") +
                  std::count(lines.begin(), lines.end(), "Compressing asset at site/alias/b.js..."),
              1);
    expect_complete_copies(dir.path());
    // Asks for these copies by name because the check above passes over missing ones. The copy of
    // a link holds the content of its target.
    for (const char* name : {"site/a.css", "site/link.css", "other/hard.css", "other/f.css"}) {
        EXPECT_EQ(kestal::test::gunzip(read_file(dir.path() / (std::string(name) + ".gz"))),
                  read_file(dir.path() / name))
            << name;
    }
}

TEST(Program, ShowsIllFormedNamesWithReplacementCharacters) {
    TempDir dir;
    // The byte E9 followed by a dot is not well-formed UTF-8. The replacement character belongs to
    // the printed name only; the copy on disk keeps the raw byte.
    dir.write("site/caf\xE9.css", "body { }");
    const auto result = run_in(dir, {"site"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Compressing asset at site/caf\xEF\xBF\xBD.css...\n");
    EXPECT_EQ(kestal::test::gunzip(read_file(dir.path() / "site" / "caf\xE9.css.gz")), "body { }");
}

TEST(Program, FailingJobEndsTheRunWithoutPartialOrTemporaryFiles) {
    TempDir dir;
    // Sizes run from 150000 to 250000 bytes, all below the 400000 of main.js, so other work is
    // queued or running when the failure comes.
    for (int i = 0; i < 6; ++i) {
        dir.write("site/part" + std::to_string(i) + ".js",
                  web_text(150000 + 20000 * static_cast<std::size_t>(i), i));
    }
    // The largest file starts first; its Brotli copy cannot take the place of a directory.
    dir.write("site/main.js", web_text(400000, 9));
    // Writing a file below it makes main.js.br a directory, and its content shows afterwards that
    // the failed run left it alone.
    dir.write("site/main.js.br/keep", "kept");
    const auto result = run_in(dir, {"-t", "4", "site"});
    EXPECT_EQ(result.status, 1);
    // The exact match also means that one error is reported, however many jobs were under way.
    EXPECT_EQ(result.err,
              "Error compressing asset at site/main.js: Is a directory (os error 21)\n");
    // Which copies were finished by then varies from run to run; those that exist must be whole.
    expect_complete_copies(dir.path());
    EXPECT_EQ(read_file(dir.path() / "site" / "main.js.br" / "keep"), "kept");
}

TEST(Program, StoppedRunLeavesNoTemporaryFiles) {
    TempDir dir;
    // Long enough that its Brotli copy is still being written when the run is stopped.
    dir.write("site/big.js", web_text(3000000, 7));
    dir.write("site/small.css", web_text(2000, 8));
    kestal::test::RunOptions options;
    options.working_directory = dir.path().string();
    const auto result = kestal::test::run("/usr/bin/timeout",
                                          {"-s", "TERM", "1", program, "-t", "2", "site"}, options);
    // 124 is what timeout returns when the time ran out, so this also confirms that the program
    // was still running after one second.
    EXPECT_EQ(result.status, 124) << result.err;
    expect_complete_copies(dir.path());
    EXPECT_FALSE(fs::exists(dir.path() / "site" / "big.js.br"));
}

TEST(Program, SignalsIgnoredAtTheStartStayIgnored) {
    // Started under nohup, or as a background job of a shell without job control, the run
    // must not end on the signal its starter ignored; it is sent while copies are written.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"HUP", "trap '' HUP; "},
        {"INT", ""},  // the shell ignores it for what it starts in the background
    };
    for (const auto& [signal_name, ignore] : cases) {
        SCOPED_TRACE(signal_name);
        TempDir dir;
        dir.write("site/big.js", web_text(400000, 3));
        dir.write("site/small.css", web_text(2000, 4));
        kestal::test::RunOptions options;
        options.working_directory = dir.path().string();
        // Waits until a temporary copy shows up in site, or the program has ended, before sending
        // the signal. The argument after the script becomes "$0", and the closing wait makes the
        // program's status that of the shell.
        const std::string script =
            ignore + "\"$0\" -t 2 site & pid=$!; " +
            "while kill -0 $pid 2>/dev/null && ! ls site/.*.tmp >/dev/null 2>&1; do sleep 0.01; "
            "done; kill -" +
            signal_name + " $pid; wait $pid";
        const auto result = kestal::test::run("/bin/sh", {"-c", script, program}, options);
        // Had the signal ended the program, wait would give 128 plus its number: 129 for HUP, 130
        // for INT.
        EXPECT_EQ(result.status, 0) << result.err;
        expect_complete_copies(dir.path());
        // Two inputs and eight copies: the run went on to the end.
        EXPECT_EQ(files_below(dir.path() / "site").size(), 10U);
    }
}

// A run killed outright leaves its temporary copies; the next run takes none of them for a
// file to compress, removes them, and leaves a user's file of a like name alone.
TEST(Program, RunAfterAHardKillRemovesItsLeftovers) {
    TempDir dir;
    dir.write("site/big.js", web_text(300000, 5));
    // Close to the form of a temporary copy, but with no encoding such as br or gz before the last
    // two parts.
    dir.write("site/.notes.txt.abcd1234.tmp", "a user's file");
    kestal::test::RunOptions options;
    options.working_directory = dir.path().string();
    // The program's own output is thrown away, so what the shell prints is the directory listing
    // made after the kill.
    const std::string script =
        "\"$0\" -t 4 site >/dev/null & pid=$!; "
        "while kill -0 $pid 2>/dev/null && ! ls site/.big.js.*.tmp >/dev/null 2>&1; do sleep "
        "0.01; done; kill -KILL $pid; wait $pid; ls -a site";
    const auto killed = kestal::test::run("/bin/sh", {"-c", script, program}, options);
    // Without a leftover in the listing the second run would have nothing to remove and would
    // prove nothing.
    ASSERT_NE(killed.out.find(".big.js."), std::string::npos) << killed.out;

    const auto result = kestal::test::run(program, {"site"}, options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Compressing asset at site/big.js...\n"), std::string::npos);
    EXPECT_NE(result.out.find("Compressing asset at site/.notes.txt.abcd1234.tmp...\n"),
              std::string::npos);
    // One line for each of the two inputs, so no leftover was compressed.
    EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 2) << result.out;
    const auto names = files_below(dir.path() / "site");
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& name) { return name.starts_with(".big.js"); }),
              0)
        << testing::PrintToString(names);
    // Two inputs with four copies each. Counted here because expect_complete_copies would reject
    // the user's file for its .tmp ending.
    EXPECT_EQ(names.size(), 10U) << testing::PrintToString(names);
}

}  // namespace
