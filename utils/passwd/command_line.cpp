/*
 * Builds the password tool's option parser, which writes into the caller's `values` while parsing,
 * so that object must outlive the returned parser.
 */
#include "command_line.hpp"

#include "kestal/common/cli.hpp"

namespace kestal::passwd {

std::unique_ptr<CLI::App> make_command(CommandLine& values) {
    auto app = cli::make_app("kestal-passwd", "A password tool for Kestal");
    cli::add_version_flag(*app);
    app->add_flag(
        "-s,--stdin", values.read_stdin,
        "Read passwords from stdin (one password per line) instead of prompting the user");
    return app;
}

}  // namespace kestal::passwd
