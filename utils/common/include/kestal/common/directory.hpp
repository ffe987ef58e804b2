#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace kestal {

// `list_directory` gives the names in a directory, without "." and "..", in the order the
// system returns them; the error is the system's error code.
[[nodiscard]] std::expected<std::vector<std::string>, int> list_directory(const std::string& path);

// `FileIdentity` tells files apart across links: two paths with equal device and inode name
// the same file.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool is_directory = false;

    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// `file_identity` follows symbolic links; nothing when the path names nothing that can be
// examined.
[[nodiscard]] std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace kestal
