/*
 * Makes path bytes printable as UTF-8 by checking them in one pass from left to right. `classify`
 * tells from a first byte how long its sequence is and what its second byte may be; `display_path`
 * copies complete sequences unchanged and puts one replacement character for each broken part.
 */
#include "display_path.hpp"

#include <cstddef>

namespace kestal::precompress {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// The length of the sequence that `lead` starts, and the range its second byte must lie in;
// length 0 for a byte that starts none.
struct Lead {
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
};

// The narrowed second-byte ranges shut out overlong forms after 0xE0 and 0xF0, surrogates after
// 0xED and values above U+10FFFF after 0xF4. Continuation bytes, 0xC0, 0xC1 and bytes from 0xF5 up
// start no sequence.
Lead classify(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {2};
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return {3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
                static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF)};
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return {4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
                static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF)};
    }
    return {};
}

}  // namespace

std::string display_path(std::string_view path) {
    std::string text;
    text.reserve(path.size());
    std::size_t i = 0;
    while (i < path.size()) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (byte < 0x80) {
            text += path[i++];
            continue;
        }
        const Lead lead = classify(byte);
        std::size_t end = i + 1;
        bool complete = lead.length != 0;
        for (std::size_t k = 1; complete && k < lead.length; ++k) {
            const auto next = end < path.size() ? static_cast<unsigned char>(path[end]) : 0;
            const bool fits =
                k == 1 ? next >= lead.low && next <= lead.high : next >= 0x80 && next <= 0xBF;
            if (end >= path.size() || !fits) {
                complete = false;
            } else {
                ++end;
            }
        }
        if (complete) {
            text.append(path.substr(i, end - i));
        } else {
            text += replacement;
        }
        // A byte that did not fit is examined again as a possible start: E2 82 41 gives one
        // replacement character and then `A`.
        i = end;
    }
    return text;
}

}  // namespace kestal::precompress
