#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kestal::cli {

// Exit status of a wrong command line in every program.
inline constexpr int usage_status = 2;

// `Choice` is one possible value of an enumerated option, with the help text shown for it.
struct Choice {
    std::string_view value;
    std::string_view help;
};

// `make_app` creates a command with the project's help layout: defaults and possible values
// shown, and `-h`/`--help` as the help flag.
[[nodiscard]] std::unique_ptr<CLI::App> make_app(std::string name, std::string about);

// `add_choices` restricts an option to `choices` (exact, case-sensitive) and lists them, each
// with its help text, in the option's help.
void add_choices(CLI::Option& option, std::span<const Choice> choices);

// `parse_unsigned` reads an optional "+" and decimal digits into a value of at most `max`;
// the error is the number-parsing error text.
[[nodiscard]] std::expected<std::uint64_t, std::string> parse_unsigned(std::string_view text,
                                                                       std::uint64_t max);

// `read_unsigned` makes `option` read its value with `parse_unsigned` and hand the parser the
// value in plain decimal, so that the parser's own reading (which takes "010" as octal and
// "0x10" as hexadecimal) never sees the text as given. Every unsigned option reads so.
void read_unsigned(CLI::Option& option, std::uint64_t max);

// `parse` parses the command line. It returns the status to end with when the program
// must stop now: 0 after printing help or version text to standard output, 2 after
// printing the error, a suggestion where one fits, and the usage to standard error. A flag
// given a value ("--check=true") is a wrong command line, whatever the value.
[[nodiscard]] std::optional<int> parse(CLI::App& app, int argc, const char* const* argv);

}  // namespace kestal::cli
