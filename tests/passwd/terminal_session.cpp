/*
 * Runs a program as a child process on three pipes and, if wanted, a pseudo-terminal, and gathers
 * its output for a test to examine. The constructor opens the channels and forks; from then on
 * pump() reads output into screen_, out_ and err_ and records how the program ended. The waiting
 * methods and finish() repeat pump() until they have what they need or time runs out.
 */
#include "terminal_session.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace kestal::test {
namespace {

// Counts afresh for each wait, not for the session as a whole.
constexpr auto wait_limit = std::chrono::seconds(30);

// Setting the descriptor to -1 makes a second call harmless and takes it out of later polls, since
// poll skips negative descriptors.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

TerminalSession::TerminalSession(const std::string& program, const std::vector<std::string>& args,
                                 bool with_terminal) {
    std::string terminal_path;
    if (with_terminal) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        check_system_call(master_ >= 0, "posix_openpt");
        check_system_call(::grantpt(master_) == 0 && ::unlockpt(master_) == 0, "unlockpt");
        char name[128];
        check_system_call(::ptsname_r(master_, name, sizeof name) == 0, "ptsname_r");
        terminal_path = name;
        terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        check_system_call(terminal_ >= 0, "open terminal");
        // Read before the program starts: it may change them at once.
        check_system_call(::tcgetattr(terminal_, &initial_modes_) == 0, "tcgetattr");
    }
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the originals out of the program, while the dup2 copies lose the flag. A
    // program that inherited the write end of its own input would never see end of file there.
    check_system_call(::pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
    check_system_call(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
    check_system_call(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");

    ArgumentVector argv(program, args);

    pid_ = ::fork();
    check_system_call(pid_ >= 0, "fork");
    if (pid_ == 0) {
        // A new session has no controlling terminal until it opens one and claims it.
        ::setsid();
        if (with_terminal) {
            // Opened after setsid(), since only a session leader without a terminal can claim one.
            // Status 127 stands for a failure here as well as for a failed exec.
            const int terminal = ::open(terminal_path.c_str(), O_RDWR);
            if (terminal < 0 || ::ioctl(terminal, TIOCSCTTY, 0) != 0) {
                ::_exit(127);
            }
            ::close(terminal);
        }
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The child's ends are closed by now; a write end kept here would hold off end of file on
    // out_fd_ and err_fd_ for good.
    in_ = in_pipe[1];
    out_fd_ = out_pipe[0];
    err_fd_ = err_pipe[0];
}

TerminalSession::~TerminalSession() {
    // Once ended_ is set the child has been reaped and its pid may belong to another process, so
    // it is left alone.
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    close_fd(master_);
    close_fd(terminal_);
    close_fd(in_);
    close_fd(out_fd_);
    close_fd(err_fd_);
}

void TerminalSession::type(std::string_view keys) {
    while (!keys.empty()) {
        const ssize_t n = ::write(master_, keys.data(), keys.size());
        check_system_call(n >= 0 || errno == EINTR, "write to terminal");
        if (n > 0) {
            keys.remove_prefix(static_cast<std::size_t>(n));
        }
    }
}

void TerminalSession::write_stdin(std::string_view text) {
    // A program that has already ended must fail the test, not kill it.
    struct sigaction ignore_pipe {};
    struct sigaction previous {};
    ignore_pipe.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore_pipe, &previous);
    while (!text.empty()) {
        const ssize_t n = ::write(in_, text.data(), text.size());
        // EPIPE from a program that has gone ends the loop, and the rest of the text is dropped.
        if (n < 0 && errno != EINTR) {
            break;
        }
        if (n > 0) {
            text.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
}

void TerminalSession::close_stdin() {
    close_fd(in_);
}

bool TerminalSession::pump(std::chrono::milliseconds timeout) {
    pollfd fds[3] = {{master_, POLLIN, 0}, {out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
    std::string* buffers[3] = {&screen_, &out_, &err_};
    int* owners[3] = {&master_, &out_fd_, &err_fd_};
    const int ready = ::poll(fds, 3, static_cast<int>(timeout.count()));
    if (ready < 0 && errno != EINTR) {
        return false;
    }
    bool got_any = false;
    for (int i = 0; i < 3; ++i) {
        // POLLHUP counts too: a drained pipe without writers reports it without POLLIN, and the
        // read of 0 bytes is what gets our end closed.
        if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            buffers[i]->append(buffer, static_cast<std::size_t>(n));
            got_any = true;
        } else if (i != 0 && (n == 0 || errno != EINTR)) {
            close_fd(*owners[i]);  // the program closed its end of the pipe
        }
    }
    if (!ended_) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            ended_ = true;
            if (WIFEXITED(status)) {
                result_.status = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                result_.signal = WTERMSIG(status);
            }
        }
    }
    // Pipes can outlive the program when a process it started still holds them, so their end is
    // awaited as well. got_any asks for another round, as one read takes at most 4096 bytes.
    return !ended_ || got_any || out_fd_ >= 0 || err_fd_ >= 0;
}

// `buffer` refers to screen_ or out_, which pump() extends, so each search sees the new output;
// text already gathered is found without waiting.
bool TerminalSession::wait_until(const std::string& buffer, std::string_view text,
                                 std::size_t from) {
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (buffer.find(text, from) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline || !pump(std::chrono::milliseconds(100))) {
            return buffer.find(text, from) != std::string::npos;
        }
    }
    return true;
}

bool TerminalSession::wait_for_screen(std::string_view text, std::size_t from) {
    return wait_until(screen_, text, from);
}

bool TerminalSession::wait_for_stdout(std::string_view text, std::size_t from) {
    return wait_until(out_, text, from);
}

// Leaves standard input open, so a program that reads to its end needs close_stdin() first.
RunResult TerminalSession::finish() {
    const auto deadline = std::chrono::steady_clock::now() + wait_limit;
    while (pump(std::chrono::milliseconds(100))) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
        }
    }
    // What the terminal still holds after the end.
    while (master_ >= 0) {
        // The program may write to the terminal and end between the poll and the waitpid of the
        // last pump(). The zero timeout matters because terminal_ keeps the other side open, so a
        // read with nothing there would block.
        pollfd fd{master_, POLLIN, 0};
        char buffer[4096];
        if (::poll(&fd, 1, 0) <= 0 || (fd.revents & POLLIN) == 0) {
            break;
        }
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        screen_.append(buffer, static_cast<std::size_t>(n));
    }
    result_.out = out_;
    result_.err = err_;
    return result_;
}

termios TerminalSession::modes() const {
    termios modes{};
    check_system_call(::tcgetattr(terminal_, &modes) == 0, "tcgetattr");
    return modes;
}

}  // namespace kestal::test
