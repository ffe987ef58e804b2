#include "driver.hpp"

#include <variant>

#include "kestal/common/files.hpp"
#include "kestalconf/parser.hpp"

namespace kestal::fmt {
namespace {

bool has_nested_block(const kestalconf::ConfigDocument& document) {
    for (const kestalconf::Statement& statement : document.statements) {
        if (!std::holds_alternative<kestalconf::Comment>(statement)) {
            const auto* directive = std::get_if<kestalconf::Directive>(&statement);
            if (directive == nullptr || directive->block) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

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
    // What the analysis needs of the tokens is taken while the parser reads them.
    LexicalMarkCollector collector;
    auto document = kestalconf::parse_text(text, &collector);
    if (!document) {
        return std::unexpected("Parse error: " + kestalconf::parse_error_display(document.error()));
    }
    if (options.indent_style == IndentStyle::Spaces && options.indent_width > max_indent_width &&
        has_nested_block(*document)) {
        return std::unexpected("Error formatting: indentation width " +
                               std::to_string(options.indent_width) + " is too large");
    }
    const SourceAnalysis analysis = analyze_source(text, collector.marks);
    const FormatContext context{options, &analysis, text, 0};
    std::string result = format_document(context, *document);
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
