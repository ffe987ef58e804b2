#include <iostream>

#include "command_line.hpp"
#include "driver.hpp"
#include "kestal/common/cli.hpp"
#include "rules/rule_tables.hpp"

int main(int argc, char** argv) {
    kestal::kdl2kestal::CommandLine values;
    const auto app = kestal::kdl2kestal::make_command(values);
    if (const auto status = kestal::cli::parse(*app, argc, argv)) {
        return *status;
    }
    // Both paths are required, so a parsed command line has them.
    return kestal::kdl2kestal::kdl2kestal_main(
        values.input, values.output, kestal::kdl2kestal::rules::directive_rules(), std::cerr);
}
