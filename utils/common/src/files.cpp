#include "kestal/common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <new>
#include <optional>
#include <utility>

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

// How far a write went: the bytes written, and the error that stopped it, if any.
struct WriteEnd {
    std::size_t written = 0;
    std::optional<SystemError> error;
};

// `pwrite_all` writes all of `data` at `offset`, repeating interrupted and partial writes.
WriteEnd pwrite_all(int fd, std::string_view data, off_t offset) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n =
            ::pwrite(fd, data.data() + done, data.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write that takes nothing has no error of its own; the disk is as good as full.
            return {done, n < 0 ? SystemError::last() : SystemError{ENOSPC}};
        }
        done += static_cast<std::size_t>(n);
    }
    return {done, std::nullopt};
}

std::expected<std::string, SystemError> pread_all(int fd, std::size_t size) {
    std::string data(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, data.data() + done, size - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::unexpected(SystemError::last());
        }
        if (n == 0) {
            // Shorter than it was a moment ago: what is there is all there is to keep.
            data.resize(done);
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return data;
}

// A write that meets a file-size limit must fail like a full disk, while the old bytes can
// still be put back, instead of ending the process halfway through.
void ignore_file_size_signal() noexcept {
    std::signal(SIGXFSZ, SIG_IGN);
}

// Overwrites a regular file so that a failure leaves its old bytes. The part past the old end
// goes in first, so that a full disk, a quota or a size limit stops the write before any old
// byte has changed; the old bytes the new ones cover are kept in memory, to be put back when
// overwriting them fails all the same.
std::expected<void, std::string> overwrite_regular_file(FileHandle& file, std::size_t old_size,
                                                        std::string_view data) {
    const int fd = file.fd();
    const std::size_t covered = std::min(old_size, data.size());
    auto old = pread_all(fd, covered);
    if (!old) {
        return std::unexpected(old.error().text());
    }
    // A file that shrank since it was looked at is as long as what could be read of it.
    if (old->size() < covered) {
        old_size = old->size();
    }
    if (data.size() > old_size) {
        if (auto error =
                pwrite_all(fd, data.substr(old_size), static_cast<off_t>(old_size)).error) {
            const int restored = ::ftruncate(fd, static_cast<off_t>(old_size));
            std::string text = error->text();
            if (restored != 0) {
                text += ", and the file is left longer than it was: " + SystemError::last().text();
            }
            return std::unexpected(std::move(text));
        }
    }
    auto [overwritten, error] = pwrite_all(fd, data.substr(0, old->size()), 0);
    if (!error && data.size() < old_size && ::ftruncate(fd, static_cast<off_t>(data.size())) != 0) {
        error = SystemError::last();
    }
    if (error) {
        std::string text = error->text();
        // Only the bytes that changed go back: those past a size limit could not have.
        std::optional<SystemError> restore_error =
            pwrite_all(fd, std::string_view(*old).substr(0, overwritten), 0).error;
        if (!restore_error && ::ftruncate(fd, static_cast<off_t>(old_size)) != 0) {
            restore_error = SystemError::last();
        }
        if (restore_error) {
            text += ", and the file is left partly written: " + restore_error->text();
        }
        return std::unexpected(std::move(text));
    }
    if (auto closed = file.close(); !closed) {
        return std::unexpected(closed.error().text());
    }
    return {};
}

std::expected<void, std::string> overwrite_file(FileHandle file, std::string_view data) {
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0) {
        return std::unexpected(SystemError::last().text());
    }
    if (S_ISREG(info.st_mode)) {
        return overwrite_regular_file(file, static_cast<std::size_t>(info.st_size), data);
    }
    // A device or a pipe has no old contents to keep.
    if (auto written = write_all(file.fd(), data); !written) {
        return written;
    }
    if (auto closed = file.close(); !closed) {
        return std::unexpected(closed.error().text());
    }
    return {};
}

// Writes a file that this call created, and removes it again when the write fails.
std::expected<void, std::string> write_new_file(const std::string& path, FileHandle file,
                                                std::string_view data) {
    auto written = write_all(file.fd(), data);
    if (written) {
        if (auto closed = file.close(); !closed) {
            written = std::unexpected(closed.error().text());
        }
    }
    if (!written) {
        file = FileHandle();
        ::unlink(path.c_str());
    }
    return written;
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
    ignore_file_size_signal();
    FileHandle existing(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (existing.is_open()) {
        return overwrite_file(std::move(existing), data);
    }
    if (errno != ENOENT) {
        return std::unexpected(SystemError::last().text());
    }
    FileHandle created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (created.is_open()) {
        return write_new_file(path, std::move(created), data);
    }
    if (errno != EEXIST) {
        return std::unexpected(SystemError::last().text());
    }
    // Made by another program in between, or a symbolic link to a file that does not exist yet,
    // which is created behind it.
    FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!file.is_open()) {
        return std::unexpected(SystemError::last().text());
    }
    return overwrite_file(std::move(file), data);
}

std::expected<void, std::string> write_stdout(std::string_view data) {
    return write_all(STDOUT_FILENO, data);
}

}  // namespace kestal
