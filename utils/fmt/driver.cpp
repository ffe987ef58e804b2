#include "driver.hpp"

#include <variant>

#include "kestal/common/files.hpp"
#include "kestalconf/parser.hpp"

namespace kestal::fmt {

std::optional<IndentStyle> parse_indent_style_arg(std::string_view text) {
    if (text == "spaces") {
        return IndentStyle::Spaces;
    }
    if (text == "tabs") {
        return IndentStyle::Tabs;
    }
    return std::nullopt;
}

std::optional<QuoteStyle> parse_quote_style_arg(std::string_view text) {
    if (text == "auto") {
        return QuoteStyle::Auto;
    }
    if (text == "always-double") {
        return QuoteStyle::AlwaysDouble;
    }
    return std::nullopt;
}

std::expected<std::string, std::string> format_source(std::string_view text,
                                                      const FormatOptions& options) {
    // The analysis and the layout keep pace with the parser, which reads the text once.
    IncrementalAnalysis analysis(text);
    const FormatContext context{options, &analysis.analysis(), text, 0};
    DocumentWriter writer(context, &analysis);
    auto document = kestalconf::parse_text(text, &analysis, &writer);
    if (!document) {
        return std::unexpected("Parse error: " + kestalconf::parse_error_display(document.error()));
    }
    auto formatted = writer.finish(*document);
    if (!formatted) {
        return std::unexpected("Error formatting: indentation width " +
                               std::to_string(options.indent_width) + " is too large");
    }
    std::string result = std::move(*formatted);
    if (!options.trailing_newline && result.ends_with('\n')) {
        result.pop_back();
    }
    return result;
}

FmtOutcome run_fmt(const FmtRequest& request) {
    auto input = request.file ? read_file_utf8(*request.file) : read_stdin_utf8();
    if (!input) {
        const std::string source = request.file ? *request.file : std::string("stdin");
        return {1, "Error reading " + source + ": " + input.error()};
    }
    auto result = format_source(*input, request.options);
    if (!result) {
        return {1, result.error()};
    }
    if (request.check) {
        return {*result == *input ? 0 : 1, {}};
    }
    if (request.in_place) {
        if (!request.file) {
            return {1, "--in-place requires a file argument"};
        }
        if (auto written = write_file(*request.file, *result); !written) {
            return {1, "Error writing " + *request.file + ": " + written.error()};
        }
        return {};
    }
    if (request.output) {
        if (auto written = write_file(*request.output, *result); !written) {
            return {1, "Error writing " + *request.output + ": " + written.error()};
        }
        return {};
    }
    if (auto written = write_stdout(*result); !written) {
        return {1, "failed to write output: " + written.error()};
    }
    return {};
}

}  // namespace kestal::fmt
