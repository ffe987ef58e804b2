#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestalconf::chars {

// Stands for an undecodable byte; the lexer's callers hand it valid UTF-8 only.
inline constexpr char32_t replacement = 0xFFFD;

[[nodiscard]] char32_t decode_multibyte(std::string_view text, std::size_t offset,
                                        std::size_t& length) noexcept;

// `decode` reads the character at `offset` (which must be inside `text`) and its length in bytes.
// A malformed sequence reads as one byte of `replacement`, so the lexer always moves forward.
[[nodiscard]] inline char32_t decode(std::string_view text, std::size_t offset,
                                     std::size_t& length) noexcept {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80U) {
        length = 1;
        return lead;
    }
    return decode_multibyte(text, offset, length);
}

// `append_utf8` writes one character as UTF-8.
void append_utf8(std::string& out, char32_t c);

// The characters with the Unicode White_Space property.
[[nodiscard]] constexpr bool is_whitespace(char32_t c) noexcept {
    if (c < 0x80) {
        return c == ' ' || (c >= 0x09 && c <= 0x0D);
    }
    return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

[[nodiscard]] constexpr bool is_ascii_digit(char32_t c) noexcept {
    return c >= '0' && c <= '9';
}

[[nodiscard]] bool is_alphabetic(char32_t c) noexcept;
[[nodiscard]] bool is_numeric(char32_t c) noexcept;

// `trim_whitespace` removes Unicode whitespace from both ends.
[[nodiscard]] std::string_view trim_whitespace(std::string_view text) noexcept;

[[nodiscard]] constexpr bool is_all_ascii_digits(std::string_view text) noexcept {
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace kestalconf::chars
