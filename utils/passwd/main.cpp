#include <iostream>
#include <string>

#include "kestal/common/cli.hpp"
#include "passwd.hpp"

int main(int argc, char** argv) {
    auto app = kestal::cli::make_app("kestal-passwd", "A password tool for Kestal");
    kestal::cli::add_version_flag(*app);
    kestal::passwd::Args args;
    app->add_flag(
        "-s,--stdin", args.read_stdin,
        "Read passwords from stdin (one password per line) instead of prompting the user");
    if (auto status = kestal::cli::parse(*app, argc, argv)) {
        return *status;
    }
    auto result =
        args.read_stdin ? kestal::passwd::run_stdin_mode() : kestal::passwd::run_prompt_mode();
    if (!result) {
        std::cerr << result.error() << '\n';
        return 1;
    }
    return 0;
}
