/*
 * Owns file descriptors and wraps opening, reading and writing with error results. A descriptor of
 * -1 means the handle owns nothing, which is how moves and `close` keep the destructor from
 * closing twice.
 */
#include "kestal/common/file_handle.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace kestal {

FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before the new one is taken, and its close error is
        // dropped.
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

// Reports the close error that the destructor would swallow. The handle gives up the descriptor
// before the result is known, so a failed close is not tried again.
std::expected<void, SystemError> FileHandle::close() noexcept {
    if (::close(std::exchange(fd_, -1)) != 0) {
        return std::unexpected(SystemError::last());
    }
    return {};
}

std::expected<FileHandle, SystemError> open_for_reading(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(SystemError::last());
    }
    return FileHandle(fd);
}

// Makes one successful read, which may return fewer bytes than asked for; 0 means end of input
// when `buffer` is not empty.
std::expected<std::size_t, SystemError> read_some(int fd, std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno != EINTR) {
            return std::unexpected(SystemError::last());
        }
    }
}

std::expected<void, std::string> write_all(int fd, std::string_view data,
                                           std::string_view zero_text) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(SystemError::last().text());
        }
        // A write of zero bytes makes no progress, so it ends with the caller's text instead of
        // looping forever.
        if (n == 0) {
            return std::unexpected(std::string(zero_text));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace kestal
