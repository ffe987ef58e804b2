/*
 * Turns the command line into a single formatting request and runs it. `build_fmt_command` ties
 * each option to a field of `Cli`, parsing fills those fields, and `main` copies them into a
 * `FmtRequest` for `run_fmt`, whose outcome supplies the message and the exit status. The fields
 * hold only their defaults until parsing has succeeded, so the copy has to come after it.
 */
#include <array>
#include <iostream>

#include "driver.hpp"
#include "kestal/common/cli.hpp"

namespace {

constexpr std::array<kestal::cli::Choice, 2> indent_styles = {{
    {"spaces", "Use spaces for indentation"},
    {"tabs", "Use tabs for indentation"},
}};

constexpr std::array<kestal::cli::Choice, 2> quote_styles = {{
    {"auto", "Use bare strings when possible, quoted when necessary"},
    {"always-double", "Always use double-quoted strings"},
}};

// `main` copies every formatting field over `FormatOptions`, so the defaults here are the ones
// that take effect; changing a default only in `FormatOptions` has no effect on this command.
struct Cli {
    std::string file;
    std::uint64_t indent_width = 4;
    std::string indent_style = "spaces";
    std::string quote_style = "auto";
    bool no_normalize_quotes = false;
    std::uint64_t max_blank_lines = 2;
    bool no_trailing_newline = false;
    bool sort_directives = false;
    bool check = false;
    bool in_place = false;
    std::string output;
};

// CLI11 keeps references to the fields of `cli`, so the object must stay alive and in place until
// parsing is done.
std::unique_ptr<CLI::App> build_fmt_command(Cli& cli) {
    auto app = kestal::cli::make_app("kestal-fmt", "A formatter for kestal.conf files");
    app->add_option("file", cli.file, "File to format (reads from stdin if not provided)")
        ->type_name("FILE");
    CLI::Option* indent_width =
        app->add_option("--indent-width", cli.indent_width, "Indentation width");
    // The bound is the field's full range, not `max_indent_width`: a wider indent is an error only
    // once a statement with a block needs it.
    kestal::cli::read_unsigned(*indent_width->type_name("INDENT_WIDTH"), UINT64_MAX);
    kestal::cli::add_choices(
        *app->add_option("--indent-style", cli.indent_style, "Indentation style")
             ->type_name("INDENT_STYLE"),
        indent_styles);
    kestal::cli::add_choices(
        *app->add_option("--quote-style", cli.quote_style, "Quote style for string values")
             ->type_name("QUOTE_STYLE"),
        quote_styles);
    app->add_flag("--no-normalize-quotes", cli.no_normalize_quotes, "Don't normalize quoting");
    CLI::Option* max_blank_lines =
        app->add_option("--max-blank-lines", cli.max_blank_lines,
                        "Maximum number of consecutive blank lines to preserve");
    kestal::cli::read_unsigned(*max_blank_lines->type_name("MAX_BLANK_LINES"), UINT64_MAX);
    app->add_flag("--no-trailing-newline", cli.no_trailing_newline, "Don't add trailing newline");
    app->add_flag("--sort-directives", cli.sort_directives,
                  "Sort directives alphabetically within blocks");
    app->add_flag("--check", cli.check, "Check if input is already formatted (exit 1 if not)");
    app->add_flag("-i,--in-place", cli.in_place, "Edit file in place");
    app->add_option("-o,--output", cli.output, "Write output to file (default: stdout)")
        ->type_name("OUTPUT");
    return app;
}

}  // namespace

int main(int argc, char** argv) {
    Cli cli;
    const auto app = build_fmt_command(cli);
    // The test is for the presence of a status, not its value, so a status of 0 also ends the run
    // here.
    if (const auto status = kestal::cli::parse(*app, argc, argv)) {
        return *status;
    }
    kestal::fmt::FmtRequest request;
    // Presence on the command line decides, not the text, so an omitted argument leaves the
    // request's field untouched.
    if (app->count("file") > 0) {
        request.file = cli.file;
    }
    if (app->count("--output") > 0) {
        request.output = cli.output;
    }
    request.check = cli.check;
    request.in_place = cli.in_place;
    kestal::fmt::FormatOptions& options = request.options;
    options.indent_width = cli.indent_width;
    // Neither dereference has a fallback: a name added to the choice tables or used as a default
    // must also be known to its parser.
    options.indent_style = *kestal::fmt::parse_indent_style_arg(cli.indent_style);
    options.quote_style = *kestal::fmt::parse_quote_style_arg(cli.quote_style);
    // The flag is negative and the option positive: `--no-normalize-quotes` sets true in `cli` and
    // so false here.
    options.normalize_quotes = !cli.no_normalize_quotes;
    options.max_blank_lines = cli.max_blank_lines;
    options.trailing_newline = !cli.no_trailing_newline;
    options.sort_directives = cli.sort_directives;

    const kestal::fmt::FmtOutcome outcome = kestal::fmt::run_fmt(request);
    // Messages go to stderr because stdout is the default destination of the formatted text.
    if (!outcome.message.empty()) {
        std::cerr << outcome.message << '\n';
    }
    return outcome.status;
}
