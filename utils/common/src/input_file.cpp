/*
 * Wraps a read-only descriptor in a move-only owner that is read piece by piece. A descriptor of
 * -1 marks an object that owns nothing, which is the state a move leaves behind and the one the
 * destructor skips.
 */
#include "kestal/common/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "kestal/common/os_error.hpp"

namespace kestal {

std::expected<InputFile, std::string> InputFile::open(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(last_os_error_text());
    }
    return InputFile(fd);
}

InputFile::InputFile(InputFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        // Our own descriptor is closed first, as overwriting it would leak it; the source gets -1
        // so that only one object closes the number.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

InputFile::~InputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Returns after one successful read, which may fill only part of the buffer. Zero means end of
// input, or an empty buffer.
std::expected<std::size_t, std::string> InputFile::read(std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return std::unexpected(last_os_error_text());
        }
    }
}

std::expected<unsigned, std::string> InputFile::permission_bits() const {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return std::unexpected(last_os_error_text());
    }
    // Drops the file type and the set-id and sticky bits: a mode of 0104755 gives 0755.
    return static_cast<unsigned>(info.st_mode) & 0777U;
}

}  // namespace kestal
