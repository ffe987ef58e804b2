#include <iostream>

#include "command_line.hpp"
#include "driver.hpp"
#include "kestal/common/cli.hpp"

int main(int argc, char** argv) {
    kestal::fmt::CommandLine values;
    const auto app = kestal::fmt::make_command(values);
    if (const auto status = kestal::cli::parse(*app, argc, argv)) {
        return *status;
    }
    const kestal::fmt::FmtOutcome outcome =
        kestal::fmt::run_fmt(kestal::fmt::make_request(*app, values));
    if (!outcome.message.empty()) {
        std::cerr << outcome.message << '\n';
    }
    return outcome.status;
}
