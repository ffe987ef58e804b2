#pragma once

// The one UTF-8 codec of the programs: the configuration-language library, the KDL reader and the
// file-name pattern expander all read and write characters with it.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestal {

// `is_valid_utf8` rejects overlong forms, surrogates and code points above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

namespace utf8 {

// Stands for a byte that starts no character; the readers are mostly handed valid UTF-8.
inline constexpr char32_t replacement_character = 0xFFFD;

// `decode_multibyte` is `decode` for a character whose lead byte is not ASCII.
[[nodiscard]] char32_t decode_multibyte(std::string_view text, std::size_t offset,
                                        std::size_t& length) noexcept;

// `decode` reads the character at `offset` (inside `text`) and its length in bytes. A malformed
// sequence, an overlong form, a surrogate or a code point above U+10FFFF reads as one byte of
// `replacement_character`, so a reader always moves forward. ASCII is read inline: the lexer's
// speed rests on it.
[[nodiscard]] inline char32_t decode(std::string_view text, std::size_t offset,
                                     std::size_t& length) noexcept {
    const auto lead = static_cast<unsigned char>(text[offset]);
    if (lead < 0x80U) {
        length = 1;
        return lead;
    }
    return decode_multibyte(text, offset, length);
}

// `append` writes one character as UTF-8.
void append(std::string& out, char32_t c);

}  // namespace utf8
}  // namespace kestal
