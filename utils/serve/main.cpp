/*
 * Parses the options into one record, turns it into configuration text and hands over to the
 * server, unless the parser returns an exit status first.
 */
#include <iostream>

#include "command_line.hpp"
#include "config_text.hpp"
#include "kestal/common/cli.hpp"
#include "launch.hpp"

int main(int argc, char** argv) {
    kestal::serve::CommandLine cli;
    {
        auto command = kestal::serve::make_command(cli);
        if (auto status = kestal::cli::parse(*command, argc, argv)) {
            return *status;
        }
    }
    const std::string text = kestal::serve::build_config_text(cli);
    // Returns only when the server could not be started.
    std::cerr << kestal::serve::start_server(text) << '\n';
    return 1;
}
