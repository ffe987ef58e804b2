#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestal::test {

// `TempDir` is a fresh directory that is removed with everything in it when the value ends.
class TempDir {
  public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

    // Writes `content` to `name` below the directory, creating parent directories.
    std::filesystem::path write(std::string_view name, std::string_view content) const;

  private:
    std::filesystem::path path_;
};

// `read_file` returns a whole file's bytes, or fails the calling test.
[[nodiscard]] std::string read_file(const std::filesystem::path& path);

// `repeated` is `count` copies of `piece`, one after the other.
[[nodiscard]] std::string repeated(std::string_view piece, std::size_t count);

}  // namespace kestal::test
