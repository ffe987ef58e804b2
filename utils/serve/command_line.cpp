#include "command_line.hpp"

#include "config_text.hpp"
#include "kestal/common/cli.hpp"
#include "kestalconf/text.hpp"

namespace kestal::serve {
namespace {

// The server would read "{{" inside a quoted value as the start of an interpolation.
CLI::Validator no_interpolation_check() {
    return CLI::Validator(
        [](std::string& input) -> std::string {
            if (input.find("{{") == std::string::npos) {
                return {};
            }
            return "invalid value '" + input + "': the value must not contain \"{{\"";
        },
        "", "no_interpolation");
}

// A user name becomes a directive name, so it must read back as one, and the hash is a quoted
// value like any other. The hash is a secret, so the messages name only the user.
CLI::Validator credential_check() {
    return CLI::Validator(
        [](std::string& input) -> std::string {
            const auto [user, hash] = split_credential(input);
            if (!hash) {
                return {};
            }
            if (!kestalconf::is_identifier(user)) {
                return "invalid user name '" + std::string(user) +
                       "': a user name must be a letter followed by letters, digits, '-' or "
                       "'_', and none of in, true, false, match and snippet";
            }
            if (hash->find("{{") != std::string_view::npos) {
                return "invalid password hash for user '" + std::string(user) +
                       "': the value must not contain \"{{\"";
            }
            return {};
        },
        "", "credential");
}

CLI::Validator boolean_word_check() {
    return CLI::Validator(
        [](std::string& input) -> std::string {
            if (input == "true" || input == "false") {
                return {};
            }
            return "invalid value '" + input + "' (possible values: true, false)";
        },
        "", "boolean");
}

}  // namespace

std::unique_ptr<CLI::App> make_command(CommandLine& cli) {
    auto app =
        kestal::cli::make_app("kestal-serve", "Utility command to start up a basic HTTP server");
    constexpr auto once = CLI::MultiOptionPolicy::Throw;

    app->add_option("-l,--listen-ip", cli.listen_ip, "The listening IP to use")
        ->type_name("LISTEN_IP")
        ->multi_option_policy(once)
        ->check(no_interpolation_check());
    CLI::Option* port = app->add_option("-p,--port", cli.port, "The port to use");
    kestal::cli::read_unsigned(*port->type_name("PORT")->multi_option_policy(once), 65535);
    app->add_option("-r,--root", cli.root, "The root directory to serve")
        ->type_name("ROOT")
        ->multi_option_policy(once)
        ->check(no_interpolation_check());
    app->add_option("-c,--credential", cli.credential,
                    "Basic authentication credentials for authorized users. The credential "
                    "value must be in the form \"${user}:${hashed_password}\"")
        ->type_name("CREDENTIAL")
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->default_str("")
        ->check(credential_check());
    app->add_flag("--disable-brute-protection", cli.disable_brute_protection,
                  "Whether to disable brute-force password protection")
        ->multi_option_policy(once);
    app->add_flag("--forward-proxy", cli.forward_proxy,
                  "Whether to start the server as a forward proxy")
        ->multi_option_policy(once);
    app->add_flag("--disable-console-log", cli.disable_console_log,
                  "Whether to disable console logs")
        ->multi_option_policy(once);
    app->add_flag("-d,--directory-listing", cli.directory_listing,
                  "Whether to enable directory listings")
        ->multi_option_policy(once);
    app->add_option("-i,--index", cli.index,
                    "Index filenames to try when a request path resolves to a directory")
        ->type_name("INDEX")
        ->default_str("index.html index.htm index.xhtml")
        ->check(no_interpolation_check());
    app->add_option("--compress", cli.compress,
                    "Whether to enable on-the-fly response body compression\n"
                    "  [possible values: true, false]")
        ->type_name("COMPRESS")
        ->multi_option_policy(once)
        ->default_str("true")
        ->check(boolean_word_check());
    // Defined again so that the help lists it after the launcher's own options.
    app->set_help_flag();
    app->set_help_flag("-h,--help", "Print this help message and exit");
    return app;
}

}  // namespace kestal::serve
