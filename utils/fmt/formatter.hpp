#pragma once

// The canonical layout, written while the parser reads the text.
//
// `kestalconf::parse_text` hands the `DocumentWriter` each top-level statement as soon as it is
// parsed, and the writer lays it out at once (`StatementLayout`), nested blocks and all, then
// drops it, so neither the tokens nor the tree of the whole text exist at once. One thing waits:
// at the top level the reader takes a directive whose values are all words, together with the
// words of the statements after it, for the header of a host block if a "{" follows before any
// other token. Such a directive cannot be finished until a later statement settles that; until
// then it is kept as its written text, with the place of the value that gets quoted (to stop the
// header there) if the header would otherwise reach a brace. The source analysis arrives with
// the tokens: where raw strings stood and where the author continued lines.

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
};

// Spaces per level above this would not fit in memory at any useful depth.
inline constexpr std::uint64_t max_indent_width = std::uint64_t{1} << 20;

// `DocumentWriter` writes the canonical layout of a document while `kestalconf::parse_text`
// reads it, taking each top-level statement from the document once it is parsed.
class DocumentWriter final : public kestalconf::DocumentObserver {
  public:
    // With `continues_document` the document continues an earlier part of the text, so its
    // first statement keeps the blank lines before it.
    explicit DocumentWriter(const FormatContext& context, bool continues_document = false);
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;
    ~DocumentWriter();

    void statements_ready(kestalconf::ConfigDocument& document) override;
    // Writes what is left once the document is parsed, and gives the whole text; the error, a
    // line to print, when the indentation is too wide for a statement with a block or a piece
    // has no text that reads back as it. Every line ends with "\n".
    [[nodiscard]] std::expected<std::string, std::string> finish(
        kestalconf::ConfigDocument& document);

    // How many top-level statements it was given, and whether the last ended with a block of
    // its own.
    [[nodiscard]] std::size_t statement_count() const;
    [[nodiscard]] bool last_statement_ends_with_block() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// `make_indent` gives `level` tabs, or `level` times `width` spaces.
[[nodiscard]] std::string make_indent(std::uint64_t width, IndentStyle style, std::size_t level);

}  // namespace kestal::fmt
