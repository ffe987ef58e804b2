#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace kestal {

// `secure_random_u64` draws eight bytes from the operating system's secure random source;
// the error is the system's error text.
[[nodiscard]] std::expected<std::uint64_t, std::string> secure_random_u64();

}  // namespace kestal
