#pragma once

#include <expected>
#include <string>
#include <vector>

namespace kestal {

// `list_directory` returns the names of a directory's entries in the order the system lists
// them, without the entries for the directory itself and its parent; the error is the
// system's error text of opening or of reading the directory.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> list_directory(
    const std::string& path);

}  // namespace kestal
