#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Character classes of KDL text and the renderings that error messages use.
namespace kestal::kdl_text {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// `decode_at` reads the character starting at byte `position`; a malformed sequence reads as
// U+FFFD one byte long, so that callers always advance.
[[nodiscard]] Decoded decode_at(std::string_view text, std::size_t position) noexcept;

[[nodiscard]] inline bool is_continuation_byte(char byte) noexcept {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

[[nodiscard]] constexpr bool is_unicode_space(char32_t c) noexcept {
    return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

[[nodiscard]] constexpr bool is_newline(char32_t c) noexcept {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Code points that may not stand literally anywhere in a document.
[[nodiscard]] constexpr bool is_disallowed(char32_t c) noexcept {
    return c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF) ||
           c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

[[nodiscard]] constexpr bool is_identifier_char(char32_t c) noexcept {
    if (c < 0x80) {
        if (c <= 0x20 || c == 0x7F) {
            return false;
        }
        switch (c) {
            case '\\':
            case '/':
            case '(':
            case ')':
            case '{':
            case '}':
            case ';':
            case '[':
            case ']':
            case '"':
            case '#':
            case '=':
                return false;
            default:
                return true;
        }
    }
    return !is_unicode_space(c) && !is_newline(c) && !is_disallowed(c);
}

// `newline_length` is the byte length of the newline at `position` (CRLF counts as one), or 0.
[[nodiscard]] std::size_t newline_length(std::string_view text, std::size_t position) noexcept;

// `space_length` is the byte length of the non-newline white space character at `position`, or 0.
[[nodiscard]] std::size_t space_length(std::string_view text, std::size_t position) noexcept;

// `describe_char` renders one character for "Invalid character `{}`".
[[nodiscard]] std::string describe_char(char32_t c);

// `unicode_escape` writes a character as "\\u{...}" in lower-case hexadecimal.
[[nodiscard]] std::string unicode_escape(char32_t c);

void append_utf8(std::string& out, char32_t c);

}  // namespace kestal::kdl_text
