/*
 * Runs a program as a child process and collects its output and the way it ended. `run` builds the
 * argument and environment arrays, forks, and lets the child arrange its streams, directory and
 * limits before exec; the parent then serves the pipes in one poll loop and reaps the child last.
 * A failed pipe or fork throws, while a failed directory change, limit or exec in the child shows
 * as exit status 127.
 */
#include "support/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// POSIX leaves this declaration to the program.
extern char** environ;

namespace kestal::test {
namespace {

std::vector<std::string> child_environment(const RunOptions& options) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        // Splits at the first equals sign, so "A=b=c" is A with the value "b=c".
        const auto equals = text.find('=');
        if (equals != std::string::npos) {
            merged[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    // Applied last, so these win over the inherited values. An empty string still sets the
    // variable; only nullopt removes it.
    for (const auto& [name, value] : options.environment) {
        if (value) {
            merged[name] = *value;
        } else {
            merged.erase(name);
        }
    }
    std::vector<std::string> result;
    for (const auto& [name, value] : merged) {
        result.push_back(name + "=" + value);
    }
    return result;
}

}  // namespace

ArgumentVector::ArgumentVector(const std::string& program, const std::vector<std::string>& args)
    : strings_{program} {
    strings_.insert(strings_.end(), args.begin(), args.end());
    // Pointers are taken only once `strings_` has its final size: growth would move the strings,
    // and a short one keeps its characters inside the object.
    for (std::string& arg : strings_) {
        pointers_.push_back(arg.data());
    }
    pointers_.push_back(nullptr);
}

// Reads errno, so it has to follow the system call directly.
void check_system_call(bool ok, const char* what) {
    if (!ok) {
        throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
    }
}

// GCC announces a sanitizer by macro and Clang by `__has_feature`, which is tested in a nested
// condition because other preprocessors cannot parse it.
bool sanitized_build() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const RunOptions& options) {
    int in_pipe[2];
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec is set as the pipe is made, so a child forked meanwhile by another thread does
    // not keep a write end past its exec and delay the end of file here.
    check_system_call(::pipe2(in_pipe, O_CLOEXEC) == 0, "pipe");
    check_system_call(::pipe2(out_pipe, O_CLOEXEC) == 0, "pipe");
    check_system_call(::pipe2(err_pipe, O_CLOEXEC) == 0, "pipe");

    std::vector<std::string> env = child_environment(options);
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    ArgumentVector argv(program, args);

    const pid_t pid = ::fork();
    check_system_call(pid >= 0, "fork");
    // `dup2` clears close-on-exec on the copies, so only the three standard streams survive the
    // exec. The directory changes before it, so a relative `program` is resolved from there.
    if (pid == 0) {
        ::dup2(in_pipe[0], STDIN_FILENO);
        ::dup2(out_pipe[1], STDOUT_FILENO);
        ::dup2(err_pipe[1], STDERR_FILENO);
        if (!options.working_directory.empty() && ::chdir(options.working_directory.c_str()) != 0) {
            ::_exit(127);
        }
        if (options.address_space_limit != 0) {
            // Soft and hard limit are equal, so an unprivileged program cannot raise it again.
            const rlimit limit{options.address_space_limit, options.address_space_limit};
            if (::setrlimit(RLIMIT_AS, &limit) != 0) {
                ::_exit(127);
            }
        }
        if (options.file_size_limit != 0) {
            const rlimit limit{options.file_size_limit, options.file_size_limit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(127);
            }
        }
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);

    std::string_view pending = options.feed_stdin ? std::string_view(options.stdin_text) : "";
    int in_fd = in_pipe[1];
    // Without input the child reads end of file at once. Otherwise writes must not block, or
    // parent and child could each wait on a full pipe.
    if (pending.empty()) {
        ::close(in_fd);
        in_fd = -1;
    } else {
        ::fcntl(in_fd, F_SETFL, O_NONBLOCK);
    }
    RunResult result;
    // Output pipes not yet at end of file, which comes only when no process holds a write end;
    // hence the parent closed its copies.
    int open_streams = 2;
    char buffer[65536];
    struct sigaction ignore_pipe {};
    struct sigaction previous {};
    // A write to a child that closed its input then fails with EPIPE instead of ending the test.
    ignore_pipe.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore_pipe, &previous);
    while (open_streams > 0 || in_fd >= 0) {
        // `poll` skips negative descriptors, so closed streams keep their place as -1.
        pollfd fds[3] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
                continue;
            }
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                (i == 0 ? out_pipe[0] : err_pipe[0]) = -1;
                --open_streams;
            }
        }
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t n = ::write(in_fd, pending.data(), pending.size());
            if (n > 0) {
                pending.remove_prefix(static_cast<std::size_t>(n));
            }
            // A child that stops reading is no error: the rest of the input is dropped.
            if (pending.empty() || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                ::close(in_fd);
                in_fd = -1;
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);
    int wait_status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    } else if (WIFSIGNALED(wait_status)) {
        result.signal = WTERMSIG(wait_status);
    }
    return result;
}

}  // namespace kestal::test
