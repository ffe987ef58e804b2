/*
 * Builds the parser for two positional paths, input then output, which parsing stores in the
 * caller's `CommandLine`.
 */
#include "command_line.hpp"

#include "kestal/common/cli.hpp"

namespace kestal::kdl2kestal {

// The options hold references to the fields of `values`, so it must outlive the returned app and
// stay in place until parsing is done.
std::unique_ptr<CLI::App> make_command(CommandLine& values) {
    auto app = cli::make_app("kestal-kdl2kestal",
                             "A utility that attempts to convert Kestal 2 KDL configuration to "
                             "Kestal 3 \"kestal.conf\" configuration");
    cli::add_version_flag(*app);
    app->add_option("input", values.input,
                    "The name of an input file, containing Kestal 2 KDL configuration")
        ->type_name("INPUT")
        ->required();
    app->add_option("output", values.output,
                    "The name of an output file, containing Kestal 3 \"kestal.conf\" "
                    "configuration")
        ->type_name("OUTPUT")
        ->required();
    return app;
}

}  // namespace kestal::kdl2kestal
