/*
 * Validates UTF-8 text, decodes single multi-byte characters and encodes code points. Validation
 * rejects the whole text at the first bad sequence, while decoding yields the replacement
 * character and steps one byte on, so a caller can carry on after damage.
 */
#include "kestal/common/utf8.hpp"

#include <cstddef>
#include <cstdint>

namespace kestal {
namespace {

bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0U) == 0x80U;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        // Skip ASCII eight bytes at a time; configuration files are mostly ASCII.
        while (i + 8 <= n) {
            std::uint64_t word;
            __builtin_memcpy(&word, p + i, 8);
            // A set top bit in any of the eight bytes means non-ASCII; the bytes before it are
            // then stepped over singly below.
            if ((word & 0x8080808080808080ULL) != 0) {
                break;
            }
            i += 8;
        }
        if (i >= n) {
            break;
        }
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        // Allowed range of the second byte, narrowed for some leads: E0 needs A0 or more and F0
        // needs 90 or more to rule out overlong forms, ED stops at 9F to keep out surrogates, and
        // F4 stops at 8F to stay within U+10FFFF. Leads C0 and C1 could only be overlong, so they
        // are refused outright.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0) {
                low = 0xA0;
            } else if (c == 0xED) {
                high = 0x9F;
            }
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0) {
                low = 0x90;
            } else if (c == 0xF4) {
                high = 0x8F;
            }
        } else {
            return false;
        }
        if (i + length > n) {
            return false;
        }
        if (p[i + 1] < low || p[i + 1] > high) {
            return false;
        }
        for (std::size_t k = 2; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return false;
            }
        }
        i += length;
    }
    return true;
}

namespace utf8 {

// The offset must lie inside the text, and ASCII is for the caller to handle: an ASCII lead gives
// the replacement character here. E2 82 AC starts with value 2, becomes 0x82, then 0x20AC, with
// length 3.
char32_t decode_multibyte(std::string_view text, std::size_t offset, std::size_t& length) noexcept {
    const auto lead = static_cast<unsigned char>(text[offset]);
    std::size_t need = 0;
    char32_t value = 0;
    char32_t min = 0;
    if ((lead & 0xE0U) == 0xC0U) {
        need = 1;
        value = lead & 0x1FU;
        min = 0x80;
    } else if ((lead & 0xF0U) == 0xE0U) {
        need = 2;
        value = lead & 0x0FU;
        min = 0x800;
    } else if ((lead & 0xF8U) == 0xF0U) {
        need = 3;
        value = lead & 0x07U;
        min = 0x10000;
    } else {
        length = 1;
        return replacement_character;
    }
    // The lead and its `need` followers must all fit; 2 bytes left with need 2 is one too few.
    if (text.size() - offset <= need) {
        length = 1;
        return replacement_character;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const auto byte = static_cast<unsigned char>(text[offset + i]);
        if (!is_continuation(byte)) {
            length = 1;
            return replacement_character;
        }
        value = (value << 6U) | (byte & 0x3FU);
    }
    // Below min the sequence is overlong, as C0 80 would be for zero.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        length = 1;
        return replacement_character;
    }
    length = need + 1;
    return value;
}

// Does not check c, so surrogates or values above U+10FFFF must be kept out by the caller. U+00E9
// becomes C3 A9.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0U | (c >> 6U));
        out += static_cast<char>(0x80U | (c & 0x3FU));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0U | (c >> 12U));
        out += static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (c & 0x3FU));
    } else {
        out += static_cast<char>(0xF0U | (c >> 18U));
        out += static_cast<char>(0x80U | ((c >> 12U) & 0x3FU));
        out += static_cast<char>(0x80U | ((c >> 6U) & 0x3FU));
        out += static_cast<char>(0x80U | (c & 0x3FU));
    }
}

}  // namespace utf8
}  // namespace kestal
