#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kestalconf/ast.hpp"
#include "kestalconf/parser.hpp"
#include "kestalconf/token.hpp"

namespace kestal::fmt {

// A 1-based line and column (in characters) of the source text.
struct SourcePosition {
    std::size_t line = 0;
    std::size_t column = 0;
    auto operator<=>(const SourcePosition&) const = default;
};

struct SourcePositionHash {
    std::size_t operator()(const SourcePosition& p) const noexcept {
        return std::hash<std::size_t>{}(p.line * 1000003U ^ p.column);
    }
};

using PositionSet = std::unordered_set<SourcePosition, SourcePositionHash>;

// `SourceAnalysis` holds what the syntax tree forgets and the layout keeps: where raw strings
// stand, and where the author continued a line with a backslash and what comment followed it.
struct SourceAnalysis {
    PositionSet raw_string_positions;
    // The backslashes of the line continuations, in source order.
    std::vector<SourcePosition> continuations;
    // The comment after a continuation's backslash, for those that have one, in source order.
    // The lexer passes it over as blank space, so the tree never holds it.
    std::vector<std::pair<SourcePosition, std::string_view>> continuation_comments;
};

// `SourceReader` builds the `SourceAnalysis` of a text while `kestalconf::parse_text` reads it:
// the raw strings from the tokens as they pass, the continuations as the lexer passes over
// them. The text must outlive it.
class SourceReader final : public kestalconf::TokenObserver {
  public:
    void observe(const kestalconf::Token& token) override;
    void continuation(std::size_t line, std::size_t column, std::string_view comment) override;
    [[nodiscard]] const SourceAnalysis& analysis() const { return analysis_; }

  private:
    SourceAnalysis analysis_;
};

// `continuation_comments_between` gives the comments of the continuations after `after` and
// before `before`, in source order.
[[nodiscard]] std::vector<std::string_view> continuation_comments_between(
    const SourceAnalysis& analysis, SourcePosition after, SourcePosition before);

// `continued_value_indexes` gives the indexes of the directive's values that follow a line
// continuation: those with a continuation between them and the value (or name) before them.
[[nodiscard]] std::set<std::size_t> continued_value_indexes(const SourceAnalysis& analysis,
                                                            const kestalconf::Directive& directive);

}  // namespace kestal::fmt
