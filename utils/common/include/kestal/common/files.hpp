#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kestal {

// The error text of input that is not UTF-8.
inline constexpr std::string_view invalid_utf8_text = "stream did not contain valid UTF-8";

// `read_file_utf8` reads a whole file; the error is the system's error text or
// `invalid_utf8_text`.
[[nodiscard]] std::expected<std::string, std::string> read_file_utf8(const std::string& path);

// `read_stdin_utf8` reads standard input to its end, with the errors of `read_file_utf8`.
[[nodiscard]] std::expected<std::string, std::string> read_stdin_utf8();

// `write_file` makes `data` the whole contents of the file at `path`, creating it when there is
// none. A file that exists stays the same file (inode, owner, mode, hard links, the file behind
// a symbolic link). When the write fails, the file keeps its old bytes and a file that the call
// created is removed; only when putting the old bytes back fails too does the error say that
// the file is left partly written.
[[nodiscard]] std::expected<void, std::string> write_file(const std::string& path,
                                                          std::string_view data);

// `write_stdout` writes `data` whole to standard output.
[[nodiscard]] std::expected<void, std::string> write_stdout(std::string_view data);

}  // namespace kestal
