#include "source_analysis.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "kestalconf/lexer.hpp"

namespace kestal::fmt {
namespace {

bool is_utf8_continuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U;
}

// Decodes the character at `pos` of valid UTF-8 text; `length` receives its byte count.
char32_t char_at(std::string_view text, std::size_t pos, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t value = length == 1 ? lead : lead & (0x7FU >> length);
    for (std::size_t i = 1; i < length && pos + i < text.size(); ++i) {
        value = (value << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3FU);
    }
    return value;
}

// White space that a continuation backslash may be followed by on its line. A carriage return
// counts only where it does not start a CR LF line break.
bool is_blank(char32_t c) {
    return c == 0x09 || c == 0x0B || c == 0x0C || c == 0x20 || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

bool line_break_at(std::string_view text, std::size_t pos) {
    return pos < text.size() && (text[pos] == '\n' || (text[pos] == '\r' && pos + 1 < text.size() &&
                                                       text[pos + 1] == '\n'));
}

// The offset of the line break that makes the backslash at `pos` a continuation, if it is one.
std::optional<std::size_t> continuation_end(std::string_view text, std::size_t pos) {
    std::size_t i = pos + 1;
    while (i < text.size() && !line_break_at(text, i)) {
        std::size_t length = 1;
        const char32_t c = char_at(text, i, length);
        if (c == U'#') {
            while (i < text.size() && !line_break_at(text, i)) {
                ++i;
            }
            break;
        }
        if (!is_blank(c) && c != U'\r') {
            return std::nullopt;
        }
        i += length;
    }
    if (!line_break_at(text, i)) {
        return std::nullopt;
    }
    return i;
}

}  // namespace

namespace {

void add_mark(LexicalMarks& marks, const kestalconf::Token& token) {
    if (token.kind == kestalconf::TokenKind::StringRaw) {
        marks.raw_strings.push_back({token.line, token.column});
    } else if (token.kind == kestalconf::TokenKind::Comment ||
               token.kind == kestalconf::TokenKind::TrailingComment) {
        marks.comments.push_back({token.line, token.column});
    }
}

// The bytes at which the continuation scan has something to decide, outside and inside a
// double-quoted string.
constexpr std::array<bool, 256> make_stops(std::string_view bytes) {
    std::array<bool, 256> stops{};
    for (const char c : bytes) {
        stops[static_cast<unsigned char>(c)] = true;
    }
    return stops;
}
constexpr std::array<bool, 256> text_stops = make_stops("\"\\\n#r");
constexpr std::array<bool, 256> string_stops = make_stops("\"\\\n");

std::size_t count_characters(std::string_view bytes) {
    std::size_t count = 0;
    for (const char c : bytes) {
        count += is_utf8_continuation(c) ? 0U : 1U;
    }
    return count;
}

}  // namespace

LexicalMarks find_lexical_marks(std::string_view text) {
    LexicalMarks marks;
    kestalconf::Lexer lexer(text);
    while (true) {
        auto token = lexer.next_token();
        if (!token || token->kind == kestalconf::TokenKind::Eof) {
            break;
        }
        add_mark(marks, *token);
    }
    return marks;
}

std::vector<SourcePosition> find_raw_strings(std::string_view text) {
    return find_lexical_marks(text).raw_strings;
}

ContinuationScanner::ContinuationScanner(std::string_view text, const LexicalMarks& marks)
    : text_(text), marks_(marks), has_backslash_(text.find('\\') != std::string_view::npos) {}

void ContinuationScanner::step() {
    if (text_[pos_] == '\n') {
        ++line_;
        line_start_ = pos_ + 1;
    }
    ++pos_;
}

std::size_t ContinuationScanner::column() const {
    return 1 + count_characters(text_.substr(line_start_, pos_ - line_start_));
}

// Columns are counted only where a position is compared: at the limit's line, at marks, and
// at continuations.
void ContinuationScanner::scan_before(SourcePosition limit, std::vector<SourcePosition>& found,
                                      std::vector<std::pair<SourcePosition, std::string>>* notes) {
    if (!has_backslash_) {
        return;
    }
    const std::string_view text = text_;
    const auto& raws = marks_.raw_strings;
    const auto& comments = marks_.comments;
    const auto here = [&] { return SourcePosition{line_, column()}; };
    while (pos_ < text.size()) {
        const char c = text[pos_];
        // Most characters only move the column.
        const auto& stops = in_string_ ? string_stops : text_stops;
        if (!stops[static_cast<unsigned char>(c)]) {
            ++pos_;
            while (pos_ < text.size() && !stops[static_cast<unsigned char>(text[pos_])]) {
                ++pos_;
            }
            continue;
        }
        if (line_ > limit.line || (line_ == limit.line && !(here() < limit))) {
            return;
        }
        if (c == '\n') {
            step();
            continue;
        }
        if (in_string_) {
            if (c == '"') {
                in_string_ = false;
            } else if (c == '\\' && pos_ + 1 < text.size()) {
                step();
            }
            step();
            continue;
        }
        if (c == 'r' || c == '#') {
            const auto& marks = c == 'r' ? raws : comments;
            std::size_t& next = c == 'r' ? next_raw_ : next_comment_;
            while (next < marks.size() && marks[next].line < line_) {
                ++next;
            }
            if (next < marks.size() && marks[next].line == line_) {
                const SourcePosition position = here();
                while (next < marks.size() && marks[next] < position) {
                    ++next;
                }
                if (next < marks.size() && marks[next] == position) {
                    if (c == 'r') {
                        // A raw string runs to the next double quote; nothing inside it is an
                        // escape.
                        step();
                        step();
                        while (pos_ < text.size() && text[pos_] != '"') {
                            step();
                        }
                        if (pos_ < text.size()) {
                            step();
                        }
                    } else {
                        while (pos_ < text.size() && text[pos_] != '\n') {
                            step();
                        }
                    }
                    continue;
                }
            }
            step();
            continue;
        }
        if (c == '"') {
            in_string_ = true;
            step();
            continue;
        }
        if (const auto end = continuation_end(text, pos_)) {
            found.push_back(here());
            const std::string_view rest = text.substr(pos_, *end - pos_);
            if (const std::size_t hash = rest.find('#');
                notes != nullptr && hash != std::string_view::npos) {
                std::string_view comment = rest.substr(hash);
                while (comment.ends_with('\r')) {
                    comment.remove_suffix(1);
                }
                notes->emplace_back(found.back(), comment);
            }
            // The blanks and the comment after the backslash are not scanned again.
            while (pos_ < *end) {
                step();
            }
            continue;
        }
        step();
    }
}

std::vector<SourcePosition> find_line_continuations(std::string_view text,
                                                    const LexicalMarks& marks) {
    std::vector<SourcePosition> found;
    ContinuationScanner(text, marks).scan_before(end_of_text, found);
    return found;
}

SourceAnalysis analyze_source(std::string_view text) {
    return analyze_source(text, find_lexical_marks(text));
}

SourceAnalysis analyze_source(std::string_view text, const LexicalMarks& marks) {
    SourceAnalysis analysis;
    analysis.raw_string_positions.insert(marks.raw_strings.begin(), marks.raw_strings.end());
    ContinuationScanner(text, marks)
        .scan_before(end_of_text, analysis.continuation_order, &analysis.continuation_comments);
    analysis.continuation_positions.insert(analysis.continuation_order.begin(),
                                           analysis.continuation_order.end());
    return analysis;
}

IncrementalAnalysis::IncrementalAnalysis(std::string_view text) : scanner_(text, marks_) {}

void IncrementalAnalysis::observe(const kestalconf::Token& token) {
    add_mark(marks_, token);
    if (token.kind == kestalconf::TokenKind::StringRaw) {
        analysis_.raw_string_positions.insert({token.line, token.column});
    }
}

void IncrementalAnalysis::scan_before(SourcePosition limit) {
    const std::size_t known = analysis_.continuation_order.size();
    scanner_.scan_before(limit, analysis_.continuation_order, &analysis_.continuation_comments);
    for (std::size_t i = known; i < analysis_.continuation_order.size(); ++i) {
        analysis_.continuation_positions.insert(analysis_.continuation_order[i]);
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
    for (; it != comments.end() && it->first < before; ++it) {
        found.emplace_back(it->second);
    }
    return found;
}

std::set<std::size_t> continued_value_indexes(const SourceAnalysis& analysis,
                                              const kestalconf::Directive& directive) {
    std::set<std::size_t> indexes;
    const auto& order = analysis.continuation_order;
    if (order.empty() || directive.line == 0 || directive.column == 0 || directive.values.empty()) {
        return indexes;
    }
    SourcePosition before{directive.line, directive.column};
    auto it = std::upper_bound(order.begin(), order.end(), before);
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
