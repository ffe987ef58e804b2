#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace kestal {

// `InputFile` is a file opened for reading from its start; it is closed when the value ends.
class InputFile {
  public:
    // `open` opens `path` for reading; the error is the system's error text.
    [[nodiscard]] static std::expected<InputFile, std::string> open(const std::string& path);

    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    // `read` fills the front of `buffer` with the next bytes and returns their count, 0 at
    // the end of the file.
    [[nodiscard]] std::expected<std::size_t, std::string> read(std::span<char> buffer);

    // `permission_bits` is the open file's read, write and execute bits for its owner, its
    // group and others (the low nine bits of its mode); the error is the system's text.
    [[nodiscard]] std::expected<unsigned, std::string> permission_bits() const;

  private:
    explicit InputFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kestal
