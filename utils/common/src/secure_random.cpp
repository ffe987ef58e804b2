/*
 * Draws a 64-bit random number from the kernel.
 */
#include "kestal/common/secure_random.hpp"

#include <sys/random.h>

#include <cerrno>

#include "kestal/common/os_error.hpp"

namespace kestal {

std::expected<std::uint64_t, SystemError> secure_random_u64() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    // getrandom may be interrupted or return fewer bytes than asked, so the loop continues at the
    // first unfilled byte; a partly filled value is never returned.
    while (filled < sizeof value) {
        const ssize_t n = ::getrandom(bytes + filled, sizeof value - filled, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(SystemError::last());
        }
        filled += static_cast<std::size_t>(n);
    }
    return value;
}

}  // namespace kestal
