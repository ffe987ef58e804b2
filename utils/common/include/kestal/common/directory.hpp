#pragma once

#include <expected>
#include <string>
#include <vector>

namespace kestal {

// `list_directory` gives the names in a directory, without "." and "..", in the order the
// system returns them; the error is the system's error code.
[[nodiscard]] std::expected<std::vector<std::string>, int> list_directory(const std::string& path);

}  // namespace kestal
