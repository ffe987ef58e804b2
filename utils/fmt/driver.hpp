#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "formatter.hpp"

namespace kestal::fmt {

// `FmtRequest` is the parsed command line of kestal-fmt.
struct FmtRequest {
    std::optional<std::string> file;
    FormatOptions options;
    bool check = false;
    bool in_place = false;
    std::optional<std::string> output;
};

// `FmtOutcome` is how a run ends: the exit status and, when it failed, the one line to print.
struct FmtOutcome {
    int status = 0;
    std::string message;
};

[[nodiscard]] std::optional<IndentStyle> parse_indent_style_arg(std::string_view text);
[[nodiscard]] std::optional<QuoteStyle> parse_quote_style_arg(std::string_view text);

// `format_source` tokenizes, parses, analyses and lays out a whole text, and applies the
// trailing-newline option. The error is the line to print.
[[nodiscard]] std::expected<std::string, std::string> format_source(std::string_view text,
                                                                    const FormatOptions& options);

// `PartsPolicy` says when a text is formatted in parts, one thread each. A text is cut only
// just after a closing brace alone on its line, and only where every part then parses by
// itself; otherwise, and below two parts' worth, it is formatted whole. The result is the same.
struct PartsPolicy {
    std::size_t min_part_bytes = std::size_t{1} << 18;
    std::size_t max_parts = 0;  // 0: one per processor, at most 8
};

[[nodiscard]] std::expected<std::string, std::string> format_source(std::string_view text,
                                                                    const FormatOptions& options,
                                                                    const PartsPolicy& policy);

// `run_fmt` reads the input, formats it, then checks, rewrites, writes the output file or
// writes standard output.
[[nodiscard]] FmtOutcome run_fmt(const FmtRequest& request);

}  // namespace kestal::fmt
