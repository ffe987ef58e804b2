#include "kestal/common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "kestal/common/file_handle.hpp"
#include "kestal/common/os_error.hpp"
#include "kestal/common/utf8.hpp"

namespace kestal {
namespace {

std::expected<std::string, std::string> read_all_unguarded(int fd) {
    std::string data;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        data.reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    char buffer[65536];
    for (;;) {
        const auto n = read_some(fd, buffer);
        if (!n) {
            return std::unexpected(n.error().text());
        }
        if (*n == 0) {
            break;
        }
        data.append(buffer, *n);
    }
    if (!is_valid_utf8(data)) {
        return std::unexpected(std::string(invalid_utf8_text));
    }
    return data;
}

// Input that does not fit in memory, an endless device such as /dev/zero or a huge file, is a
// read error like any other; what was read is released by then.
std::expected<std::string, std::string> read_all(int fd) {
    try {
        return read_all_unguarded(fd);
    } catch (const std::bad_alloc&) {
        return std::unexpected(os_error_text(ENOMEM));
    }
}

}  // namespace

std::expected<std::string, std::string> read_file_utf8(const std::string& path) {
    const auto file = open_for_reading(path);
    if (!file) {
        return std::unexpected(file.error().text());
    }
    return read_all(file->fd());
}

std::expected<std::string, std::string> read_stdin_utf8() {
    return read_all(STDIN_FILENO);
}

std::expected<void, std::string> write_file(const std::string& path, std::string_view data) {
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!file.is_open()) {
        return std::unexpected(SystemError::last().text());
    }
    if (auto written = write_all(file.fd(), data); !written) {
        return written;
    }
    if (auto closed = file.close(); !closed) {
        return std::unexpected(closed.error().text());
    }
    return {};
}

std::expected<void, std::string> write_stdout(std::string_view data) {
    return write_all(STDOUT_FILENO, data);
}

}  // namespace kestal
