#include "kestal/common/interrupt.hpp"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace kestal {

void on_interrupt(void (*handler)() noexcept) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Waiting in sigwait, rather than in a signal handler, leaves the handler free to lock.
    std::thread([signals, handler] {
        int received = 0;
        if (sigwait(&signals, &received) != 0) {
            return;
        }
        handler();
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, received);
        ::signal(received, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(received);
    }).detach();
}

}  // namespace kestal
