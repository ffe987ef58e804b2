#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kestalconf/ast.hpp"
#include "kestalconf/parser.hpp"
#include "quoting.hpp"
#include "source_analysis.hpp"

namespace kestal::fmt {

enum class IndentStyle : std::uint8_t { Spaces, Tabs };

// `FormatOptions` are built once from the command line and only read afterwards.
struct FormatOptions {
    std::uint64_t indent_width = 4;
    IndentStyle indent_style = IndentStyle::Spaces;
    QuoteStyle quote_style = QuoteStyle::Auto;
    bool normalize_quotes = true;
    std::uint64_t max_blank_lines = 2;
    bool trailing_newline = true;  // applied by the driver
    bool sort_directives = false;
};

// `FormatContext` is what every layout function reads. Without an analysis no string is written
// raw and no line continuation is kept.
struct FormatContext {
    const FormatOptions& options;
    const SourceAnalysis* analysis = nullptr;
    std::optional<std::string_view> source_text;
    std::size_t level = 0;
};

// Spaces per level above this would not fit in memory at any useful depth.
inline constexpr std::uint64_t max_indent_width = std::uint64_t{1} << 20;

// `format_document` writes a document in the canonical layout; every line ends with "\n".
[[nodiscard]] std::string format_document(const FormatContext& context,
                                          const kestalconf::ConfigDocument& document);

// `DocumentWriter` writes the same layout while `kestalconf::parse_text` reads the document:
// each top-level statement is written once enough of what follows it is known, then emptied, so
// the whole tree never exists at once. It advances the analysis in step when given one.
class DocumentWriter final : public kestalconf::DocumentObserver {
  public:
    // With `continues_document` the document continues an earlier part of the text, so its
    // first statement keeps the blank lines before it.
    DocumentWriter(const FormatContext& context, IncrementalAnalysis* incremental,
                   bool continues_document = false);
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;
    ~DocumentWriter();

    void statements_ready(kestalconf::ConfigDocument& document, std::size_t complete) override;
    // Writes the rest once the document is parsed, and gives the whole text; the error, a line
    // to print, when the indentation is too wide for a statement with a block or a piece has no
    // text that reads back as it.
    [[nodiscard]] std::expected<std::string, std::string> finish(
        const kestalconf::ConfigDocument& document);

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// `make_indent` gives `level` tabs, or `level` times `width` spaces.
[[nodiscard]] std::string make_indent(std::uint64_t width, IndentStyle style, std::size_t level);

}  // namespace kestal::fmt
