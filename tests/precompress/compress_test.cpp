/*
 * Checks the gzip, deflate, Brotli and Zstandard copies that compress_asset and compress_variant
 * write beside an input file. Each test that touches files works in its own temporary directory,
 * fills it with fixed or generated content, makes the copies and then reads them back through
 * independent decoders or inspects their bytes, modes and names. The generators give the same
 * content on every run, so a failure can be repeated.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>
#define ZSTD_STATIC_LINKING_ONLY  // for the frame header reader
#include <zstd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "compress.hpp"
#include "decoders.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kestal::precompress::compress_asset;
using kestal::precompress::compress_variant;
using kestal::precompress::compressed_variant_path;
using kestal::precompress::Variant;
using kestal::test::read_file;
using kestal::test::TempDir;

// The standard fixes the output of mt19937 for a given seed, so the bytes are the same with every
// library. They hardly compress, which makes them the opposite case to web_text.
std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Adds numbered rules until `size` is reached, then cuts to the exact length, often in the middle
// of a rule. Rule 127, for example, has color #5730 (127 * 7919 = 1005713, less 999983) and margin
// 8px.
std::string web_text(std::size_t size) {
    std::string text;
    for (int i = 0; text.size() < size; ++i) {
        text += ".item-" + std::to_string(i) + " { color: #" + std::to_string(i * 7919 % 999983) +
                "; margin: " + std::to_string(i % 17) + "px; }\n";
    }
    text.resize(size);
    return text;
}

// Names of whatever lies in `directory` that is not one of `expected`.
std::vector<std::string> leftovers(const fs::path& directory,
                                   const std::vector<std::string>& expected) {
    std::vector<std::string> names;
    // Looks at one level only, so files inside a subdirectory are not listed. An expected name
    // that is absent goes unnoticed here.
    for (const auto& entry : fs::directory_iterator(directory)) {
        const std::string name = entry.path().filename().string();
        if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
            names.push_back(name);
        }
    }
    return names;
}

TEST(CompressAsset, EveryCopyDecodesToTheInput) {
    struct Case {
        std::string name;
        std::string content;
    };
    const std::vector<Case> cases = {
        {"empty", ""},
        {"one_byte", "x"},
        {"text", "<!doctype html><title>kestal</title><p>Hello, world.</p>\n"},
        {"binary", random_bytes(5000, 1)},
        // Past every input piece and output buffer, with an odd tail.
        {"large_text", web_text(300001)},
        {"large_binary", random_bytes(70001, 2)},
        {"piece_sized", web_text(8192)},
    };
    // One directory serves all the cases, so their names must differ to keep the copies apart.
    TempDir dir;
    for (const Case& c : cases) {
        const std::string input = dir.write(c.name, c.content).string();
        ASSERT_TRUE(compress_asset(input)) << c.name;
        // A decoder that rejects its input returns an empty optional, which equals no string, so a
        // broken stream fails even in the case whose content is empty.
        EXPECT_EQ(kestal::test::gunzip(read_file(input + ".gz")), c.content) << c.name;
        EXPECT_EQ(kestal::test::inflate_raw(read_file(input + ".deflate")), c.content) << c.name;
        EXPECT_EQ(kestal::test::unbrotli(read_file(input + ".br")), c.content) << c.name;
        EXPECT_EQ(kestal::test::unzstd(read_file(input + ".zst")), c.content) << c.name;
    }
}

TEST(CompressAsset, EmptyInputGivesTheMinimalStreams) {
    TempDir dir;
    const std::string input = dir.write("empty", "").string();
    ASSERT_TRUE(compress_asset(input));
    // 10 bytes of header, the 2 bytes that also make up the deflate copy, and 8 bytes of trailer,
    // zero because both the CRC and the length of nothing are 0. The explicit length is needed, as
    // the literal contains zero bytes.
    const std::string gzip_empty(
        "\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF\x03\x00"
        "\x00\x00\x00\x00\x00\x00\x00\x00",
        20);
    EXPECT_EQ(read_file(input + ".gz"), gzip_empty);
    EXPECT_EQ(read_file(input + ".deflate"), std::string("\x03\x00", 2));
}

TEST(CompressAsset, GzipHeaderAndTrailerAreFixed) {
    TempDir dir;
    const std::string content = web_text(100000);
    const std::string input = dir.write("style.css", content).string();
    ASSERT_TRUE(compress_variant(input, Variant::gz));
    const std::string gz = read_file(input + ".gz");
    // 10 bytes of header and 8 of trailer; anything shorter would make the offsets below wrap
    // around.
    ASSERT_GT(gz.size(), 18U);
    EXPECT_EQ(gz.substr(0, 10), std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\xFF", 10));
    // The trailer: CRC-32 of the input, then its length, little-endian.
    auto le32 = [&](std::size_t at) {
        // Goes from the highest byte down. The length 100000 is stored as A0 86 01 00 and builds
        // up as 0, 1, 0x186, 0x186A0. The cast to unsigned char stops bytes above 0x7F from being
        // sign-extended.
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i) {
            value = (value << 8) | static_cast<unsigned char>(gz[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    EXPECT_EQ(le32(gz.size() - 8), crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                         static_cast<uInt>(content.size())));
    EXPECT_EQ(le32(gz.size() - 4), content.size());
    // The body is the same stream as the raw copy.
    ASSERT_TRUE(compress_variant(input, Variant::deflate));
    EXPECT_EQ(gz.substr(10, gz.size() - 18), read_file(input + ".deflate"));
}

TEST(CompressAsset, ZstdFrameHasItsWindowAndNoChecksum) {
    TempDir dir;
    const std::string input = dir.write("app.js", web_text(200000)).string();
    ASSERT_TRUE(compress_variant(input, Variant::zst));
    const std::string zst = read_file(input + ".zst");
    ZSTD_frameHeader header{};
    // Zero means that the header was read in full; a positive result would ask for more bytes.
    ASSERT_EQ(ZSTD_getFrameHeader(&header, zst.data(), zst.size()), 0U);
    // 131072 bytes, less than the 200000 of the input, so the window is not simply the size of the
    // content.
    EXPECT_EQ(header.windowSize, 1U << 17);
    EXPECT_EQ(header.checksumFlag, 0U);
    EXPECT_EQ(header.frameContentSize, ZSTD_CONTENTSIZE_UNKNOWN);
    EXPECT_EQ(header.dictID, 0U);
}

// The suffix is added and never replaces an extension, even after a final dot, and bytes that are
// not valid UTF-8 pass through unchanged.
TEST(CompressedVariantPath, AppendsToTheWholeName) {
    struct Case {
        std::string input;
        Variant variant;
        std::string expected;
    };
    const Case cases[] = {
        {"site/style.css", Variant::gz, "site/style.css.gz"},
        {"site/style.css", Variant::deflate, "site/style.css.deflate"},
        {"site/style.css", Variant::br, "site/style.css.br"},
        {"site/style.css", Variant::zst, "site/style.css.zst"},
        {"README", Variant::gz, "README.gz"},
        {"a/.htaccess", Variant::gz, "a/.htaccess.gz"},
        {"notes.", Variant::gz, "notes..gz"},
        {"archive.tar", Variant::gz, "archive.tar.gz"},
        {"x.\xFF\xFE", Variant::br, "x.\xFF\xFE.br"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(compressed_variant_path(c.input, c.variant), c.expected) << c.input;
    }
}

TEST(CompressAsset, ReplacesAnExistingCopyWithANewFile) {
    TempDir dir;
    const std::string input = dir.write("index.html", "<p>new</p>").string();
    // Larger than the new copy and with mode 0600, so writing into the old file instead of
    // replacing it would show in the mode below.
    const std::string old_copy = dir.write("index.html.gz", random_bytes(100000, 3)).string();
    ASSERT_EQ(::chmod(old_copy.c_str(), 0600), 0);
    // The umask belongs to the whole process, so it is put back before any assertion can leave the
    // test.
    const mode_t previous = ::umask(027);
    const auto done = compress_variant(input, Variant::gz);
    ::umask(previous);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(kestal::test::gunzip(read_file(old_copy)), "<p>new</p>");
    struct stat info {};
    ASSERT_EQ(::stat(old_copy.c_str(), &info), 0);
    // 0666 without the bits of 027 gives 0640.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    EXPECT_EQ(leftovers(dir.path(), {"index.html", "index.html.gz"}), std::vector<std::string>{});
}

TEST(CompressAsset, CopiesGiveNoOneAReadTheFileDenies) {
    struct Case {
        mode_t file_mode;
        mode_t umask;
        bool through_link;
        mode_t copy_mode;  // the default 0666 less the umask, and no wider than the file
    };
    // With file mode 0604 and umask 022, the default gives 0644, and keeping only the bits the
    // file has leaves 0604. With 0400 and umask 0, the file alone narrows 0666 to 0400.
    const Case cases[] = {
        {0600, 022, false, 0600}, {0640, 022, false, 0640}, {0644, 022, false, 0644},
        {0644, 027, false, 0640}, {0755, 022, false, 0644}, {0604, 022, false, 0604},
        {0400, 0, false, 0400},   {0600, 022, true, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::oct << c.file_mode << " umask " << c.umask
                                        << (c.through_link ? " through a link" : ""));
        TempDir dir;
        const std::string secret = dir.write("outside/secret.css", "secret").string();
        ASSERT_EQ(::chmod(secret.c_str(), c.file_mode), 0);
        std::string input = secret;
        if (c.through_link) {
            fs::create_directory(dir.path() / "site");
            // The copies go beside the link but must take their limits from the file it points to,
            // not from the link's own mode.
            input = (dir.path() / "site" / "leak.css").string();
            fs::create_symlink(secret, input);
        }
        const mode_t previous = ::umask(c.umask);
        const auto done = compress_asset(input);
        ::umask(previous);
        ASSERT_TRUE(done) << done.error();
        for (const char* suffix : {".gz", ".deflate", ".br", ".zst"}) {
            struct stat info {};
            // lstat looks at the copy itself and would not follow it if it were a link.
            ASSERT_EQ(::lstat((input + suffix).c_str(), &info), 0) << suffix;
            EXPECT_EQ(info.st_mode & 07777, c.copy_mode) << suffix;
        }
    }
}

TEST(CompressAsset, MissingInputCreatesNothing) {
    TempDir dir;
    const std::string input = (dir.path() / "gone.css").string();
    const auto done = compress_asset(input);
    ASSERT_FALSE(done);
    // The exact text is compared, including the Linux number for the error.
    EXPECT_EQ(done.error(), "No such file or directory (os error 2)");
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(CompressAsset, FailedCopyLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string input = dir.write("app.js", web_text(50000)).string();
    // A directory standing under the copy's name cannot be replaced by a file.
    dir.write("app.js.br/keep", "kept");
    const auto done = compress_asset(input);
    ASSERT_FALSE(done);
    EXPECT_EQ(done.error(), "Is a directory (os error 21)");
    // The directory app.js.br is expected to survive, so only a stray temporary file would be
    // listed.
    EXPECT_EQ(leftovers(dir.path(), {"app.js", "app.js.gz", "app.js.deflate", "app.js.br"}),
              std::vector<std::string>{});
    EXPECT_EQ(read_file(dir.path() / "app.js.br" / "keep"), "kept");
    EXPECT_EQ(kestal::test::gunzip(read_file(input + ".gz")), web_text(50000));
    // The gzip copy is complete and the Zstandard one absent, so the work stops at the failed
    // Brotli copy and keeps what was finished before it.
    EXPECT_FALSE(fs::exists(input + ".zst"));
}

}  // namespace
