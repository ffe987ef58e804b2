#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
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
// stand and where the author continued a line with a backslash.
struct SourceAnalysis {
    PositionSet raw_string_positions;
    PositionSet continuation_positions;
    // The continuation positions again, in source order, so that one directive's share of them
    // is found without looking at the rest of the text.
    std::vector<SourcePosition> continuation_order;
    // The comment after a continuation's backslash, for those that have one, in source order.
    // The lexer passes it over as blank space, so the tree never holds it.
    std::vector<std::pair<SourcePosition, std::string>> continuation_comments;
};

// `continuation_comments_between` gives the comments of the continuations after `after` and
// before `before`, in source order.
[[nodiscard]] std::vector<std::string_view> continuation_comments_between(
    const SourceAnalysis& analysis, SourcePosition after, SourcePosition before);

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

// Beyond every position of a text.
inline constexpr SourcePosition end_of_text{SIZE_MAX, SIZE_MAX};

// `ContinuationScanner` finds line continuations from the start of a text on, as far as it is
// asked to, so that a text can be scanned in step with the parser. The marks may grow between
// calls but must cover every position before the limit asked for.
class ContinuationScanner {
  public:
    ContinuationScanner(std::string_view text, const LexicalMarks& marks);

    // Appends to `found` the continuations before `limit` that earlier calls did not give, and
    // to `comments` (when given) the comment after each backslash that has one.
    void scan_before(SourcePosition limit, std::vector<SourcePosition>& found,
                     std::vector<std::pair<SourcePosition, std::string>>* comments = nullptr);

  private:
    void step();
    [[nodiscard]] std::size_t column() const;

    std::string_view text_;
    const LexicalMarks& marks_;
    bool has_backslash_;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
    std::size_t line_start_ = 0;  // byte offset of the line's first character
    bool in_string_ = false;
    std::size_t next_raw_ = 0;
    std::size_t next_comment_ = 0;
};

// `IncrementalAnalysis` builds the `SourceAnalysis` of a text while `kestalconf::parse_text`
// reads it: it takes the marks from the tokens as they pass, and scans for continuations only
// as far as the layout has got.
class IncrementalAnalysis final : public kestalconf::TokenObserver {
  public:
    explicit IncrementalAnalysis(std::string_view text);

    void observe(const kestalconf::Token& token) override;
    // Completes the analysis before `limit`, which the lexer must have passed.
    void scan_before(SourcePosition limit);
    [[nodiscard]] const SourceAnalysis& analysis() const { return analysis_; }

  private:
    LexicalMarks marks_;
    SourceAnalysis analysis_;
    ContinuationScanner scanner_;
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
