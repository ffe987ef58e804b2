/*
 * Parses the options, runs the chosen mode and turns its result into the exit status: 0, or 1 with
 * the error text on standard error.
 */
#include <iostream>

#include "command_line.hpp"
#include "kestal/common/cli.hpp"
#include "passwd.hpp"

int main(int argc, char** argv) {
    kestal::passwd::CommandLine values;
    const auto app = kestal::passwd::make_command(values);
    // A status returned by `parse` ends the program before either mode runs.
    if (const auto status = kestal::cli::parse(*app, argc, argv)) {
        return *status;
    }
    auto result =
        values.read_stdin ? kestal::passwd::run_stdin_mode() : kestal::passwd::run_prompt_mode();
    if (!result) {
        std::cerr << result.error() << '\n';
        return 1;
    }
    return 0;
}
