/*
 * Builds small directory trees in a temporary directory and checks which paths
 * `expand_file_pattern` returns for them, in which order and with which errors. Failure comes on
 * two levels: a malformed pattern fails the whole call, while a path that cannot be reached is an
 * error item inside a successful result. `expand_below` flattens both into plain strings with the
 * temporary root cut off, so tables can list short relative names. The fixture supplies a common
 * tree, to which single tests add links or change permissions.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kestal/common/file_pattern.hpp"
#include "support/temp_dir.hpp"

namespace kestal {
namespace {

namespace fs = std::filesystem;

// Paths relative to `root`, errors as "error: " and their text.
std::vector<std::string> expand_below(const fs::path& root, std::string_view pattern) {
    // The slash belongs to the prefix, so cutting it off leaves "sub/c.kdl" and not "/c.kdl" or
    // "/sub/c.kdl".
    const std::string prefix = root.string() + "/";
    auto items = expand_file_pattern(prefix + std::string(pattern));
    if (!items) {
        return {"pattern: " + items.error()};
    }
    std::vector<std::string> out;
    // The order of the items is kept, so the comparisons in the tests check sorting as well as
    // matching.
    for (const auto& item : *items) {
        if (!item) {
            out.push_back("error: " + item.error());
        } else if (item->starts_with(prefix)) {
            out.push_back(item->substr(prefix.size()));
        } else {
            // A path without the root in front gets a marker that no expected list contains, so it
            // fails the comparison visibly.
            out.push_back("outside: " + *item);
        }
    }
    return out;
}

class FilePatternTest : public ::testing::Test {
  protected:
    // The files are empty because only names matter. "b.kdl" and "B.kdl" show case sensitivity,
    // "br[ack]et.kdl" needs its brackets escaped, and "é.kdl" has a letter of more than one byte.
    void SetUp() override {
        for (const char* name :
             {"a.kdl", "b.kdl", "B.kdl", ".hidden.kdl", "notes.txt", "sub/c.kdl",
              "sub/deeper/d.kdl", "sub/deeper/e.txt", "other/f.kdl", "br[ack]et.kdl", "é.kdl"}) {
            dir.write(name, "");
        }
    }
    // GoogleTest constructs a new fixture object for each test, so links and permissions made by
    // one test do not reach the next.
    test::TempDir dir;
};

TEST_F(FilePatternTest, MatchesExistingPathsInNameOrder) {
    using List = std::vector<std::string>;
    const std::pair<std::string_view, List> cases[] = {
        {"*.kdl", {".hidden.kdl", "B.kdl", "a.kdl", "b.kdl", "br[ack]et.kdl", "é.kdl"}},
        {"?.kdl", {"B.kdl", "a.kdl", "b.kdl", "é.kdl"}},
        {"[ab].kdl", {"a.kdl", "b.kdl"}},
        {"[!ab].kdl", {"B.kdl", "é.kdl"}},
        {"[a-z].kdl", {"a.kdl", "b.kdl"}},
        {"[]a].kdl", {"a.kdl"}},
        {"br[[]ack[]]et.kdl", {"br[ack]et.kdl"}},
        {"A.kdl", {}},
        {"a.kdl", {"a.kdl"}},
        {"missing.kdl", {}},
        {"missing/*.kdl", {}},
        {"a.kdl/*", {}},
        {"a.kdl/x.kdl", {}},
        {"*",
         {".hidden.kdl", "B.kdl", "a.kdl", "b.kdl", "br[ack]et.kdl", "notes.txt", "other", "sub",
          "é.kdl"}},
        {"*/c.kdl", {"sub/c.kdl"}},
        {"sub/*", {"sub/c.kdl", "sub/deeper"}},
        {"s*b/de?per/*.kdl", {"sub/deeper/d.kdl"}},
        {"**/*.kdl",
         {".hidden.kdl", "B.kdl", "a.kdl", "b.kdl", "br[ack]et.kdl", "other/f.kdl", "sub/c.kdl",
          "sub/deeper/d.kdl", "é.kdl"}},
        {"sub/**/d.kdl", {"sub/deeper/d.kdl"}},
        {"sub/**/**/*.txt", {"sub/deeper/e.txt"}},
        {"sub/**", {"sub/c.kdl", "sub/deeper", "sub/deeper/d.kdl", "sub/deeper/e.txt"}},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(expand_below(dir.path(), pattern), expected) << pattern;
    }
}

TEST(FilePattern, RejectsMalformedPatterns) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"a/***.kdl",
         "Pattern syntax error near position 4: wildcards are either regular `*` or "
         "recursive `**`"},
        {"a**",
         "Pattern syntax error near position 1: recursive wildcards must form a single path "
         "component"},
        {"**a/b",
         "Pattern syntax error near position 0: recursive wildcards must form a single "
         "path component"},
        {"conf/[abc.kdl", "Pattern syntax error near position 5: invalid range pattern"},
        {"é/[!", "Pattern syntax error near position 2: invalid range pattern"},
        {"[]", "Pattern syntax error near position 0: invalid range pattern"},
    };
    for (const auto& [pattern, expected] : cases) {
        auto items = expand_file_pattern(pattern);
        // Calling `error()` on a result that holds a value is undefined, so this check must end
        // the test.
        ASSERT_FALSE(items.has_value()) << pattern;
        EXPECT_EQ(items.error(), expected) << pattern;
    }
}

TEST_F(FilePatternTest, ResolvesRelativePatternsAgainstTheWorkingDirectory) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path());
    auto items = expand_file_pattern("sub/*.kdl");
    auto plain = expand_file_pattern("a.kdl");
    auto recursive = expand_file_pattern("**/d.kdl");
    auto dotted = expand_file_pattern("./sub/../sub/*.kdl");
    // The working directory belongs to the whole process. It is restored before the first ASSERT,
    // which would return early and leave later tests running in the wrong place.
    fs::current_path(previous);
    ASSERT_TRUE(items.has_value() && plain.has_value() && recursive.has_value() &&
                dotted.has_value());
    // The directory part comes back as the pattern spelled it, dots included, rather than
    // normalized.
    EXPECT_EQ(*dotted, std::vector<FilePatternItem>{"./sub/../sub/c.kdl"});
    EXPECT_EQ(*items, std::vector<FilePatternItem>{"sub/c.kdl"});
    EXPECT_EQ(*plain, std::vector<FilePatternItem>{"a.kdl"});
    EXPECT_EQ(*recursive, std::vector<FilePatternItem>{"sub/deeper/d.kdl"});
}

TEST_F(FilePatternTest, FollowsLinksButEndsOverALinkCycle) {
    // A link target is resolved from the link's own directory, so "sub/up" leads back to the root
    // and closes a cycle.
    fs::create_directory_symlink("..", dir.path() / "sub" / "up");
    fs::create_directory_symlink("../sub/deeper", dir.path() / "other" / "link");
    fs::create_symlink("nowhere.kdl", dir.path() / "dangling.kdl");
    // The file is found through "other/link" and at its real place, but not again through
    // "sub/up".
    EXPECT_EQ(expand_below(dir.path(), "**/d.kdl"),
              (std::vector<std::string>{"other/link/d.kdl", "sub/deeper/d.kdl"}));
    // The name of the dangling link matches, but its target does not exist, so it gives neither an
    // item nor an error.
    EXPECT_EQ(expand_below(dir.path(), "d*.kdl"), std::vector<std::string>{});
    EXPECT_EQ(expand_below(dir.path(), "dangling.kdl"), std::vector<std::string>{});
}

// A path that may be there but cannot be reached is an error, named with the system's reason,
// whether a wildcard lists it or the pattern names it; one that is not there is no item.
TEST_F(FilePatternTest, ReportsPathsThatCannotBeReached) {
    fs::create_directory_symlink("loop", dir.path() / "loop");
    fs::create_directory(dir.path() / "cycle");
    fs::create_symlink("self.kdl", dir.path() / "cycle" / "self.kdl");
    // With 300 characters the name exceeds the 255 bytes that common Linux file systems allow.
    const std::string long_name(300, 'n');
    const auto error = [&](std::string_view path, std::string_view reason) {
        return "error: attempting to read `" + dir.path().string() + "/" + std::string(path) +
               "` resulted in an error: " + std::string(reason);
    };
    const std::string loop_reason = "Too many levels of symbolic links (os error 40)";
    // With a wildcard the error names the directory that could not be listed, "loop"; without one
    // it names the full path that was looked up, "loop/a.kdl".
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"loop/*.kdl", {error("loop", loop_reason)}},
        {"loop/a.kdl", {error("loop/a.kdl", loop_reason)}},
        {"loop/**/a.kdl", {error("loop", loop_reason)}},
        {"cycle/*.kdl", {error("cycle/self.kdl", loop_reason)}},
        {"cycle/self.kdl", {error("cycle/self.kdl", loop_reason)}},
        {"cycle/**", {error("cycle/self.kdl", loop_reason)}},
        {long_name + ".kdl", {error(long_name + ".kdl", "File name too long (os error 36)")}},
    };
    for (const auto& [pattern, expected] : cases) {
        EXPECT_EQ(expand_below(dir.path(), pattern), expected) << pattern;
    }
}

TEST_F(FilePatternTest, ReportsUnreadableDirectories) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    // The files must exist before the permissions go, since nothing can be created in the
    // directories afterwards.
    dir.write("locked/x.kdl", "");
    dir.write("unsearchable/x.kdl", "");
    fs::permissions(dir.path() / "locked", fs::perms::none);
    // Read without search permission lets the names be listed but not the entries be examined, so
    // the error names "x.kdl" and not its directory.
    fs::permissions(dir.path() / "unsearchable", fs::perms::owner_read);
    const std::string prefix = "error: attempting to read `" + dir.path().string() + "/";
    const std::string denied = "` resulted in an error: Permission denied (os error 13)";
    EXPECT_EQ(expand_below(dir.path(), "locked/*.kdl"),
              std::vector<std::string>{prefix + "locked" + denied});
    EXPECT_EQ(expand_below(dir.path(), "locked/x.kdl"),
              std::vector<std::string>{prefix + "locked/x.kdl" + denied});
    EXPECT_EQ(expand_below(dir.path(), "unsearchable/*.kdl"),
              std::vector<std::string>{prefix + "unsearchable/x.kdl" + denied});
}

}  // namespace
}  // namespace kestal
