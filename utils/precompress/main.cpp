/*
 * Parses the command line and passes the values to `precompress`; when parsing yields a status,
 * the program exits with it before any work starts.
 */
#include "command_line.hpp"
#include "kestal/common/broken_pipe.hpp"
#include "kestal/common/cli.hpp"
#include "precompress.hpp"

int main(int argc, char** argv) {
    kestal::ignore_broken_pipe_signal();
    kestal::precompress::CommandLine values;
    auto app = kestal::precompress::make_command(values);
    if (auto status = kestal::cli::parse(*app, argc, argv)) {
        return *status;
    }
    return kestal::precompress::precompress(values.assets, values.thread_count());
}
