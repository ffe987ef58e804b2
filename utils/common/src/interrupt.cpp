#include "kestal/common/interrupt.hpp"

#include <pthread.h>
#include <signal.h>

#include <thread>

namespace kestal {
namespace {

// Whether the signal was set to be ignored when the program started, as `nohup` does for a
// hang-up and a non-interactive shell for the interrupt of a background job.
bool is_ignored(int signal_number) {
    struct sigaction current {};
    return ::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

}  // namespace

void on_interrupt(void (*handler)() noexcept) {
    // A blocked signal is kept for sigwait even when ignored, so the ignored ones stay out.
    sigset_t signals;
    sigemptyset(&signals);
    bool watched = false;
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        if (!is_ignored(signal_number)) {
            sigaddset(&signals, signal_number);
            watched = true;
        }
    }
    if (!watched) {
        return;
    }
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
