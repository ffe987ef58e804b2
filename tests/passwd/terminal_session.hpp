#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/process.hpp"

namespace kestal::test {

// `TerminalSession` runs a program in a session of its own, with standard input and both
// output streams on pipes, and, unless asked otherwise, a new pseudo-terminal as its
// controlling terminal that the test reads and types at.
class TerminalSession {
  public:
    TerminalSession(const std::string& program, const std::vector<std::string>& args,
                    bool with_terminal = true);
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();

    // Types `keys` at the terminal, as if from the keyboard.
    void type(std::string_view keys);
    void write_stdin(std::string_view text);
    void close_stdin();

    // Wait until the terminal, or standard output, has shown `text` at or after `from`;
    // false when the program ended or the time ran out first.
    [[nodiscard]] bool wait_for_screen(std::string_view text, std::size_t from = 0);
    [[nodiscard]] bool wait_for_stdout(std::string_view text, std::size_t from = 0);

    // Waits for the program to end (killing it after a while) and returns what it left.
    RunResult finish();

    // Everything the program wrote to the terminal.
    [[nodiscard]] const std::string& screen() const { return screen_; }
    [[nodiscard]] const std::string& out() const { return out_; }
    // The terminal's current modes, and those it had before the program started.
    [[nodiscard]] termios modes() const;
    [[nodiscard]] const termios& initial_modes() const { return initial_modes_; }

  private:
    // Collects whatever the program wrote within `timeout`; false once it has ended and
    // nothing more can come.
    bool pump(std::chrono::milliseconds timeout);
    bool wait_until(const std::string& buffer, std::string_view text, std::size_t from);

    int master_ = -1;
    int terminal_ = -1;  // kept open so that the modes can still be read after the end
    int in_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    pid_t pid_ = -1;
    std::string screen_;
    std::string out_;
    std::string err_;
    RunResult result_;
    termios initial_modes_{};
    bool ended_ = false;
};

}  // namespace kestal::test
