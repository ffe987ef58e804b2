/*
 * Classifies code points and scans text one decoded character at a time. ASCII is answered without
 * the Unicode tables, and code points from 0x80 up by a binary search in them. The scans move by
 * the length that decode reports, so they step over whole characters, not single bytes.
 */
#include "kestalconf/text.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "unicode_tables.hpp"

namespace kestalconf {
namespace {

bool in_ranges(std::span<const unicode::CodePointRange> ranges, char32_t c) noexcept {
    // The search finds the first range that starts after c, so only the range before it can hold
    // c. With ranges 10-20 and 30-40, 25 stops at the second and fails against 20. The tables must
    // be sorted and free of overlaps.
    const auto it = std::upper_bound(
        ranges.begin(), ranges.end(), c,
        [](char32_t value, const unicode::CodePointRange& range) { return value < range.first; });
    return it != ranges.begin() && c <= std::prev(it)->last;
}

bool is_continuation(unsigned char byte) noexcept {
    return (byte & 0xC0U) == 0x80U;
}

}  // namespace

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
        // A UTF-8 character has at most four bytes, so three steps back are enough.
        while (start > 0 && text.size() - start < 4 &&
               is_continuation(static_cast<unsigned char>(text[start]))) {
            --start;
        }
        std::size_t length = 0;
        const char32_t last = decode(text, start, length);
        // The decoded character must end exactly where the text does; otherwise trimming stops.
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
