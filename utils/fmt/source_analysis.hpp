#pragma once

#include <cstddef>
#include <functional>
#include <set>
#include <string_view>
#include <unordered_set>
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
// stand and where the author continued a line with a backslash.
struct SourceAnalysis {
    PositionSet raw_string_positions;
    PositionSet continuation_positions;
    // The continuation positions again, in source order, so that one directive's share of them
    // is found without looking at the rest of the text.
    std::vector<SourcePosition> continuation_order;
};

// `analyze_source` finds the raw strings with the lexer, then the line continuations.
[[nodiscard]] SourceAnalysis analyze_source(std::string_view text);

struct LexicalMarks;

// `analyze_source` with the marks already taken from the tokens of the same text, which spares
// a second lexer pass.
[[nodiscard]] SourceAnalysis analyze_source(std::string_view text, const LexicalMarks& marks);

// `LexicalMarks` are where the lexer found raw strings and comments, in source order.
struct LexicalMarks {
    std::vector<SourcePosition> raw_strings;
    std::vector<SourcePosition> comments;
};

// `find_lexical_marks` runs the lexer over the text; a lexical error ends it quietly.
[[nodiscard]] LexicalMarks find_lexical_marks(std::string_view text);

// `LexicalMarkCollector` takes the marks from the tokens of `kestalconf::parse_text` as they are
// read, which spares a second lexer pass.
class LexicalMarkCollector final : public kestalconf::TokenObserver {
  public:
    void observe(const kestalconf::Token& token) override;

    LexicalMarks marks;
};

// `find_raw_strings` gives the position of every raw-string token, in source order.
[[nodiscard]] std::vector<SourcePosition> find_raw_strings(std::string_view text);

// `find_line_continuations` gives the position of every backslash that ends a line
// continuation, in source order. Raw strings and comments are passed over whole: a backslash
// inside a raw string escapes nothing, and a double quote inside a comment opens no string.
[[nodiscard]] std::vector<SourcePosition> find_line_continuations(std::string_view text,
                                                                  const LexicalMarks& marks);

// `continued_value_indexes` gives the indexes of the directive's values that follow a line
// continuation: those with a continuation between them and the value (or name) before them.
[[nodiscard]] std::set<std::size_t> continued_value_indexes(const SourceAnalysis& analysis,
                                                            const kestalconf::Directive& directive);

}  // namespace kestal::fmt
