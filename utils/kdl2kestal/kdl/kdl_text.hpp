#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "kestal/common/utf8.hpp"

// Character classes of KDL text and the renderings that error messages use.
namespace kestal::kdl_text {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// `decode_at` is the shared decoder's reading of the character at byte `position`, as one value; a
// malformed sequence reads as U+FFFD one byte long, so that callers always advance.
[[nodiscard]] inline Decoded decode_at(std::string_view text, std::size_t position) noexcept {
    std::size_t length = 0;
    const char32_t code_point = utf8::decode(text, position, length);
    return {code_point, length};
}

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

// ASCII characters that may stand in an identifier.
inline constexpr auto ascii_identifier_chars = [] {
    std::array<bool, 128> table{};
    for (char32_t c = 0x21; c < 0x7F; ++c) {
        table[c] = std::u32string_view(U"\\/(){};[]\"#=").find(c) == std::u32string_view::npos;
    }
    return table;
}();

[[nodiscard]] constexpr bool is_identifier_char(char32_t c) noexcept {
    if (c < 0x80) {
        return ascii_identifier_chars[c];
    }
    return !is_unicode_space(c) && !is_newline(c) && !is_disallowed(c);
}

[[nodiscard]] std::size_t multibyte_newline_length(std::string_view text,
                                                   std::size_t position) noexcept;
[[nodiscard]] std::size_t multibyte_space_length(std::string_view text,
                                                 std::size_t position) noexcept;

// `newline_length` is the byte length of the newline at `position` (CRLF counts as one), or 0.
[[nodiscard]] inline std::size_t newline_length(std::string_view text,
                                                std::size_t position) noexcept {
    const auto c = static_cast<unsigned char>(text[position]);
    if (c == '\r') {
        return position + 1 < text.size() && text[position + 1] == '\n' ? 2 : 1;
    }
    if (c >= 0x0A && c <= 0x0C) {
        return 1;
    }
    return c < 0x80 ? 0 : multibyte_newline_length(text, position);
}

// `space_length` is the byte length of the non-newline white space character at `position`, or 0.
[[nodiscard]] inline std::size_t space_length(std::string_view text,
                                              std::size_t position) noexcept {
    const auto c = static_cast<unsigned char>(text[position]);
    if (c == ' ' || c == '\t') {
        return 1;
    }
    return c < 0x80 ? 0 : multibyte_space_length(text, position);
}

// `describe_char` renders one character for "Invalid character `{}`".
[[nodiscard]] std::string describe_char(char32_t c);

// `unicode_escape` writes a character as "\\u{...}" in lower-case hexadecimal.
[[nodiscard]] std::string unicode_escape(char32_t c);

}  // namespace kestal::kdl_text
