#pragma once

#include <cstdint>
#include <expected>

#include "kestal/common/os_error.hpp"

namespace kestal {

// `secure_random_u64` draws eight bytes from the operating system's secure random source.
[[nodiscard]] std::expected<std::uint64_t, SystemError> secure_random_u64();

}  // namespace kestal
