/*
 * Owns descriptors of newly created files, choosing the temporary directory and writing data
 * through write_all. Failure to create is reported as the bare errno value, so a caller can tell a
 * taken name (EEXIST) from other errors.
 */
#include "kestal/common/temp_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "kestal/common/files.hpp"
#include "kestal/common/os_error.hpp"

namespace kestal {

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // The source is left with -1, so its destructor does not close the descriptor now held
        // here.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

OpenFile::~OpenFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string temp_directory() {
    const char* tmpdir = std::getenv("TMPDIR");
    return tmpdir != nullptr ? std::string(tmpdir) : std::string("/tmp");
}

std::expected<OpenFile, int> create_new_file(const std::string& path) {
    // O_EXCL refuses a name that already exists, and mode 0600 limits access to the owner.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return std::unexpected(errno);
    }
    return OpenFile(fd);
}

std::expected<void, std::string> write_whole(const OpenFile& file, std::string_view data) {
    return write_all(file.fd(), data);
}

}  // namespace kestal
