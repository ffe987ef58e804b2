/*
 * Declares the formatter's command line and turns the parsed values into a request. The order is
 * make_command, then parsing, which fills the CommandLine, then make_request with that same app
 * and CommandLine. Options that switch something off are stored as given and inverted only in the
 * request.
 */
#include "command_line.hpp"

#include <array>

#include "kestal/common/cli.hpp"

namespace kestal::fmt {
namespace {

// Each name here must also be understood by parse_indent_style_arg, whose result make_request
// dereferences without a check.
constexpr std::array<cli::Choice, 2> indent_styles = {{
    {"spaces", "Use spaces for indentation"},
    {"tabs", "Use tabs for indentation"},
}};

// The same holds for these names and parse_quote_style_arg.
constexpr std::array<cli::Choice, 2> quote_styles = {{
    {"auto", "Use bare strings when possible, quoted when necessary"},
    {"always-double", "Always use double-quoted strings"},
}};

}  // namespace

// The options are bound to the fields of `values` by reference, so it must stay alive and in place
// until parsing is done.
std::unique_ptr<CLI::App> make_command(CommandLine& values) {
    auto app = cli::make_app("kestal-fmt", "A formatter for kestal.conf files");
    app->add_option("file", values.file, "File to format (reads from stdin if not provided)")
        ->type_name("FILE");
    CLI::Option* indent_width =
        app->add_option("--indent-width", values.indent_width, "Indentation width");
    // The largest 64-bit value is passed as the limit, so no narrower bound is set at this point.
    cli::read_unsigned(*indent_width->type_name("INDENT_WIDTH"), UINT64_MAX);
    cli::add_choices(*app->add_option("--indent-style", values.indent_style, "Indentation style")
                          ->type_name("INDENT_STYLE"),
                     indent_styles);
    cli::add_choices(
        *app->add_option("--quote-style", values.quote_style, "Quote style for string values")
             ->type_name("QUOTE_STYLE"),
        quote_styles);
    app->add_flag("--no-normalize-quotes", values.no_normalize_quotes, "Don't normalize quoting");
    CLI::Option* max_blank_lines =
        app->add_option("--max-blank-lines", values.max_blank_lines,
                        "Maximum number of consecutive blank lines to preserve");
    cli::read_unsigned(*max_blank_lines->type_name("MAX_BLANK_LINES"), UINT64_MAX);
    app->add_flag("--no-trailing-newline", values.no_trailing_newline,
                  "Don't add trailing newline");
    app->add_flag("--sort-directives", values.sort_directives,
                  "Sort directives alphabetically within blocks");
    app->add_flag("--check", values.check, "Check if input is already formatted (exit 1 if not)");
    app->add_flag("-i,--in-place", values.in_place, "Edit file in place");
    app->add_option("-o,--output", values.output, "Write output to file (default: stdout)")
        ->type_name("OUTPUT");
    return app;
}

FmtRequest make_request(const CLI::App& app, const CommandLine& values) {
    FmtRequest request;
    // Asks the parser whether the argument was given, rather than testing the string, so that an
    // absent file leaves request.file as it was constructed. The output below works the same way.
    if (app.count("file") > 0) {
        request.file = values.file;
    }
    if (app.count("--output") > 0) {
        request.output = values.output;
    }
    request.check = values.check;
    request.in_place = values.in_place;
    FormatOptions& options = request.options;
    options.indent_width = values.indent_width;
    // Without the option, the value CommandLine starts with is parsed here, so that default must
    // be a valid name too.
    options.indent_style = *parse_indent_style_arg(values.indent_style);
    options.quote_style = *parse_quote_style_arg(values.quote_style);
    // Passing --no-normalize-quotes sets the field to true, and so normalize_quotes to false.
    options.normalize_quotes = !values.no_normalize_quotes;
    options.max_blank_lines = values.max_blank_lines;
    options.trailing_newline = !values.no_trailing_newline;
    options.sort_directives = values.sort_directives;
    return request;
}

}  // namespace kestal::fmt
