#include "kestal/common/stdin_read.hpp"

#include <unistd.h>

#include <cerrno>

#include "kestal/common/os_error.hpp"

namespace kestal {

std::expected<std::size_t, std::string> read_stdin_some(std::span<char> buffer) {
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n >= 0) {
            return static_cast<std::size_t>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EBADF) {
            return 0;
        }
        return std::unexpected(last_os_error_text());
    }
}

}  // namespace kestal
