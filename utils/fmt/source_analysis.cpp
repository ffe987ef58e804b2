/*
 * Records where raw strings and line continuations stand while a text is parsed, then answers
 * questions about stretches of that record. The reader only appends, so its lists follow the order
 * in which the lexer reports. Both lookups below use binary search and need that order to be the
 * source order.
 */
#include "source_analysis.hpp"

#include <algorithm>

namespace kestal::fmt {

void SourceReader::observe(const kestalconf::Token& token) {
    if (token.kind == kestalconf::TokenKind::StringRaw) {
        analysis_.raw_string_positions.insert({token.line, token.column});
    }
}

void SourceReader::continuation(std::size_t line, std::size_t column, std::string_view comment) {
    analysis_.continuations.push_back({line, column});
    if (!comment.empty()) {
        analysis_.continuation_comments.emplace_back(SourcePosition{line, column}, comment);
    }
}

std::vector<std::string_view> continuation_comments_between(const SourceAnalysis& analysis,
                                                            SourcePosition after,
                                                            SourcePosition before) {
    std::vector<std::string_view> found;
    const auto& comments = analysis.continuation_comments;
    auto it = std::upper_bound(
        comments.begin(), comments.end(), after,
        [](const SourcePosition& position, const auto& entry) { return position < entry.first; });
    // Both ends are exclusive: a comment whose backslash stands exactly at `after` or `before` is
    // left out.
    for (; it != comments.end() && it->first < before; ++it) {
        found.push_back(it->second);
    }
    return found;
}

std::set<std::size_t> continued_value_indexes(const SourceAnalysis& analysis,
                                              const kestalconf::Directive& directive) {
    std::set<std::size_t> indexes;
    const auto& order = analysis.continuations;
    // Positions count from 1, so a zero line or column means the directive has no place in the
    // source to compare with.
    if (order.empty() || directive.line == 0 || directive.column == 0 || directive.values.empty()) {
        return indexes;
    }
    SourcePosition before{directive.line, directive.column};
    auto it = std::upper_bound(order.begin(), order.end(), before);
    // One cursor moves forward through the continuations for all values. With the name at 1:1, a
    // backslash at 1:8 and values at 2:5 and 2:9, index 0 is taken, the cursor passes 1:8, and
    // index 1 is not taken.
    for (std::size_t k = 0; k < directive.values.size() && it != order.end(); ++k) {
        const SourcePosition value{directive.values[k].line, directive.values[k].column};
        if (*it < value) {
            indexes.insert(k);
        }
        while (it != order.end() && *it <= value) {
            ++it;
        }
        before = value;
    }
    return indexes;
}

}  // namespace kestal::fmt
