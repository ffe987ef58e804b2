#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>

#include "kestal/common/os_error.hpp"

namespace kestal {

// `FileIdentity` tells two paths of one file apart from two files: the device and the
// file number on it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

enum class FileKind { regular, directory, other };

// `FileStatus` is what the walk and the job scheduler need to know of a file.
struct FileStatus {
    FileKind kind = FileKind::other;
    FileIdentity identity;
    std::uint64_t size = 0;
};

// `status_following_links` examines `path`, following symbolic links to their target.
[[nodiscard]] std::expected<FileStatus, SystemError> status_following_links(
    const std::string& path);

// `permission_bits` is an open file's read, write and execute bits for its owner, its group
// and others (the low nine bits of its mode).
[[nodiscard]] std::expected<unsigned, SystemError> permission_bits(int fd);

}  // namespace kestal
