#include "kestal/common/file_status.hpp"

#include <sys/stat.h>

#include "kestal/common/os_error.hpp"

namespace kestal {

std::expected<FileStatus, std::string> status_following_links(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::unexpected(last_os_error_text());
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

}  // namespace kestal
