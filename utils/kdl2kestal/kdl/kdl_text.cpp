/*
 * Renders characters and stretches of KDL text for error messages, and measures the newlines and
 * spaces that need decoding. The inline `newline_length` and `space_length` settle ASCII
 * themselves and pass on only bytes from 0x80 up. `kdl_excerpt` quotes text from a byte position,
 * one decoded character at a time, escaping what would garble the line.
 */
#include "kdl/kdl_text.hpp"

#include "kdl/kdl.hpp"

namespace kestal::kdl_text {
namespace {

constexpr std::size_t excerpt_bytes = 50;
// Characters that would garble a terminal line if printed as they are.
bool must_escape_in_excerpt(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF ||
           c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string unicode_escape(char32_t c) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    do {
        hex.insert(hex.begin(), digits[c & 0xFU]);
        c >>= 4U;
    } while (c != 0);
    return "\\u{" + hex + "}";
}

std::size_t multibyte_newline_length(std::string_view text, std::size_t position) noexcept {
    const Decoded d = decode_at(text, position);
    return is_newline(d.code_point) ? d.length : 0;
}

std::size_t multibyte_space_length(std::string_view text, std::size_t position) noexcept {
    const Decoded d = decode_at(text, position);
    return is_unicode_space(d.code_point) ? d.length : 0;
}

std::string describe_char(char32_t c) {
    switch (c) {
        case '\t':
            return "\\t";
        case '\r':
            return "\\r";
        case '\n':
            return "\\n";
        case '"':
            return "\\\"";
        case '\'':
            return "\\'";
        case '\\':
            return "\\\\";
        default:
            break;
    }
    if (c >= 0x20 && c < 0x7F) {
        return std::string(1, static_cast<char>(c));
    }
    return unicode_escape(c);
}

}  // namespace kestal::kdl_text

namespace kestal {

std::string kdl_excerpt(std::string_view text, std::size_t position) {
    using namespace kdl_text;
    // The size test comes first because it guards the index; a position inside a character gets
    // the same placeholder.
    if (position >= text.size() || is_continuation_byte(text[position])) {
        return "<end or out of bounds>";
    }
    std::size_t end = position + excerpt_bytes;
    if (end >= text.size() || is_continuation_byte(text[end])) {
        end = text.size();
    }
    std::string out = "\"";
    for (std::size_t i = position; i < end;) {
        const Decoded d = decode_at(text, i);
        const char32_t c = d.code_point;
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\t' || c == '\r' || c == '\n') {
            out += describe_char(c);
        } else if (c == 0) {
            out += "\\0";
        } else if (must_escape_in_excerpt(c)) {
            out += unicode_escape(c);
        } else if (c == utf8::replacement_character && d.length == 1) {
            // Length one marks a malformed byte; a genuine U+FFFD takes three bytes and is copied
            // unchanged below.
            out += "\\u{fffd}";
        } else {
            out.append(text.substr(i, d.length));
        }
        i += d.length;
    }
    out += '"';
    return out;
}

}  // namespace kestal
