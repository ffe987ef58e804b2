#include "kestalconf/text.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "unicode_tables.hpp"

namespace kestalconf {
namespace {

bool in_ranges(std::span<const unicode::CodePointRange> ranges, char32_t c) noexcept {
    const auto it = std::upper_bound(
        ranges.begin(), ranges.end(), c,
        [](char32_t value, const unicode::CodePointRange& range) { return value < range.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0U) == 0x80U;
}

}  // namespace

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
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        length = 1;
        return replacement_character;
    }
    length = need + 1;
    return value;
}

void append_utf8(std::string& out, char32_t c) {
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

bool is_alphabetic(char32_t c) noexcept {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return in_ranges(unicode::alphabetic(), c);
}

bool is_numeric(char32_t c) noexcept {
    if (c < 0x80) {
        return is_ascii_digit(c);
    }
    return in_ranges(unicode::numeric(), c);
}

std::string_view trim_whitespace(std::string_view text) noexcept {
    while (!text.empty()) {
        std::size_t length = 0;
        if (!is_whitespace(decode(text, 0, length))) {
            break;
        }
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Step back to the start of the last character.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 &&
               is_continuation(static_cast<unsigned char>(text[start]))) {
            --start;
        }
        std::size_t length = 0;
        const char32_t last = decode(text, start, length);
        if (start + length != text.size() || !is_whitespace(last)) {
            break;
        }
        text.remove_suffix(length);
    }
    return text;
}

bool has_bare_terminator(std::string_view text) noexcept {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t length = 0;
        if (ends_bare_string(decode(text, pos, length))) {
            return true;
        }
        pos += length;
    }
    return false;
}

bool continues_word(char32_t c) noexcept {
    if (c < 0x80) {
        return continues_ascii_word(c);
    }
    return is_alphabetic(c) || is_numeric(c);
}

}  // namespace kestalconf
