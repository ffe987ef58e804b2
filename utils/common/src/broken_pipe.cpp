/*
 * Ignores SIGPIPE process-wide, so writes to closed pipes fail with EPIPE.
 */
#include "kestal/common/broken_pipe.hpp"

#include <csignal>

namespace kestal {

void ignore_broken_pipe_signal() noexcept {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kestal
