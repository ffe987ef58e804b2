/*
 * Reads file facts through `stat` and `fstat`. The device and inode pair is the same for every
 * path to one file, which lets callers recognise a directory they have met before.
 */
#include "kestal/common/file_status.hpp"

#include <sys/stat.h>

#include "kestal/common/os_error.hpp"

namespace kestal {

// A link whose target is missing is an error here, not a status.
std::expected<FileStatus, SystemError> status_following_links(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected(SystemError::last());
    }
    FileStatus status;
    if (S_ISREG(info.st_mode)) {
        status.kind = FileKind::regular;
    } else if (S_ISDIR(info.st_mode)) {
        status.kind = FileKind::directory;
    }
    status.identity = {static_cast<std::uint64_t>(info.st_dev),
                       static_cast<std::uint64_t>(info.st_ino)};
    status.size = info.st_size > 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
    return status;
}

std::expected<unsigned, SystemError> permission_bits(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return std::unexpected(SystemError::last());
    }
    // Drops the file type and the set-id and sticky bits: mode 0100644 gives 0644.
    return static_cast<unsigned>(info.st_mode) & 0777U;
}

}  // namespace kestal
