#pragma once

#include <expected>
#include <string>
#include <vector>

#include "kestal/common/os_error.hpp"

namespace kestal {

// `current_executable_path` is the absolute path of the running program's file.
[[nodiscard]] std::expected<std::string, SystemError> current_executable_path();

// `exec_program` replaces the running process with `program`, given `args` after its own
// name, keeping the environment, the working directory and the standard streams. A
// `program` without a '/' is looked up in PATH. It returns only when the replacement
// failed, with the system's error.
[[nodiscard]] SystemError exec_program(const std::string& program,
                                       const std::vector<std::string>& args);

}  // namespace kestal
