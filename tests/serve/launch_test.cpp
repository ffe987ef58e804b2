#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kestal/common/new_file.hpp"
#include "launch.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kestal::test::read_file;
using kestal::test::TempDir;

// Six letters or digits between a fixed start of 13 characters and the suffix; `regex_match` needs
// the whole name to fit, so a longer random part fails too.
const std::regex temp_name(R"(kestal-serve-[A-Za-z0-9]{6}\.conf)");

// A directory that cannot be opened gives an empty list, because the iterator gets an error code
// instead of throwing.
std::vector<fs::path> files_in(const fs::path& dir) {
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(dir, error)) {
        files.push_back(entry.path());
    }
    return files;
}

// The returned source keeps a reference to `calls`, which has to outlive it. Successive calls give
// different seeds, 0x1234567 and then 0x2468ACE, and leave the number of calls in `calls`.
kestal::serve::SeedSource counting_seed(int& calls) {
    return [&calls]() -> std::expected<std::uint64_t, kestal::SystemError> {
        return static_cast<std::uint64_t>(++calls) * std::uint64_t{0x1234567};
    };
}

TEST(TempConfigFile, CreatesPrivateFileClosedOnExec) {
    TempDir dir;
    auto config = kestal::serve::create_temp_config_file();
    ASSERT_TRUE(config) << config.error();
    // This first file was made with the default arguments, not in `dir`, so the test removes it
    // itself.
    fs::remove(config->path);

    auto created = kestal::serve::create_temp_config_file(dir.path(), kestal::create_new_file,
                                                          [] { return std::uint64_t{7}; });
    ASSERT_TRUE(created) << created.error();
    EXPECT_EQ(created->path.parent_path(), dir.path());
    EXPECT_TRUE(std::regex_match(created->path.filename().string(), temp_name)) << created->path;
    struct stat info {};
    ASSERT_EQ(::stat(created->path.c_str(), &info), 0);
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so the check is
    // for read and write by the owner and nothing else.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // Without this flag the descriptor would stay open across exec and reach the server that
    // replaces the launcher.
    EXPECT_NE(::fcntl(created->file.fd(), F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(::fcntl(created->file.fd(), F_GETFL) & O_ACCMODE, O_RDWR);

    ASSERT_TRUE(kestal::serve::write_config(*created, "text\n"));
    EXPECT_EQ(read_file(created->path), "text\n");
}

// The opener refuses twice and then creates the file for real. Both EEXIST and EADDRINUSE have to
// count as a taken name, and one seed has to serve all three draws.
TEST(TempConfigFile, TakenNamesAreRedrawn) {
    TempDir dir;
    int seeds = 0;
    std::vector<std::string> tried;
    auto config = kestal::serve::create_temp_config_file(
        dir.path(),
        [&tried](
            const std::string& path) -> std::expected<kestal::FileHandle, kestal::SystemError> {
            tried.push_back(path);
            if (tried.size() == 1) {
                return std::unexpected(kestal::SystemError{EEXIST});
            }
            if (tried.size() == 2) {
                return std::unexpected(kestal::SystemError{EADDRINUSE});
            }
            return kestal::create_new_file(path);
        },
        counting_seed(seeds));
    ASSERT_TRUE(config) << config.error();
    ASSERT_EQ(tried.size(), 3u);
    EXPECT_NE(tried[0], tried[1]);
    EXPECT_EQ(config->path, tried[2]);
    EXPECT_EQ(seeds, 1);
    // The two refused names never reached the disk, so the third is the only file.
    EXPECT_EQ(files_in(dir.path()).size(), 1u);
}

// A missing directory is no name collision: the opener's own ENOENT has to come back, not the
// message about too many files.
TEST(TempConfigFile, OtherFailuresStopAtOnce) {
    TempDir dir;
    int seeds = 0;
    auto config = kestal::serve::create_temp_config_file(
        dir.path() / "missing", kestal::create_new_file, counting_seed(seeds));
    ASSERT_FALSE(config);
    // The comparison stops before the six random characters, which the test cannot know.
    const std::string prefix = "No such file or directory (os error 2) at path \"" +
                               (dir.path() / "missing").string() + "/kestal-serve-";
    EXPECT_EQ(config.error().substr(0, prefix.size()), prefix) << config.error();
}

// Every name taken: the generator is reseeded before the fourth attempt, the names stay
// uniform over the 62 characters, and the error names the directory.
TEST(TempConfigFile, AllNamesTaken) {
    TempDir dir;
    int seeds = 0;
    std::size_t attempts = 0;
    std::map<char, std::size_t> counts;
    // One flag gathers the result of every attempt, so a wrong name format fails once after the
    // loop and not once for each name.
    bool all_match = true;
    auto config = kestal::serve::create_temp_config_file(
        dir.path(),
        [&](const std::string& path) -> std::expected<kestal::FileHandle, kestal::SystemError> {
            ++attempts;
            const std::string name = fs::path(path).filename().string();
            all_match = all_match && std::regex_match(name, temp_name);
            // Skips the 13 characters of "kestal-serve-" and takes the six drawn ones, so
            // "kestal-serve-aB3xYz.conf" counts a, B, 3, x, Y and z.
            for (const char c : name.substr(13, 6)) {
                ++counts[c];
            }
            return std::unexpected(kestal::SystemError{EEXIST});
        },
        counting_seed(seeds));
    ASSERT_FALSE(config);
    EXPECT_EQ(config.error(),
              "too many temporary files exist at path \"" + dir.path().string() + "\"");
    EXPECT_EQ(attempts, kestal::serve::temp_config_attempts);
    // One seed starts the generator and the second is the single reseeding; the many later
    // attempts ask for no more.
    EXPECT_EQ(seeds, 2);
    EXPECT_TRUE(all_match);
    // A character that was never drawn has no entry in the map, so the loop below could not notice
    // it; this size check does.
    ASSERT_EQ(counts.size(), 62u);
    // 6 * 65536 / 62 draws expected for each; the bounds are about ten standard deviations.
    for (const auto& [c, count] : counts) {
        // In numbers, 393216 draws over 62 characters give about 6342 each, with a standard
        // deviation near 79.
        EXPECT_GT(count, 5550u) << c;
        EXPECT_LT(count, 7150u) << c;
    }
}

// An error from the seed source is not passed on: the file is still created.
TEST(TempConfigFile, FailingSeedSourceStillGivesNames) {
    TempDir dir;
    auto config = kestal::serve::create_temp_config_file(
        dir.path(), kestal::create_new_file,
        []() -> std::expected<std::uint64_t, kestal::SystemError> {
            return std::unexpected(kestal::SystemError{EIO});
        });
    ASSERT_TRUE(config) << config.error();
}

// The launcher path itself is never created, since only its directory matters. With nothing beside
// it the bare name comes back, which leaves the choice to the search through PATH; once a file
// named kestal exists there, even an empty one, its full path is returned.
TEST(FindServerProgram, BesideTheLauncherElseBareName) {
    TempDir dir;
    const fs::path launcher = dir.path() / "kestal-serve";
    EXPECT_EQ(kestal::serve::find_server_program(launcher), "kestal");
    dir.write("kestal", "");
    EXPECT_EQ(kestal::serve::find_server_program(launcher), (dir.path() / "kestal").string());
}

// A launcher copy in bin/ with the stand-in server beside it (unless a test removes it),
// and a temporary directory of its own.
class Launcher : public testing::Test {
  protected:
    Launcher() {
        fs::create_directories(bin());
        fs::create_directories(tmp());
        fs::create_directories(report());
        // The launcher looks for the server in its own directory, so both are copied into one that
        // the test controls and can change without touching the build's files.
        fs::copy_file(KESTAL_SERVE_PATH, bin() / "kestal-serve");
        fs::copy_file(KESTAL_STAND_IN_PATH, bin() / "kestal");
    }

    fs::path bin() const { return dir_.path() / "bin"; }
    fs::path tmp() const { return dir_.path() / "tmp"; }
    fs::path report() const { return dir_.path() / "report"; }
    // Never created, so a PATH that names it finds no program.
    fs::path empty_path_dir() const { return dir_.path() / "nothing"; }
    const fs::path& root() const { return dir_.path(); }

    // Runs the launcher copy to its end. `env` is taken by value because the defaults are filled
    // into it.
    kestal::test::RunResult serve(const std::vector<std::string>& args,
                                  std::map<std::string, std::optional<std::string>> env = {},
                                  const std::string& working_directory = {}) const {
        env.try_emplace("TMPDIR", tmp().string());
        env.try_emplace("KESTAL_STAND_IN_REPORT", report().string());
        env.try_emplace("PATH", empty_path_dir().string());
        return kestal::test::run((bin() / "kestal-serve").string(), args,
                                 {.stdin_text = "",
                                  .working_directory = working_directory,
                                  .environment = env,
                                  .feed_stdin = false});
    }

    // The arguments the stand-in was started with, one per element.
    std::vector<std::string> server_args(const fs::path& report_dir) const {
        std::vector<std::string> args;
        std::string text = read_file(report_dir / "args");
        for (std::size_t start = 0; start < text.size();) {
            const auto end = text.find('\n', start);
            args.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return args;
    }
    std::vector<std::string> server_args() const { return server_args(report()); }

  private:
    TempDir dir_;
};

// What the launcher writes when no option is given. It is compared byte for byte, so a change to
// the generated layout has to be made here as well.
const std::string default_text =
    "# Generated by kestal-serve\n{\n  tcp {\n    listen \"127.0.0.1\"\n  }\n\n}\n\n*:3000 {\n"
    "  root \".\"\n  index \"index.html\" \"index.htm\" \"index.xhtml\"\n  console_log\n}\n";

const std::string default_tree =
    "(# Generated by kestal-serve) "
    "(global {(dir tcp {(dir listen \"127.0.0.1\")})}) "
    "(host *:3000 {"
    "(dir root \".\") "
    "(dir index \"index.html\" \"index.htm\" \"index.xhtml\") "
    "(dir console_log)}) "
    "blank2=1";

TEST_F(Launcher, StartsServerBesideItWithTheFile) {
    auto result = serve({});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");

    const auto args = server_args();
    // Stops the test before the indexing below can run past the end.
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], (bin() / "kestal").string());
    EXPECT_EQ(args[1], "run");
    EXPECT_EQ(args[2], "-c");
    const fs::path config = args[3];
    EXPECT_EQ(config.parent_path(), tmp());
    EXPECT_TRUE(std::regex_match(config.filename().string(), temp_name)) << config;

    // The file stays, private, and the server read what it holds.
    EXPECT_EQ(read_file(config), default_text);
    EXPECT_EQ(read_file(report() / "config"), default_text);
    EXPECT_EQ(read_file(report() / "tree"), default_tree);
    struct stat info {};
    ASSERT_EQ(::stat(config.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(files_in(tmp()).size(), 1u);

    // The server replaced the launcher: its parent is this test, and it holds no handle to
    // the file that the launcher opened.
    EXPECT_EQ(read_file(report() / "process"),
              "parent " + std::to_string(::getpid()) + "\ninherited 0\n");
}

TEST_F(Launcher, ServerReadsEveryOption) {
    // The repeated `-c` adds a user each time, and `-i` takes values up to the next option.
    auto result = serve({"--forward-proxy",
                         "--disable-brute-protection",
                         "--disable-console-log",
                         "-d",
                         "--compress",
                         "false",
                         "-c",
                         "alice:$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA",
                         "-c",
                         "bob-2:H:2",
                         "-c",
                         "\u00E9lise:H3",
                         "-c",
                         "nocolon",
                         "-i",
                         "page.html",
                         "index.htm",
                         "-l",
                         "::1",
                         "-p",
                         "0",
                         "-r",
                         "site"});
    EXPECT_EQ(result.status, 0) << result.err;
    // A credential splits at its first colon, so "bob-2:H:2" becomes user bob-2 with "H:2", and
    // "nocolon" yields no user at all. `console_log` is absent because the options turn it off.
    EXPECT_EQ(read_file(report() / "tree"),
              "(# Generated by kestal-serve) "
              "(global {(dir tcp {(dir listen \"::1\")})}) "
              "(host *:0 {"
              "(dir root \"site\") "
              "(dir forward_proxy {(dir allow_domains \"*\") (dir allow_ports i:80 i:443)}) "
              "(dir basic_auth {"
              "(dir realm \"Restricted Access\") "
              "(dir users {"
              "(dir alice \"$argon2id$v=19$m=19456,t=2,p=1$c2FsdA$aGFzaA\") "
              "(dir bob-2 \"H:2\") "
              "(dir \u00E9lise \"H3\")}) "
              "(dir brute_force_protection {(dir enabled b:false)})}) "
              "(dir directory_listing) "
              "(dir index \"page.html\" \"index.htm\") "
              "(dir compressed b:false)}) "
              "blank2=1");
}

// Whatever the quoted values hold, the server reads back exactly the given text.
TEST_F(Launcher, QuotedValuesReadBackUnchanged) {
    // Each text holds something the configuration syntax could take for its own: escapes, quotes,
    // line breaks, comment signs, braces or a raw string's opening.
    const std::string texts[] = {
        R"(C:\sites\www)",
        R"(say "hi")",
        R"(\"\\")",
        "line\nbreak",
        "cr\r\ntab\t",
        "caf\xC3\xA9 \xE2\x9C\x93",
        "# not a comment",
        "a } b { c ; d",
        "}}",
        "{ {",
        "r\"raw\"",
        "trailing\\",
    };
    for (const std::string& text : texts) {
        // One run puts the text into three directives. The "plain" after it shows that the quoted
        // value ended where it should.
        auto result = serve({"-l", text, "-r", text, "-i", text, "plain"});
        // Has to stop the test: after a failed run the report would still hold the tree of the
        // text before.
        ASSERT_EQ(result.status, 0) << text << "\n" << result.err;
        const std::string tree = read_file(report() / "tree");
        // The tree shows a value between quotes without escaping it, so `say "hi"` is looked for
        // as `"say "hi""`.
        const std::string quoted = '"' + text + '"';
        EXPECT_NE(tree.find("(dir listen " + quoted + ")"), std::string::npos) << tree;
        EXPECT_NE(tree.find("(dir root " + quoted + ")"), std::string::npos) << tree;
        EXPECT_NE(tree.find("(dir index " + quoted + " \"plain\")"), std::string::npos) << tree;
    }
}

TEST_F(Launcher, PassesTheServersEndOn) {
    for (const char* status : {"0", "1", "3"}) {
        auto result = serve({}, {{"KESTAL_STAND_IN_EXIT", status}});
        EXPECT_EQ(result.status, std::atoi(status)) << result.err;
        EXPECT_EQ(result.err, "");
    }
    // A death by signal has to arrive as a signal, not as an exit status made from it; `run` then
    // leaves `status` at -1.
    auto killed = serve({}, {{"KESTAL_STAND_IN_SIGNAL", std::to_string(SIGTERM)}});
    EXPECT_EQ(killed.signal, SIGTERM);
    EXPECT_EQ(killed.status, -1);
}

TEST_F(Launcher, ProgramSearchWhenNothingBesideIt) {
    fs::create_directories(root() / "search");
    fs::rename(bin() / "kestal", root() / "search" / "kestal");
    // The first PATH entry does not exist, so the search has to go on to the second.
    auto result =
        serve({}, {{"PATH", empty_path_dir().string() + ":" + (root() / "search").string()}});
    EXPECT_EQ(result.status, 0) << result.err;
    const auto args = server_args();
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0], "kestal");
    EXPECT_EQ(read_file(args[3]), default_text);
}

TEST_F(Launcher, BesideWinsOverProgramSearch) {
    fs::create_directories(root() / "search");
    fs::copy_file(bin() / "kestal", root() / "search" / "kestal");
    auto result = serve({}, {{"PATH", (root() / "search").string()}});
    EXPECT_EQ(result.status, 0) << result.err;
    // Both copies are the same program, so only the path in its first argument tells which one
    // ran.
    EXPECT_EQ(server_args().at(0), (bin() / "kestal").string());
}

// The configuration is written before the server is started, so it stays behind when the start
// fails.
TEST_F(Launcher, NoServerAnywhere) {
    fs::remove(bin() / "kestal");
    auto result = serve({"-p", "8080"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Failed to execute kestal: No such file or directory (os error 2)\n");
    const auto left = files_in(tmp());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(read_file(left[0]).find("*:8080 {\n"), std::string::npos);
}

TEST_F(Launcher, MissingTemporaryDirectory) {
    const fs::path missing = root() / "missing";
    auto result = serve({}, {{"TMPDIR", missing.string()}});
    EXPECT_EQ(result.status, 1);
    const std::string prefix =
        "Failed to create temporary file: No such file or directory (os "
        "error 2) at path \"" +
        missing.string() + "/kestal-serve-";
    EXPECT_EQ(result.err.substr(0, prefix.size()), prefix) << result.err;
    // Exactly one line, so no second message follows the first failure.
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(report() / "args"));
}

TEST_F(Launcher, RelativeTemporaryDirectoryIsMadeAbsolute) {
    auto result = serve({}, {{"TMPDIR", "tmp"}}, root().string());
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(fs::path(server_args().at(3)).parent_path(), tmp());
}

// An empty TMPDIR names no directory: the file goes to /tmp, not to the working directory,
// which is often the root being served.
TEST_F(Launcher, EmptyTemporaryDirectoryIsTheSystemsOwn) {
    auto result = serve({}, {{"TMPDIR", ""}}, root().string());
    EXPECT_EQ(result.status, 0) << result.err;
    const fs::path file = server_args().at(3);
    EXPECT_EQ(file.parent_path(), "/tmp");
    // This file lies outside the fixture's own directory, so the test removes it.
    fs::remove(file);
}

TEST_F(Launcher, RefusedCommandLinesCreateNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"-c", "1alice:H1"}, {"-c", "snippet:H1"}, {"-c", "alice:{{x}}"},    {"-l", "{{x}}"},
        {"-r", "a{{b"},      {"-i", "x{{"},        {"-p", "70000"},          {"--version"},
        {"stray"},           {"-p", "0x50"},       {"--forward-proxy=true"},
    };
    for (const auto& args : cases) {
        auto result = serve(args);
        EXPECT_EQ(result.status, 2) << args[0];
        // The message has to name the refused argument: the part before the first colon, "1alice"
        // for "1alice:H1", or all of it when there is none, as with "70000", since `substr` with
        // npos keeps the whole text.
        EXPECT_NE(result.err.find(args.back().substr(0, args.back().find(':'))), std::string::npos)
            << result.err;
    }
    auto help = serve({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("Usage: kestal-serve"), std::string::npos);
    // Checked once after all runs, so a file left by any refused command line or by the help would
    // show.
    EXPECT_TRUE(files_in(tmp()).empty());
    EXPECT_FALSE(fs::exists(report() / "args"));
}

TEST_F(Launcher, TwoLaunchersAtOnceGetTwoFiles) {
    const fs::path reports[] = {root() / "report1", root() / "report2"};
    kestal::test::RunResult results[2];
    {
        // The vector's destruction at the end of this block joins both threads, so the results are
        // complete before they are read.
        std::vector<std::jthread> runs;
        for (int i = 0; i < 2; ++i) {
            fs::create_directories(reports[i]);
            // `i` is captured by value because the loop changes it; each thread writes only its
            // own element of `results`, so no lock is needed.
            runs.emplace_back([&, i] {
                results[i] = serve({}, {{"KESTAL_STAND_IN_REPORT", reports[i].string()}});
            });
        }
    }
    for (const auto& result : results) {
        EXPECT_EQ(result.status, 0) << result.err;
    }
    EXPECT_NE(server_args(reports[0]).at(3), server_args(reports[1]).at(3));
    EXPECT_EQ(files_in(tmp()).size(), 2u);
}

}  // namespace
