/*
 * Defines the program's options on a CLI11 app and reads back the thread count. The app writes
 * parsed values into the `CommandLine` passed by reference, so that object must outlive the app.
 */
#include "command_line.hpp"

#include <limits>

#include "kestal/common/cli.hpp"

namespace kestal::precompress {

std::uint64_t CommandLine::thread_count() const {
    // With `-t 4 -t 8` this is 4. An explicit 0 is returned as 0, not replaced by the default.
    return threads.empty() ? default_threads : threads.front();
}

std::unique_ptr<CLI::App> make_command(CommandLine& values) {
    auto app =
        cli::make_app("kestal-precompress", "A utility that precompresses static files for Kestal");
    app->set_version_flag("-V,--version", "kestal-precompress 3.0.0-rc.10");
    app->add_option("assets", values.assets,
                    "The path to the static assets (it can be a directory or a file)")
        ->required()
        ->type_name("ASSETS")
        ->default_str("");
    // Every occurrence takes one value and is checked; the first one counts.
    CLI::Option* threads = app->add_option("-t,--threads", values.threads,
                                           "The number of threads to use for compression");
    // One value per occurrence keeps `-t 4 site` from reading `site` as a second thread count.
    threads->type_name("THREADS")
        ->default_str(std::to_string(default_threads))
        ->expected(1)
        ->allow_extra_args(false)
        ->take_all();
    cli::read_unsigned(*threads, std::numeric_limits<std::uint64_t>::max());
    return app;
}

}  // namespace kestal::precompress
