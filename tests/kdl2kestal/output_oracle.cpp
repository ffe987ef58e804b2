/*
 * Builds the tree that an output text should parse to, one comment for each `#` line at its top
 * followed by the written statements, and compares the text with it twice: as it stands, then
 * after formatting. The checks run in order, and the first that fails decides the message.
 */
#include "output_oracle.hpp"

#include <vector>

#include "driver.hpp"
#include "support/tree_compare.hpp"

namespace kestal::test {
namespace {

// The lines of the notes at the top of an output text, without their line feeds.
std::vector<std::string_view> note_lines(std::string_view output) {
    std::vector<std::string_view> lines;
    // A blank line or a statement ends the notes; comments further down are not taken.
    while (output.starts_with('#')) {
        // Without a last line feed `end` is npos: `substr` takes the rest and the whole view is
        // removed, which ends the loop.
        const std::size_t end = output.find('\n');
        lines.push_back(output.substr(0, end));
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    }
    return lines;
}

}  // namespace

std::optional<std::string> output_failure(std::span<const kestalconf::Statement> written,
                                          std::string_view output) {
    std::vector<kestalconf::Statement> with_notes;
    for (const std::string_view line : note_lines(output)) {
        with_notes.emplace_back(kestalconf::Comment{.text = std::string(line)});
    }
    with_notes.insert(with_notes.end(), written.begin(), written.end());
    if (auto difference = kestalconf::test::reads_back(output, with_notes)) {
        return "the output " + *difference;
    }
    // Both passes share these options; under different ones the second could rightly change the
    // text.
    const fmt::FormatOptions options;
    const auto formatted = fmt::format_source(output, options);
    if (!formatted) {
        return "kestal-fmt refuses the output: " + formatted.error();
    }
    const auto again = fmt::format_source(*formatted, options);
    if (!again || *again != *formatted) {
        return "kestal-fmt does not keep its own output:\n" + *formatted;
    }
    if (auto difference = kestalconf::test::reads_back(*formatted, with_notes)) {
        return "the formatted output " + *difference;
    }
    return std::nullopt;
}

}  // namespace kestal::test
