#pragma once

// Compares a syntax tree with the one read back from its written text, with the value-kind
// changes that the writers are allowed: the round-trip oracle of the printer's, the formatter's
// and the translator's tests and fuzz targets.

#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestalconf/ast.hpp"

namespace kestalconf::test {

// `TreeOptions` says what besides the tree itself must come back. Positions never compare.
struct TreeOptions {
    // The second tree's blocks (not its top level) hold the first's statements stably sorted by
    // name, as kestal-fmt's `--sort-directives` writes them.
    bool sorted = false;
    // Also compare the blocks' `trailing_comments` maps; the statements' own trailing comments
    // always compare.
    bool trailing_comment_maps = false;
    // Also compare the blank lines before each statement, as many as were there up to
    // `max_blank_lines`, none before a block's first statement.
    bool blank_lines = false;
    std::size_t max_blank_lines = std::numeric_limits<std::size_t>::max();
    // A carriage return at the end of a comment of the first tree may be missing in the second.
    bool comment_line_ends = false;
};

// `tree_difference` names the first place where `actual` does not mean what `expected` means,
// or gives nothing. Accepted: an integral float below 2^63 in magnitude that comes back as the
// equal integer; a string that spells a float exactly (the float's shortest text) that comes
// back as that float; interpolations equal by their merged parts, and one without a variable
// equal to the string of its text; a host block, global block or snippet without a block equal
// to one with an empty block.
[[nodiscard]] std::optional<std::string> tree_difference(const ConfigDocument& expected,
                                                         const ConfigDocument& actual,
                                                         const TreeOptions& options = {});
[[nodiscard]] std::optional<std::string> statements_difference(std::span<const Statement> expected,
                                                               std::span<const Statement> actual,
                                                               const TreeOptions& options = {});

// `reads_back` parses `text` and compares what it reads with the statements that were written;
// it names the parse error or the first difference, with the text, or gives nothing.
[[nodiscard]] std::optional<std::string> reads_back(std::string_view text,
                                                    std::span<const Statement> written,
                                                    const TreeOptions& options = {});

}  // namespace kestalconf::test
