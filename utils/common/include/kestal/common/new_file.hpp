#pragma once

#include <expected>
#include <string>

#include "kestal/common/file_handle.hpp"
#include "kestal/common/os_error.hpp"

namespace kestal {

// `temp_directory` is the system's temporary directory as the environment names it: TMPDIR
// when set and not empty, else /tmp. It may be relative and need not exist.
[[nodiscard]] std::string temp_directory();

// `create_new_file` creates `path`, which must not exist yet, open for reading and writing,
// readable and writable by its owner only and closed on exec, so no started program
// inherits it.
[[nodiscard]] std::expected<FileHandle, SystemError> create_new_file(const std::string& path);

}  // namespace kestal
