#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kestal {

// `OpenFile` owns an open file descriptor and closes it when it ends.
class OpenFile {
  public:
    explicit OpenFile(int fd) noexcept : fd_(fd) {}
    OpenFile(OpenFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    [[nodiscard]] int fd() const noexcept { return fd_; }

  private:
    int fd_;
};

// `temp_directory` is the system's temporary directory as the environment names it: TMPDIR
// when set, else /tmp. It may be relative and need not exist.
[[nodiscard]] std::string temp_directory();

// `create_new_file` creates `path`, which must not exist yet, open for reading and writing,
// readable and writable by its owner only and closed on exec, so no started program
// inherits it. The error is the errno value.
[[nodiscard]] std::expected<OpenFile, int> create_new_file(const std::string& path);

// `write_whole` writes all of `data` through `file`, repeating interrupted and partial
// writes; the error is the system's error text.
[[nodiscard]] std::expected<void, std::string> write_whole(const OpenFile& file,
                                                           std::string_view data);

}  // namespace kestal
