#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestal/common/file_status.hpp"

namespace kestal::precompress {

// `CopiesIdentity` tells where the copies of a name go: the directory that holds the name and
// the name. Two paths of one identity would write the same copies; two names of one file
// (hard or symbolic links) have two identities and each gets its own copies.
struct CopiesIdentity {
    FileIdentity directory;
    std::string name;

    friend auto operator<=>(const CopiesIdentity&, const CopiesIdentity&) = default;
};

// `AssetFile` is one file to compress: its path as the walk formed it, and what the
// scheduler needs (its identity, to write each set of copies once, and its size, to start
// big ones first).
struct AssetFile {
    std::string path;
    CopiesIdentity identity;
    std::uint64_t size = 0;
};

// `incompressible_extensions` lists formats that are compressed already or gain nothing
// from compression, sorted in byte order.
inline constexpr std::array<std::string_view, 123> incompressible_extensions = {
    "7z",   "air",   "amlx", "apk",    "apng",    "appinstaller", "appx",         "appxbundle",
    "arj",  "au",    "avif", "bdoc",   "boz",     "br",           "bz",           "bz2",
    "caf",  "class", "doc",  "docx",   "dot",     "dvi",          "ear",          "epub",
    "flv",  "gdoc",  "gif",  "gsheet", "gslides", "gz",           "iges",         "igs",
    "jar",  "jnlp",  "jp2",  "jpe",    "jpeg",    "jpf",          "jpg",          "jpg2",
    "jpgm", "jpm",   "jpx",  "kmz",    "latex",   "m1v",          "m2a",          "m2v",
    "m3a",  "m4a",   "mesh", "mk3d",   "mks",     "mkv",          "mov",          "mp2",
    "mp2a", "mp3",   "mp4",  "mp4a",   "mp4v",    "mpe",          "mpeg",         "mpg",
    "mpg4", "mpga",  "msg",  "msh",    "msix",    "msixbundle",   "odg",          "odp",
    "ods",  "odt",   "oga",  "ogg",    "ogv",     "ogx",          "opus",         "p12",
    "pdf",  "pfx",   "pgp",  "pkpass", "png",     "pot",          "pps",          "ppt",
    "pptx", "qt",    "ser",  "silo",   "sit",     "snd",          "spx",          "stpxz",
    "stpz", "swf",   "tif",  "tiff",   "ubj",     "usdz",         "vbox-extpack", "vrml",
    "war",  "wav",   "weba", "webm",   "wmv",     "wrl",          "x3dbz",        "x3dvz",
    "xla",  "xlc",   "xlm",  "xls",    "xlsx",    "xlt",          "xlw",          "xpi",
    "xps",  "zip",   "zst",
};

// `extension_of` is the part of a file name after its last dot, present only when that
// dot is not the name's first character ("notes." has the empty extension, ".htaccess"
// none).
[[nodiscard]] std::optional<std::string_view> extension_of(std::string_view name);

// `is_skipped_name` holds for a name whose extension marks one of the program's own
// outputs or an entry of `incompressible_extensions`, compared exactly.
[[nodiscard]] bool is_skipped_name(std::string_view name);

// `join_path` appends `name` to `directory`, with a separator unless one ends it already.
[[nodiscard]] std::string join_path(std::string_view directory, std::string_view name);

// `AssetPaths` is what the walk of one asset path found: the files to compress, and the
// temporary copies that an earlier run left beside their files when it was killed.
struct AssetPaths {
    std::vector<AssetFile> files;
    std::vector<std::string> leftovers;
};

// `collect_asset_paths` turns one asset path into the files to compress: a file as it
// stands, or the files below a directory, depth first in the system's listing order,
// without skipped names and without the program's own temporary copies. A directory is
// entered once, by the first link that reaches it, so that link cycles end and links between
// directories keep the walk linear. The error is "Invalid path" or the system's text of a
// directory that cannot be read.
[[nodiscard]] std::expected<AssetPaths, std::string> collect_asset_paths(const std::string& path);

}  // namespace kestal::precompress
