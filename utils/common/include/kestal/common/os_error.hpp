#pragma once

#include <string>

namespace kestal {

// `os_error_text` renders a system error code as the system's message followed by
// " (os error N)", the form every program uses inside its messages.
[[nodiscard]] std::string os_error_text(int code);

// `last_os_error_text` is `os_error_text` of the calling thread's errno.
[[nodiscard]] std::string last_os_error_text();

}  // namespace kestal
