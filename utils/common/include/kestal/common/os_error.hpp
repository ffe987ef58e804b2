#pragma once

#include <cerrno>
#include <string>

namespace kestal {

// `os_error_text` renders a system error code as the system's message followed by
// " (os error N)", the form every program uses inside its messages.
[[nodiscard]] std::string os_error_text(int code);

// `SystemError` is how a failed system call ends: its errno value, shown by `text`.
struct SystemError {
    int code = 0;

    // `last` is the calling thread's errno, taken right after the call that failed.
    [[nodiscard]] static SystemError last() noexcept { return {errno}; }

    [[nodiscard]] std::string text() const { return os_error_text(code); }
};

}  // namespace kestal
