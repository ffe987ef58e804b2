#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

namespace kestal::kdl2kestal {

// `CommandLine` holds what the command line gave: the two paths, both required.
struct CommandLine {
    std::string input;
    std::string output;
};

// `make_command` defines the program's command line, filling `values` when parsed.
[[nodiscard]] std::unique_ptr<CLI::App> make_command(CommandLine& values);

}  // namespace kestal::kdl2kestal
