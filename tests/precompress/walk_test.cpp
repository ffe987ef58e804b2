/*
 * Calls the directory walk and its name rules directly, on trees of files, links and fifos built
 * in a TempDir. The helper walk() flattens a result into a list of paths, or one "error: " string,
 * so that success and failure can be compared the same way. The order of entries in a directory is
 * unspecified, so lists of several paths are sorted before they are compared. The last test forks
 * a child without root's rights, because root can read a directory whatever its permissions.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "asset_walk.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kestal::precompress::collect_asset_paths;
using kestal::test::TempDir;

// Keeps the path and drops the identity, which depends on the file system and cannot be written
// down as an expected value.
std::vector<std::string> paths_of(const std::vector<kestal::precompress::AssetFile>& files) {
    std::vector<std::string> paths;
    for (const auto& file : files) {
        paths.push_back(file.path);
    }
    return paths;
}

// Takes a copy, so the caller's list stays in walk order and a braced list can be passed directly.
std::vector<std::string> sorted(std::vector<std::string> values) {
    std::sort(values.begin(), values.end());
    return values;
}

// The walk's paths, or its error text.
std::vector<std::string> walk(const std::string& path) {
    auto files = collect_asset_paths(path);
    // Any paths found before the error are not part of the result, so the error text stands alone.
    if (!files) {
        return {"error: " + files.error()};
    }
    return paths_of(files->files);
}

TEST(ExtensionOf, TakesThePartAfterTheLastDot) {
    struct Case {
        std::string name;
        std::optional<std::string> extension;
    };
    // A dot that begins the name starts no extension, so .htaccess has none, while the second dot
    // of "..double" does start one. A final dot gives an empty extension, which is not the same as
    // none.
    const Case cases[] = {
        {"style.css", "css"}, {"archive.tar.gz", "gz"}, {"file.", ""},          {".htaccess", {}},
        {"README", {}},       {".config.json", "json"}, {"..double", "double"}, {"a.b.", ""},
    };
    for (const Case& c : cases) {
        const auto extension = kestal::precompress::extension_of(c.name);
        // Converted to an optional of an owned string, so both sides have one type and empty stays
        // apart from absent.
        EXPECT_EQ(extension ? std::optional<std::string>(*extension) : std::nullopt, c.extension)
            << c.name;
    }
}

TEST(IsSkippedName, ExactCaseSensitiveMatch) {
    struct Case {
        std::string name;
        bool skipped;
    };
    // Only the part after the last dot counts: archive.gz.txt is kept for its txt, and "y.jpg "
    // for the space after jpg. A bare "jpg" has no extension to match, nor does ".png".
    const Case cases[] = {
        {"photo.jpg", true},       {"app.js.gz", true},
        {"data.deflate", true},    {"x.br", true},
        {"x.zst", true},           {"a.7z", true},
        {"b.vbox-extpack", true},  {"c.zip", true},
        {"d.xps", true},           {"Photo.JPG", false},
        {"x.Gz", false},           {"y.jpg ", false},
        {"notes.", false},         {".htaccess", false},
        {".png", false},           {"index.html", false},
        {"z.\xFF\xFE", false},     {"jpg", false},
        {"archive.gz.txt", false}, {"deflate", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kestal::precompress::is_skipped_name(c.name), c.skipped) << c.name;
    }
}

TEST(CollectAssetPaths, SkipsNamesAndWalksDepthFirst) {
    TempDir dir;
    for (const char* name :
         {"index.html", "app.js.gz", "photo.jpg", "Photo.JPG", "notes.", ".htaccess",
          "data.deflate", "x.Gz", "y.jpg ", "z.\xFF", "fonts.zip/font.css", "css/a.css",
          "css/b.css", "css/deeper/c.css", "only-skipped/x.png"}) {
        // The extension rule covers directories met on the way as well: font.css is missing from
        // the expected list because it lies in fonts.zip.
        dir.write(name, "content");
    }
    fs::create_directory(dir.path() / "empty");
    // Given with a trailing separator, which the joined paths do not double.
    const std::string root = dir.path().string() + "/";
    const auto paths = walk(root);
    const std::vector<std::string> expected = {
        root + "index.html", root + "Photo.JPG",       root + "notes.", root + ".htaccess",
        root + "x.Gz",       root + "y.jpg ",          root + "z.\xFF", root + "css/a.css",
        root + "css/b.css",  root + "css/deeper/c.css"};
    EXPECT_EQ(sorted(paths), sorted(expected));
    // A subdirectory's files stand together where its entry stands.
    const auto first_css =
        std::find(paths.begin(), paths.end(), root + "css/a.css") - paths.begin();
    const auto first_b = std::find(paths.begin(), paths.end(), root + "css/b.css") - paths.begin();
    const auto first_c =
        std::find(paths.begin(), paths.end(), root + "css/deeper/c.css") - paths.begin();
    const auto low = std::min({first_css, first_b, first_c});
    // Three different positions with a spread of 2 are neighbours, such as 4, 5 and 6; a file of
    // the root between them would make it at least 3. The order among the three is left open.
    EXPECT_EQ(std::max({first_css, first_b, first_c}) - low, 2);
}

// The program's own temporary copies are never files to compress; those beside their file are
// leftovers of a killed run. Names of another form are a user's files like any other.
TEST(CollectAssetPaths, TemporaryCopiesAreNoAssets) {
    TempDir dir;
    // A temporary copy is a dot, the file's name, an encoding, eight lower-case letters or digits,
    // and .tmp. The last three names miss that form by lacking the encoding, using capitals, and
    // having seven characters.
    for (const char* name :
         {"index.html", ".index.html.br.0a1b2c3d.tmp", ".index.html.deflate.zz00zz00.tmp",
          ".gone.css.gz.0a1b2c3d.tmp", ".notes.txt.0a1b2c3d.tmp", ".index.html.br.0A1B2C3D.tmp",
          ".index.html.br.0a1b2c3.tmp"}) {
        dir.write(name, "content");
    }
    const std::string root = dir.path().string();
    const auto found = collect_asset_paths(root);
    ASSERT_TRUE(found);
    EXPECT_EQ(
        sorted(paths_of(found->files)),
        sorted({root + "/index.html", root + "/.notes.txt.0a1b2c3d.tmp",
                root + "/.index.html.br.0A1B2C3D.tmp", root + "/.index.html.br.0a1b2c3.tmp"}));
    // The copy of gone.css is in neither list: it has the form, so it is no asset, but with no
    // gone.css beside it it is not reported as a leftover either.
    EXPECT_EQ(sorted(found->leftovers), sorted({root + "/.index.html.br.0a1b2c3d.tmp",
                                                root + "/.index.html.deflate.zz00zz00.tmp"}));
}

TEST(CollectAssetPaths, PathsNamedDirectlyAreTakenAsWritten) {
    TempDir dir;
    dir.write("logo.png", "png");
    dir.write("old.gz", "gz");
    dir.write("bundle.zip/inner.css", "css");
    const std::string base = dir.path().string();
    // The skipped extensions apply to what the walk finds, not to the path it is given, be it a
    // file or a directory. The "/./" shows that the path is not normalized.
    EXPECT_EQ(walk(base + "/logo.png"), std::vector<std::string>{base + "/logo.png"});
    EXPECT_EQ(walk(base + "/./old.gz"), std::vector<std::string>{base + "/./old.gz"});
    EXPECT_EQ(walk(base + "/bundle.zip"), std::vector<std::string>{base + "/bundle.zip/inner.css"});
}

TEST(CollectAssetPaths, InvalidPaths) {
    TempDir dir;
    fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
    const std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A missing path, an empty one, a link to nothing and a fifo get the same error, as none of
    // them leads to a regular file or a directory.
    for (const std::string& path : {(dir.path() / "missing").string(), std::string(),
                                    (dir.path() / "dangling").string(), fifo}) {
        EXPECT_EQ(walk(path), std::vector<std::string>{"error: Invalid path"}) << path;
    }
}

TEST(CollectAssetPaths, FollowsLinksAndEndsOnCycles) {
    TempDir dir;
    dir.write("site/a/page.html", "page");
    dir.write("target.css", "css");
    const fs::path site = dir.path() / "site";
    // Link targets are relative to the directory that holds the link, so up leads from a back to
    // site, and self leads to site itself.
    fs::create_directory_symlink("..", site / "a" / "up");
    fs::create_directory_symlink(".", site / "self");
    fs::create_directory_symlink("a", site / "alias");
    fs::create_symlink(dir.path() / "target.css", site / "linked.css");
    // Inside a tree, a link to nothing, a fifo and a link to a fifo are passed over without an
    // error, unlike the same things given as the path itself.
    fs::create_symlink(dir.path() / "missing.css", site / "dangling.css");
    fs::create_symlink(site / "fifo", site / "to-fifo");
    ASSERT_EQ(::mkfifo((site / "fifo").c_str(), 0600), 0);
    const std::string root = site.string();
    // The cycles are not entered, and a directory is entered by the first name that reaches it.
    const auto paths = sorted(walk(root));
    // Must stop the test on failure, because the lines below index both elements.
    ASSERT_EQ(paths.size(), 2U) << testing::PrintToString(paths);
    EXPECT_TRUE(paths[0] == root + "/a/page.html" || paths[0] == root + "/alias/page.html")
        << paths[0];
    // The target lies outside the root, yet the path is that of the link.
    EXPECT_EQ(paths[1], root + "/linked.css");
}

TEST(CollectAssetPaths, LinksBetweenDirectoriesKeepTheWalkLinear) {
    // Each level reached by three names: a walk that entered a directory once per path to it
    // would read 3^24 directories.
    TempDir dir;
    fs::path level = dir.path() / "root";
    constexpr int levels = 24;
    // Every level gets the directory n, two links to it, and one file; the walk should therefore
    // yield 24 files. Entering by each name would triple the work at every level, to about 282
    // billion directories at the bottom.
    for (int i = 0; i < levels; ++i) {
        fs::create_directories(level / "n");
        fs::create_directory_symlink("n", level / "a");
        fs::create_directory_symlink("n", level / "b");
        std::ofstream(level / "f.css") << i;
        level /= "n";
    }
    const auto files = collect_asset_paths((dir.path() / "root").string());
    ASSERT_TRUE(files);
    ASSERT_EQ(files->files.size(), static_cast<std::size_t>(levels));
    // One name per level, and no two with the same copies.
    std::set<kestal::precompress::CopiesIdentity> identities;
    for (const auto& file : files->files) {
        EXPECT_TRUE(file.path.ends_with("/f.css")) << file.path;
        identities.insert(file.identity);
    }
    EXPECT_EQ(identities.size(), files->files.size());
}

TEST(CollectAssetPaths, EveryNameOfAFileIsItsOwn) {
    TempDir dir;
    const fs::path target = dir.write("site/f.css", "css");
    fs::create_symlink("f.css", dir.path() / "site" / "link.css");
    fs::create_hard_link(target, dir.path() / "site" / "hard.css");
    const std::string root = (dir.path() / "site").string();
    // Copies are written beside each name, so a symbolic or a hard link needs its own even though
    // the content is shared.
    EXPECT_EQ(sorted(walk(root)),
              sorted({root + "/f.css", root + "/hard.css", root + "/link.css"}));
}

TEST(CollectAssetPaths, DeepTreesNeedNoDeepRecursion) {
    TempDir dir;
    fs::path deep = dir.path() / "root";
    fs::create_directory(deep);
    // Each level adds two characters, so the path to leaf.css is over 2000 characters long.
    for (int i = 0; i < 1000; ++i) {
        deep /= "d";
        fs::create_directory(deep);
    }
    // write() gets a name relative to the temporary directory; the 1 skips the separator after
    // that directory's path.
    dir.write((deep / "leaf.css").string().substr(dir.path().string().size() + 1), "leaf");
    EXPECT_EQ(walk((dir.path() / "root").string()),
              std::vector<std::string>{(deep / "leaf.css").string()});
}

// Runs `body` in a child process that has given up root's right to read any directory, and
// returns what it wrote to its pipe.
std::string run_unprivileged(const std::function<std::string()>& body) {
    int pipe_ends[2];
    EXPECT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        // The group goes first, since a process that has given up user 0 may no longer change it.
        // When the tests do not run as root, the child keeps its user, whom the permissions
        // already bind.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(3);
        }
        const std::string text = body();
        // One write is enough for the short text sent here. The child leaves through _exit, so it
        // neither returns into the test framework nor flushes buffers copied from the parent.
        const ssize_t written = ::write(pipe_ends[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 4);
    }
    ::close(pipe_ends[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // Ends when no write end is left open, which is why the parent closes its own first. Reading
    // before waitpid keeps a child from blocking on a full pipe while the parent waits for it.
    while ((n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Exit status 3 means that the rights could not be dropped and 4 that the text was not fully
    // written; a child killed by a signal fails too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
}

TEST(CollectAssetPaths, UnreadableSubdirectoryFailsTheWholePath) {
    TempDir dir;
    dir.write("site/first.css", "first");
    dir.write("site/locked/inner.css", "inner");
    dir.write("site/last.css", "last");
    // The unprivileged child has to pass through the temporary directory and read site, so that
    // locked is the one place where it is refused.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(dir.path() / "site", fs::perms::all);
    fs::permissions(dir.path() / "site" / "locked", fs::perms::none);
    const std::string root = (dir.path() / "site").string();
    // A failed walk gives a single element, the error. If locked were merely passed over, this
    // would be the path of a readable file instead.
    const std::string text = run_unprivileged([&] { return walk(root).front(); });
    EXPECT_EQ(text, "error: Permission denied (os error 13)");
}

}  // namespace
