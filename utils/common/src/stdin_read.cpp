/*
 * Reads a piece of standard input, taking a closed descriptor (EBADF) as end of input instead of
 * an error.
 */
#include "kestal/common/stdin_read.hpp"

#include <unistd.h>

#include <cerrno>

#include "kestal/common/file_handle.hpp"

namespace kestal {

std::expected<std::size_t, SystemError> read_stdin_some(std::span<char> buffer) {
    auto n = read_some(STDIN_FILENO, buffer);
    if (!n && n.error().code == EBADF) {
        return 0;
    }
    return n;
}

}  // namespace kestal
