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

void LexicalMarkCollector::observe(const kestalconf::Token& token) {
    add_mark(marks, token);
}

std::vector<SourcePosition> find_raw_strings(std::string_view text) {
    return find_lexical_marks(text).raw_strings;
}

std::vector<SourcePosition> find_line_continuations(std::string_view text,
                                                    const LexicalMarks& marks) {
    std::vector<SourcePosition> found;
    if (text.find('\\') == std::string_view::npos) {
        return found;
    }
    std::size_t line = 1;
    std::size_t column = 1;
    bool in_string = false;
    auto next_raw = marks.raw_strings.begin();
    auto next_comment = marks.comments.begin();
    std::size_t pos = 0;
    // Moves past one byte of text, counting lines and characters.
    auto step = [&]() {
        if (text[pos] == '\n') {
            ++line;
            column = 1;
        } else if (!is_utf8_continuation(text[pos])) {
            ++column;
        }
        ++pos;
    };
    while (pos < text.size()) {
        const char c = text[pos];
        // Most characters only move the column.
        const auto& stops = in_string ? string_stops : text_stops;
        if (!stops[static_cast<unsigned char>(c)]) {
            std::size_t end = pos + 1;
            while (end < text.size() && !stops[static_cast<unsigned char>(text[end])]) {
                ++end;
            }
            column += count_characters(text.substr(pos, end - pos));
            pos = end;
            continue;
        }
        if (in_string) {
            if (c == '"') {
                in_string = false;
            } else if (c == '\\' && pos + 1 < text.size()) {
                step();
            }
            step();
            continue;
        }
        const SourcePosition here{line, column};
        while (next_raw != marks.raw_strings.end() && *next_raw < here) {
            ++next_raw;
        }
        while (next_comment != marks.comments.end() && *next_comment < here) {
            ++next_comment;
        }
        if (c == 'r' && next_raw != marks.raw_strings.end() && *next_raw == here) {
            // A raw string runs to the next double quote; nothing inside it is an escape.
            step();
            step();
            while (pos < text.size() && text[pos] != '"') {
                step();
            }
            if (pos < text.size()) {
                step();
            }
            continue;
        }
        if (c == '#' && next_comment != marks.comments.end() && *next_comment == here) {
            while (pos < text.size() && text[pos] != '\n') {
                step();
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
            step();
            continue;
        }
        if (c == '\\') {
            if (const auto end = continuation_end(text, pos)) {
                found.push_back({line, column});
                // The blanks and the comment after the backslash are not scanned again.
                while (pos < *end) {
                    step();
                }
                continue;
            }
        }
        step();
    }
    return found;
}

SourceAnalysis analyze_source(std::string_view text) {
    return analyze_source(text, find_lexical_marks(text));
}

SourceAnalysis analyze_source(std::string_view text, const LexicalMarks& marks) {
    SourceAnalysis analysis;
    analysis.raw_string_positions.insert(marks.raw_strings.begin(), marks.raw_strings.end());
    analysis.continuation_order = find_line_continuations(text, marks);
    analysis.continuation_positions.insert(analysis.continuation_order.begin(),
                                           analysis.continuation_order.end());
    return analysis;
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
