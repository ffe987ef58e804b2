#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestal::serve {

// `CommandLine` is the launcher's option record, filled once by the command-line parse.
struct CommandLine {
    std::string listen_ip = "127.0.0.1";
    std::uint16_t port = 3000;
    std::string root = ".";
    std::vector<std::string> credential;
    bool disable_brute_protection = false;
    bool forward_proxy = false;
    bool disable_console_log = false;
    bool directory_listing = false;
    std::vector<std::string> index = {"index.html", "index.htm", "index.xhtml"};
    bool compress = true;
};

// `make_command` defines the launcher's command line, writing what it reads into
// `cli`, which must outlive the returned command.
[[nodiscard]] std::unique_ptr<CLI::App> make_command(CommandLine& cli);

}  // namespace kestal::serve
