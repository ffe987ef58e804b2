#include "kestal/common/new_file.hpp"

#include <fcntl.h>

#include <cstdlib>

namespace kestal {

std::string temp_directory() {
    // An empty TMPDIR names no directory; taken as the working directory it would put the
    // file where the server serves it from.
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr && *tmpdir != '\0' ? std::string(tmpdir) : std::string("/tmp");
}

std::expected<FileHandle, SystemError> create_new_file(const std::string& path) {
    // O_EXCL makes an existing name, even a dangling symbolic link, fail with EEXIST.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(SystemError::last());
    }
    return FileHandle(fd);
}

}  // namespace kestal
