#pragma once

#include <CLI/CLI.hpp>

#include <memory>

namespace kestal::passwd {

// `CommandLine` holds what the command line gave. The field is not called `stdin`, which is
// a macro of the C library on some platforms.
struct CommandLine {
    bool read_stdin = false;
};

// `make_command` defines the program's command line, filling `values` when parsed.
[[nodiscard]] std::unique_ptr<CLI::App> make_command(CommandLine& values);

}  // namespace kestal::passwd
