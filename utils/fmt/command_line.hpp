#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>

#include "driver.hpp"

namespace kestal::fmt {

// `CommandLine` holds what the command line gave, before it is read as a request.
struct CommandLine {
    std::string file;
    std::uint64_t indent_width = 4;
    std::string indent_style = "spaces";
    std::string quote_style = "auto";
    bool no_normalize_quotes = false;
    std::uint64_t max_blank_lines = 2;
    bool no_trailing_newline = false;
    bool sort_directives = false;
    bool check = false;
    bool in_place = false;
    std::string output;
};

// `make_command` defines the program's command line, filling `values` when parsed.
[[nodiscard]] std::unique_ptr<CLI::App> make_command(CommandLine& values);

// `make_request` is the run that the command line `app`, parsed into `values`, asks for.
[[nodiscard]] FmtRequest make_request(const CLI::App& app, const CommandLine& values);

}  // namespace kestal::fmt
