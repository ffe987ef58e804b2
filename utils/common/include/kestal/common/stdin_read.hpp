#pragma once

#include <cstddef>
#include <expected>
#include <span>

#include "kestal/common/os_error.hpp"

namespace kestal {

// `read_stdin_some` reads what standard input has ready, up to `buffer.size()` bytes,
// waiting for at least one. It returns 0 at the end of input, which a missing or closed
// standard input also is; interrupted reads are repeated.
[[nodiscard]] std::expected<std::size_t, SystemError> read_stdin_some(std::span<char> buffer);

}  // namespace kestal
