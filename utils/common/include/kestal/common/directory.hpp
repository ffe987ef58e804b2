#pragma once

#include <expected>
#include <string>
#include <vector>

#include "kestal/common/os_error.hpp"

namespace kestal {

// `list_directory` gives the names in a directory, without "." and "..", in the order the
// system returns them.
[[nodiscard]] std::expected<std::vector<std::string>, SystemError> list_directory(
    const std::string& path);

}  // namespace kestal
