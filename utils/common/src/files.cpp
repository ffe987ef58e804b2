/*
 * Reads whole files or standard input into strings that must be valid UTF-8, and writes byte
 * ranges out in full. Both readers go through read_all, which turns running out of memory into an
 * ordinary error around the actual read loop. Errors travel as text in the unexpected side of the
 * result, taken from errno right after the failing call.
 */
#include "kestal/common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "kestal/common/os_error.hpp"
#include "kestal/common/utf8.hpp"

namespace kestal {
namespace {

// Owns one descriptor and closes it at scope end; a negative value means there is nothing to
// close, so a failed open can be held too.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    [[nodiscard]] int get() const { return fd_; }
    // Closes now so that a failing close (a full disk on some file systems) is reported.
    [[nodiscard]] int close() {
        const int result = ::close(fd_);
        // Cleared even when the close failed, so that the destructor cannot close a number that
        // another thread may have been given since.
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

std::expected<std::string, std::string> read_all_unguarded(int fd) {
    std::string data;
    struct stat info {};
    // The size is only a hint for the allocation. Pipes, devices and files that report size 0 skip
    // it, and the loop below still reads until end of input.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        data.reserve(static_cast<std::size_t>(info.st_size) + 1);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) {
            break;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_os_error_text());
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    // Checked on the whole text, because a multi-byte character can be split between two reads.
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

// Repeats until nothing is left, since write may accept only part: of 10 bytes with 4 taken, the
// next round offers the remaining 6. Empty data succeeds without a call.
std::expected<void, std::string> write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(last_os_error_text());
        }
        // No progress and no errno to report; going round again could loop for ever.
        if (n == 0) {
            return std::unexpected(std::string("failed to write whole buffer"));
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

std::expected<std::string, std::string> read_file_utf8(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        return std::unexpected(last_os_error_text());
    }
    return read_all(file.get());
}

std::expected<std::string, std::string> read_stdin_utf8() {
    return read_all(STDIN_FILENO);
}

std::expected<void, std::string> write_file(const std::string& path, std::string_view data) {
    // O_TRUNC empties an existing file at once, so a write that fails later leaves it empty or
    // partly written.
    FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0) {
        return std::unexpected(last_os_error_text());
    }
    if (auto written = write_all(file.get(), data); !written) {
        return written;
    }
    if (file.close() != 0) {
        return std::unexpected(last_os_error_text());
    }
    return {};
}

std::expected<void, std::string> write_stdout(std::string_view data) {
    return write_all(STDOUT_FILENO, data);
}

}  // namespace kestal
