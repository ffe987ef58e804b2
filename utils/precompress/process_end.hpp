#pragma once

#include <string_view>

namespace kestal::precompress {

// `end_process_with_error` removes every temporary copy still being written, prints `line`
// on standard error and ends the process with status 1 at once, whatever other threads are
// doing. Of two threads that fail together, only the first prints.
[[noreturn]] void end_process_with_error(std::string_view line) noexcept;

}  // namespace kestal::precompress
