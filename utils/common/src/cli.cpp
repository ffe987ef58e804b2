/*
 * Builds a CLI11 command line and turns its outcome into an exit status or a go-ahead. A program
 * creates the app with `make_app`, adds options, optionally ties them to `add_choices` or
 * `read_unsigned`, and calls `parse` last. `parse` makes its own checks of the raw arguments
 * before CLI11 sees them, and sends every failure through `usage_error`. Only after CLI11 has
 * rejected the arguments is a similar option name looked for.
 */
#include "kestal/common/cli.hpp"

#include <algorithm>
#include <iostream>
#include <vector>

#include "kestal/common/utf8.hpp"

namespace kestal::cli {
namespace {

// Computes the Levenshtein distance with one row of the table: `row[j]` is the cost of turning the
// first `i` bytes of `a` into the first `j` bytes of `b`. "colr" to "color" gives 1. It counts
// bytes, so a non-ASCII character can cost more than one.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // `diagonal` keeps the previous row's value at `j - 1`, which the update of `row[j - 1]`
        // has already overwritten.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The defined long option closest to `name` (without its dashes), if one is close enough
// to be a likely typo.
std::optional<std::string> closest_long_option(const CLI::App& app, std::string_view name) {
    std::optional<std::string> best;
    // One more than the largest accepted distance, because the test below is strict. Names of up
    // to 8 bytes allow 2 edits, and a 12-byte name allows 4. On a tie the option met first stays.
    std::size_t best_distance = std::max<std::size_t>(2, name.size() / 3) + 1;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& candidate : option->get_lnames()) {
            const std::size_t distance = edit_distance(name, candidate);
            if (distance < best_distance) {
                best_distance = distance;
                best = candidate;
            }
        }
    }
    return best;
}

// A suggestion for the first long option on the command line that the command lacks.
std::string suggestion(const CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        if (!arg.starts_with("--") || arg.size() == 2) {
            continue;
        }
        // Without a "=", `find` gives `npos`; subtracting 2 still leaves a huge count, which
        // `substr` cuts to the end of the argument.
        const std::string_view name = arg.substr(2, arg.find('=') - 2);
        if (app.get_option_no_throw("--" + std::string(name)) != nullptr) {
            continue;
        }
        if (auto near = closest_long_option(app, name)) {
            return "\n\n  tip: a similar option exists: '--" + *near + "'";
        }
        // The search ends at the first unknown option even if nothing resembles it, so the tip
        // never concerns a later argument.
        return {};
    }
    return {};
}

// The first "--name=value" on the command line whose name is a flag's, which the parser
// would otherwise take as a setting of the flag.
std::optional<std::string> flag_given_a_value(const CLI::App& app, int argc,
                                              const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            break;
        }
        const std::size_t equals = arg.find('=');
        if (!arg.starts_with("--") || equals == std::string_view::npos) {
            continue;
        }
        const CLI::Option* option = app.get_option_no_throw(std::string(arg.substr(0, equals)));
        // An expected maximum of 0 marks a flag. Unknown names pass through here and are left for
        // the parser to report.
        if (option != nullptr && option->get_expected_max() == 0) {
            return "unexpected value in '" + std::string(arg) + "': the flag takes no value";
        }
    }
    return std::nullopt;
}

// Writes the message and usage to standard error and returns the status for `parse` to hand on.
// The usage part stays empty if the app's formatter is not a `CLI::Formatter`.
int usage_error(const CLI::App& app, std::string_view message) {
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter());
    std::cerr << "error: " << message << "\n\n"
              << (formatter ? formatter->make_usage(&app, app.get_name()) : std::string())
              << "\nFor more information, try '--help'.\n";
    return usage_status;
}

// Shows an option as its names and value name, and its default beside its help text, so
// that possible values listed below the help stay under it.
class HelpFormatter : public CLI::Formatter {
  public:
    // Positionals go by their value name, as in "Usage: kestal-fmt [OPTIONS] [FILE]".
    std::string make_option_name(const CLI::Option* option, bool is_positional) const override {
        if (is_positional && !option->get_type_name().empty()) {
            return option->get_type_name();
        }
        return CLI::Formatter::make_option_name(option, is_positional);
    }

    // Positionals get nothing here, since `make_option_name` already shows their value name;
    // flags, with type size 0, have no value to name.
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_type_size() == 0 || option->get_positional()) {
            return {};
        }
        return " " + option->get_type_name();
    }

    std::string make_option_desc(const CLI::Option* option) const override {
        std::string description = option->get_description();
        const std::string& default_text = option->get_default_str();
        if (option->get_type_size() != 0 && !default_text.empty()) {
            // The default goes before the first line break, or at the end if there is none.
            // "Style\n  Possible values:" with default "a" becomes "Style [default: a]\n  Possible
            // values:".
            const auto first_line_end = std::min(description.find('\n'), description.size());
            description.insert(first_line_end, " [default: " + default_text + "]");
        }
        return description;
    }
};

}  // namespace

std::unique_ptr<CLI::App> make_app(std::string name, std::string about) {
    auto app = std::make_unique<CLI::App>(std::move(about), std::move(name));
    // CLI11 copies these defaults into an option when it is added, so this must come before the
    // caller adds options; the help's default texts depend on it.
    app->option_defaults()->always_capture_default();
    auto formatter = std::make_shared<HelpFormatter>();
    formatter->column_width(34);
    app->formatter(formatter);
    return app;
}

// Extends the description the option has now, so one set afterwards would replace the list of
// values.
void add_choices(CLI::Option& option, std::span<const Choice> choices) {
    std::string description = option.get_description();
    std::string names;
    description += "\n  Possible values:";
    for (const Choice& choice : choices) {
        description += "\n  - ";
        description += choice.value;
        description += ": ";
        description += choice.help;
        names += names.empty() ? "" : ", ";
        names += choice.value;
    }
    option.description(description);
    std::vector<std::string> values;
    for (const Choice& choice : choices) {
        values.emplace_back(choice.value);
    }
    // The validator owns copies of the values and names, because it runs during parsing, when the
    // span's storage may be gone.
    option.check(CLI::Validator(
        [values, names](std::string& input) -> std::string {
            if (std::find(values.begin(), values.end(), input) != values.end()) {
                return {};
            }
            return "invalid value '" + input + "' (possible values: " + names + ")";
        },
        "", "choice"));
}

// Accepts decimal digits with one optional leading "+"; "+" alone counts as empty and "-1" as an
// invalid digit.
std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text, std::uint64_t max) {
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return std::unexpected("cannot parse integer from empty string");
    }
    std::uint64_t value = 0;
    bool too_large = false;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::unexpected("invalid digit found in string");
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests for overflow before multiplying. With `max` 255 and `value` 25, digit 5 gives (255
        // - 5) / 10 = 25 and is accepted, while digit 6 gives 24 and is too large.
        if (value > (max - digit) / 10) {
            // Scanning goes on after an overflow so that a bad character takes precedence: "999x"
            // with `max` 255 reports the invalid digit, not the size.
            too_large = true;
        } else {
            value = value * 10 + digit;
        }
    }
    if (too_large) {
        return std::unexpected("number too large to fit in target type");
    }
    return value;
}

void read_unsigned(CLI::Option& option, std::uint64_t max) {
    // A transform, not a check: only a transform's rewritten text reaches the conversion.
    option.transform(CLI::Validator(
        [max](std::string& input) -> std::string {
            auto value = parse_unsigned(input, max);
            if (!value) {
                return "invalid value '" + input + "': " + value.error();
            }
            // Writes the number back in plain form, so "+7" and "007" both reach the conversion as
            // "7".
            input = std::to_string(*value);
            return {};
        },
        "", "unsigned"));
}

// An empty result means the program should go on; a number is the exit status to end with, 0 after
// help or version output.
std::optional<int> parse(CLI::App& app, int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        if (!is_valid_utf8(argv[i])) {
            return usage_error(app, "invalid UTF-8 was detected in one or more arguments");
        }
    }
    // Must run before `app.parse`, which would accept such an argument without an error.
    if (auto message = flag_given_a_value(app, argc, argv)) {
        return usage_error(app, *message);
    }
    try {
        // The help and version exceptions derive from `CLI::ParseError`, so their handlers have to
        // stand before the general one, or a request for help would end as a usage error.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << app.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        std::cout << e.what() << '\n';
        return 0;
    } catch (const CLI::ParseError& e) {
        return usage_error(app, std::string(e.what()) + suggestion(app, argc, argv));
    }
    return std::nullopt;
}

}  // namespace kestal::cli
