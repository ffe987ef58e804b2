#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kestal::precompress {

// `CommandLine` holds what the command line gave, in command-line order.
struct CommandLine {
    std::vector<std::string> assets;
    std::vector<std::uint64_t> threads;

    // `thread_count` is the first `--threads` value, or the default.
    [[nodiscard]] std::uint64_t thread_count() const;
};

// `default_threads` is the worker count when `--threads` is not given.
inline constexpr std::uint64_t default_threads = 64;

// `make_command` defines the program's command line, filling `values` when parsed.
[[nodiscard]] std::unique_ptr<CLI::App> make_command(CommandLine& values);

}  // namespace kestal::precompress
