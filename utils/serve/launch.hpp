#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "kestal/common/file_handle.hpp"
#include "kestal/common/os_error.hpp"

namespace kestal::serve {

// `TempConfigFile` is the open configuration file and its absolute path.
struct TempConfigFile {
    FileHandle file;
    std::filesystem::path path;
};

// `CreateFile` creates a new file exclusively.
using CreateFile = std::function<std::expected<FileHandle, SystemError>(const std::string& path)>;
// `SeedSource` draws a seed for the name generator from a secure source.
using SeedSource = std::function<std::expected<std::uint64_t, SystemError>()>;

// `temp_config_attempts` bounds how many names are tried before giving up.
inline constexpr std::uint32_t temp_config_attempts = 65536;

// `create_temp_config_file` creates "kestal-serve-XXXXXX.conf" in `directory` (made absolute
// against the current directory), drawing a fresh name while the drawn one is taken. The
// error is the system's error text with the path concerned.
[[nodiscard]] std::expected<TempConfigFile, std::string> create_temp_config_file(
    const std::filesystem::path& directory, const CreateFile& create, const SeedSource& seed);

// The same in the system's temporary directory, with the system's file creation and seed.
[[nodiscard]] std::expected<TempConfigFile, std::string> create_temp_config_file();

// `write_config` writes the whole text to the file; the error names its path.
[[nodiscard]] std::expected<void, std::string> write_config(const TempConfigFile& config,
                                                            std::string_view text);

// `find_server_program` is the full path of "kestal" beside `launcher_path` when anything
// stands there, else the bare name for the program search.
[[nodiscard]] std::string find_server_program(const std::filesystem::path& launcher_path);

// `start_server` writes `config_text` to a new temporary file and replaces this process
// with the server reading it. It returns only on failure, with the line to print.
[[nodiscard]] std::string start_server(std::string_view config_text);

}  // namespace kestal::serve
