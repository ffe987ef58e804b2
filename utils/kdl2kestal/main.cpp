#include <iostream>
#include <optional>
#include <string>

#include "driver.hpp"
#include "kestal/common/cli.hpp"

int main(int argc, char** argv) {
    auto app = kestal::cli::make_app("kestal-kdl2kestal",
                                     "A utility that attempts to convert Kestal 2 KDL "
                                     "configuration to Kestal 3 \"kestal.conf\" configuration");
    kestal::cli::add_version_flag(*app);
    std::string input;
    std::string output;
    app->add_option("input", input,
                    "The name of an input file, containing Kestal 2 KDL configuration")
        ->type_name("INPUT")
        ->required();
    app->add_option("output", output,
                    "The name of an output file, containing Kestal 3 \"kestal.conf\" "
                    "configuration")
        ->type_name("OUTPUT")
        ->required();
    if (const auto status = kestal::cli::parse(*app, argc, argv)) {
        return *status;
    }
    std::optional<std::string> input_path;
    std::optional<std::string> output_path;
    if (app->count("input") > 0) {
        input_path = input;
    }
    if (app->count("output") > 0) {
        output_path = output;
    }
    return kestal::kdl2kestal::kdl2kestal_main(input_path, output_path, std::cerr);
}
