#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "kestal/common/os_error.hpp"

namespace kestal {

// `FileHandle` owns an open file descriptor and closes it when it ends; -1 is no descriptor.
class FileHandle {
  public:
    FileHandle() noexcept = default;
    explicit FileHandle(int fd) noexcept : fd_(fd) {}
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    [[nodiscard]] int fd() const noexcept { return fd_; }
    [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }

    // `close` closes the descriptor now, so that a failing close, which can mean lost data
    // on some file systems, is reported.
    [[nodiscard]] std::expected<void, SystemError> close() noexcept;

  private:
    int fd_ = -1;
};

// `open_for_reading` opens `path` for reading from its start, closed on exec.
[[nodiscard]] std::expected<FileHandle, SystemError> open_for_reading(const std::string& path);

// `read_some` fills the front of `buffer` with the next bytes of `fd` and returns their
// count, 0 at the end; interrupted reads are repeated.
[[nodiscard]] std::expected<std::size_t, SystemError> read_some(int fd, std::span<char> buffer);

// `write_zero_text` is the error of a write that takes nothing.
inline constexpr std::string_view write_zero_text = "failed to write whole buffer";

// `write_all` writes all of `data` to `fd`, repeating interrupted and partial writes. A
// failed write gives the system's error text; one that takes nothing gives `zero_text`.
[[nodiscard]] std::expected<void, std::string> write_all(
    int fd, std::string_view data, std::string_view zero_text = write_zero_text);

}  // namespace kestal
