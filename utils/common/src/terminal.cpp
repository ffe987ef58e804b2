#include "kestal/common/terminal.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "kestal/common/file_handle.hpp"
#include "kestal/common/os_error.hpp"

namespace kestal {
namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

extern "C" void note_interrupt(int) {
    interrupt_seen = 1;
}

// While it lives, the interrupt key sets `interrupt_seen` instead of ending the process,
// and the signal is held back except while waiting for input, so that it cannot slip in
// between checking the flag and starting to wait.
class InterruptCatcher {
  public:
    InterruptCatcher() {
        interrupt_seen = 0;
        struct sigaction action {};
        action.sa_handler = note_interrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the wait must end on the key
        ::sigaction(SIGINT, &action, &previous_action_);
        sigset_t interrupt_only;
        sigemptyset(&interrupt_only);
        sigaddset(&interrupt_only, SIGINT);
        ::pthread_sigmask(SIG_BLOCK, &interrupt_only, &previous_mask_);
        wait_mask_ = previous_mask_;
        sigdelset(&wait_mask_, SIGINT);
    }
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
    ~InterruptCatcher() {
        // Unblock first, so that a pending interrupt still reaches our handler.
        ::pthread_sigmask(SIG_SETMASK, &previous_mask_, nullptr);
        ::sigaction(SIGINT, &previous_action_, nullptr);
    }
    [[nodiscard]] const sigset_t& wait_mask() const { return wait_mask_; }

  private:
    struct sigaction previous_action_ {};
    sigset_t previous_mask_{};
    sigset_t wait_mask_{};
};

// Turns echo off for the lifetime of the value and restores the saved modes at its end.
// Input typed ahead is discarded both ways: it was shown before, or would be shown after.
class HiddenInput {
  public:
    HiddenInput(int fd, const termios& saved) : fd_(fd), saved_(saved) {}
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    ~HiddenInput() {
        if (active_) {
            ::tcsetattr(fd_, TCSAFLUSH, &saved_);
        }
    }

    [[nodiscard]] std::expected<void, std::string> start() {
        termios hidden = saved_;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        // Line editing and the interrupt key come from the terminal itself; Enter is either
        // carriage return or line feed.
        hidden.c_lflag |= ICANON | ISIG;
        hidden.c_iflag |= ICRNL;
        hidden.c_iflag &= ~static_cast<tcflag_t>(IGNCR | INLCR);
        if (::tcsetattr(fd_, TCSAFLUSH, &hidden) != 0) {
            return std::unexpected(SystemError::last().text());
        }
        active_ = true;
        return {};
    }

  private:
    int fd_;
    termios saved_;
    bool active_ = false;
};

// Waits until the terminal has input, or the interrupt key was pressed.
std::expected<short, std::string> wait_for_input(int fd, const InterruptCatcher& interrupts) {
    for (;;) {
        if (interrupt_seen != 0) {
            return std::unexpected(std::string(interrupted_text));
        }
        pollfd poll_fd{fd, POLLIN, 0};
        if (::ppoll(&poll_fd, 1, nullptr, &interrupts.wait_mask()) >= 0) {
            return poll_fd.revents;
        }
        if (errno != EINTR) {
            return std::unexpected(SystemError::last().text());
        }
    }
}

// Reads up to the line feed. The terminal hands over a line when it is complete, or its
// start when the end-of-input key is pressed on it, which is then ignored.
std::expected<SecretBytes, std::string> read_line(int fd, const InterruptCatcher& interrupts) {
    SecretBytes line;
    std::array<char, 256> chunk{};
    for (;;) {
        auto events = wait_for_input(fd, interrupts);
        if (!events) {
            return std::unexpected(events.error());
        }
        const ssize_t n = ::read(fd, chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::unexpected(SystemError::last().text());
        }
        if (n == 0) {
            // A hung-up terminal reads as end of input for ever, so there it ends even a
            // line with text on it.
            if (line.empty() || (*events & POLLHUP) != 0) {
                return std::unexpected(std::string(end_of_file_text));
            }
            continue;
        }
        const auto size = static_cast<std::size_t>(n);
        line.append({chunk.data(), size});
        wipe_secret({chunk.data(), size});
        if (line.view().ends_with('\n')) {
            line.truncate(line.size() - 1);
            return line;
        }
    }
}

// Reads without blocking, so that input taken by another reader of the terminal between
// the wait and the read cannot leave the read stuck with the interrupt key held back.
class NonBlocking {
  public:
    explicit NonBlocking(int fd) : fd_(fd), flags_(::fcntl(fd, F_GETFL)) {
        if (flags_ >= 0) {
            ::fcntl(fd_, F_SETFL, flags_ | O_NONBLOCK);
        }
    }
    NonBlocking(const NonBlocking&) = delete;
    NonBlocking& operator=(const NonBlocking&) = delete;
    ~NonBlocking() {
        if (flags_ >= 0) {
            ::fcntl(fd_, F_SETFL, flags_);
        }
    }

  private:
    int fd_;
    int flags_;
};

}  // namespace

std::expected<SecretBytes, std::string> read_hidden_password(std::string_view prompt) {
    const FileHandle terminal(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.is_open()) {
        return std::unexpected(SystemError::last().text());
    }
    termios saved{};
    if (::tcgetattr(terminal.fd(), &saved) != 0) {
        return std::unexpected(SystemError::last().text());
    }
    // Declared before the modes change so that it outlives it: an interrupt that arrives
    // while the modes are restored must not end the process with echo still off.
    const InterruptCatcher interrupts;
    HiddenInput hidden(terminal.fd(), saved);
    if (auto started = hidden.start(); !started) {
        return std::unexpected(started.error());
    }
    if (auto written = write_all(terminal.fd(), prompt); !written) {
        return std::unexpected(written.error());
    }
    std::expected<SecretBytes, std::string> line;
    {
        const NonBlocking non_blocking(terminal.fd());
        line = read_line(terminal.fd(), interrupts);
    }
    // The typed line end was not echoed; end the prompt's line on every outcome so that
    // what follows starts on a line of its own.
    (void)write_all(terminal.fd(), "\n");
    return line;
}

}  // namespace kestal
