#include "asset_walk.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "kestal/common/directory.hpp"
#include "kestal/common/os_error.hpp"
#include "kestal/common/replacement_file.hpp"

namespace kestal::precompress {
namespace {

// Written without dots, because `extension_of` returns the part after the dot.
constexpr std::array<std::string_view, 4> output_suffixes = {"gz", "br", "zst", "deflate"};

// `is_skipped_name` uses a binary search, which would miss entries in an unsorted list; a
// misplaced addition stops the build here.
static_assert(std::ranges::is_sorted(incompressible_extensions));

// One directory being read: its entries are listed up front, so that no directory stays
// open while the walk is below it and depth costs no file handles.
struct Level {
    // `next` is the index of the first name not yet handled, so a level resumes where it stopped
    // once the directories below it are done.
    std::string path;
    FileIdentity identity;
    std::vector<std::string> names;
    std::size_t next = 0;
};

// A file named on the command line: its copies go beside its name, in the directory that
// holds the name, wherever a link of that name leads.
std::expected<AssetPaths, std::string> named_file(const std::string& path, std::uint64_t size) {
    const std::size_t slash = path.rfind('/');
    const std::string holder =
        slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
    const auto directory = status_following_links(holder);
    if (!directory) {
        return std::unexpected(directory.error().text());
    }
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return AssetPaths{.files = {{path, {directory->identity, name}, size}}, .leftovers = {}};
}

// The name of the file whose copy a temporary named `name` was writing, when `name` is one of
// the program's temporary copies.
std::optional<std::string_view> temporary_copy_source(std::string_view name) {
    const auto target = replacement_target_name(name);
    if (!target) {
        return std::nullopt;
    }
    const auto extension = extension_of(*target);
    if (!extension || std::ranges::find(output_suffixes, *extension) == output_suffixes.end()) {
        return std::nullopt;
    }
    return target->substr(0, target->size() - extension->size() - 1);
}

}  // namespace

std::optional<std::string_view> extension_of(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::nullopt;
    }
    return name.substr(dot + 1);
}

bool is_skipped_name(std::string_view name) {
    const auto extension = extension_of(name);
    if (!extension) {
        return false;
    }
    return std::ranges::find(output_suffixes, *extension) != output_suffixes.end() ||
           std::ranges::binary_search(incompressible_extensions, *extension);
}

std::string join_path(std::string_view directory, std::string_view name) {
    std::string path(directory);
    // An empty directory gets no separator, as that would turn a relative name into an absolute
    // path.
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::expected<AssetPaths, std::string> collect_asset_paths(const std::string& path) {
    const auto top = status_following_links(path);
    if (top && top->kind == FileKind::regular) {
        return named_file(path, top->size);
    }
    if (!top || top->kind != FileKind::directory) {
        return std::unexpected("Invalid path");
    }

    AssetPaths found;
    // An explicit stack instead of recursion, and every directory entered so far.
    std::vector<Level> stack;
    std::set<FileIdentity> entered_directories;
    auto enter = [&](std::string directory,
                     FileIdentity identity) -> std::expected<void, std::string> {
        auto names = list_directory(directory);
        if (!names) {
            return std::unexpected(names.error().text());
        }
        stack.push_back({std::move(directory), identity, std::move(*names)});
        entered_directories.insert(identity);
        return {};
    };
    if (auto entered = enter(path, top->identity); !entered) {
        return std::unexpected(std::move(entered.error()));
    }
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.names.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = level.names[level.next++];
        if (is_skipped_name(name)) {
            continue;
        }
        std::string entry = join_path(level.path, name);
        if (const auto source = temporary_copy_source(name)) {
            // Only one beside its file is certainly a copy that this program was writing.
            const auto source_status = status_following_links(join_path(level.path, *source));
            if (source_status && source_status->kind == FileKind::regular) {
                found.leftovers.push_back(std::move(entry));
            }
            continue;
        }
        const auto status = status_following_links(entry);
        if (!status) {
            continue;
        }
        if (status->kind == FileKind::regular) {
            found.files.push_back({std::move(entry), {level.identity, name}, status->size});
        } else if (status->kind == FileKind::directory &&
                   !entered_directories.contains(status->identity)) {
            if (auto entered = enter(std::move(entry), status->identity); !entered) {
                return std::unexpected(std::move(entered.error()));
            }
        }
    }
    return found;
}

}  // namespace kestal::precompress
