#pragma once

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace kestal {

// `read_stdin_some` reads what standard input has ready, up to `buffer.size()` bytes,
// waiting for at least one. It returns 0 at the end of input, which a missing or closed
// standard input also is; interrupted reads are repeated. The error is the system's text.
[[nodiscard]] std::expected<std::size_t, std::string> read_stdin_some(std::span<char> buffer);

}  // namespace kestal
