/*
 * Turns the words of a host item into a wildcard, an IPv4 or IPv6 address or a domain, and reads
 * IPv6 text into 16 octets in network order. The number of words decides first: a single word may
 * be the wildcard or an IPv6 address, four words may be an IPv4 address, and the rest become
 * domain labels. IPv6 text is cut at its "::" into two lists of 16-bit groups, which are then
 * placed from opposite ends of the result. No state is kept between calls.
 */
#include "host_address.hpp"

#include <utility>

#include "chars.hpp"

namespace kestalconf {
namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The limit of four digits keeps the value at or below 0xFFFF, so the final cast loses nothing.
std::optional<std::uint16_t> parse_group(std::string_view text) noexcept {
    if (text.empty() || text.size() > 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : text) {
        const int digit = hex_value(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

// Dotted decimal as inside an IPv6 address: four parts of 0 to 255 without leading zeros.
std::optional<std::array<std::uint8_t, 4>> parse_embedded_ipv4(std::string_view text) noexcept {
    std::array<std::uint8_t, 4> octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.');
        // The first three parts must have a dot after them and the fourth must not: "1.2.3" fails
        // at i = 2 and "1.2.3.4.5" at i = 3.
        if ((i < 3) != (dot != std::string_view::npos)) {
            return std::nullopt;
        }
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || !chars::is_all_ascii_digits(part) ||
            (part.size() > 1 && part.front() == '0')) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (const char c : part) {
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255) {
            return std::nullopt;
        }
        octets[i] = static_cast<std::uint8_t>(value);
        text = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    }
    return octets;
}

// Reads colon-separated groups into `groups`; an IPv4 tail is allowed only where `last` is set.
bool parse_groups(std::string_view text, bool last, std::vector<std::uint16_t>& groups) {
    // Either side of a "::" may be empty, so no groups is a success here; parse_ipv6 itself
    // rejects an empty address.
    if (text.empty()) {
        return true;
    }
    for (;;) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (colon == std::string_view::npos && last && piece.find('.') != std::string_view::npos) {
            const auto v4 = parse_embedded_ipv4(piece);
            if (!v4) {
                return false;
            }
            groups.push_back(static_cast<std::uint16_t>(((*v4)[0] << 8U) | (*v4)[1]));
            groups.push_back(static_cast<std::uint16_t>(((*v4)[2] << 8U) | (*v4)[3]));
            return true;
        }
        const auto group = parse_group(piece);
        if (!group) {
            return false;
        }
        groups.push_back(*group);
        if (colon == std::string_view::npos) {
            return true;
        }
        // After a trailing colon the text is now empty, and the next pass fails in parse_group, so
        // "1:" is rejected.
        text.remove_prefix(colon + 1);
    }
}

// Expects exactly four words, since the index of a word is also its index in the octets. Any word
// that is neither an octet nor plain digits makes the whole a domain, while plain digits above 255
// are an error unless such a word follows: 1 2 3 256 fails, but 256 2 3 x is a domain.
std::expected<HostAddress, std::string> ipv4_or_domain(std::vector<std::string> words) {
    std::array<std::uint8_t, 4> octets{};
    bool all_read = true;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::string_view word = words[i];
        if (all_read) {
            std::string_view digits = word;
            if (digits.starts_with('+')) {
                digits.remove_prefix(1);
            }
            if (!digits.empty() && chars::is_all_ascii_digits(digits)) {
                unsigned value = 0;
                for (const char c : digits) {
                    value = value * 10 + static_cast<unsigned>(c - '0');
                    // Stopping here keeps a long run of digits from overflowing the value.
                    if (value > 255) {
                        break;
                    }
                }
                if (value <= 255) {
                    octets[i] = static_cast<std::uint8_t>(value);
                    continue;
                }
            }
            all_read = false;
        }
        // Tests the word with its "+", so "+300" leads to a domain, not an error.
        if (!chars::is_all_ascii_digits(word)) {
            return HostAddress{HostAddress::Domain{std::move(words)}};
        }
    }
    if (!all_read) {
        return std::unexpected(std::string("Invalid IPv4 address"));
    }
    return HostAddress{HostAddress::Ip{HostAddress::Ip::V4{octets}}};
}

}  // namespace

std::optional<std::array<std::uint8_t, 16>> parse_ipv6(std::string_view text) noexcept {
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    const std::size_t gap = text.find("::");
    bool ok = false;
    std::size_t total = 0;
    if (gap == std::string_view::npos) {
        ok = !text.empty() && parse_groups(text, true, head);
        total = head.size();
        ok = ok && total == 8;
    } else {
        const std::string_view before = text.substr(0, gap);
        const std::string_view after = text.substr(gap + 2);
        // A third colon next to the gap would leave an empty group.
        ok = !before.ends_with(':') && !after.starts_with(':') &&
             after.find("::") == std::string_view::npos && parse_groups(before, false, head) &&
             parse_groups(after, true, tail);
        total = head.size() + tail.size();
        // At most seven written groups, so "::" stands for at least one zero group; an IPv4 tail
        // counts as two.
        ok = ok && total <= 7;
    }
    if (!ok) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> octets{};
    const auto put = [&](std::size_t index, std::uint16_t group) {
        octets[2 * index] = static_cast<std::uint8_t>(group >> 8U);
        octets[2 * index + 1] = static_cast<std::uint8_t>(group & 0xFFU);
    };
    for (std::size_t i = 0; i < head.size(); ++i) {
        put(i, head[i]);
    }
    for (std::size_t i = 0; i < tail.size(); ++i) {
        // The tail is aligned to the end: in "fe80::1:2" its two groups go to indexes 6 and 7, and
        // the groups between stay zero from the initialisation.
        put(8 - tail.size() + i, tail[i]);
    }
    return octets;
}

std::expected<HostAddress, std::string> host_address_from_words(std::vector<std::string> words) {
    if (words.size() == 1) {
        const std::string& word = words.front();
        if (word == "*") {
            return HostAddress{HostAddress::Wildcard{}};
        }
        // A colon commits a single word to IPv6, so a bad address is reported and not taken as a
        // domain.
        if (word.find(':') != std::string::npos) {
            const auto octets = parse_ipv6(word);
            if (!octets) {
                return std::unexpected(std::string("Invalid IPv6 address"));
            }
            return HostAddress{HostAddress::Ip{HostAddress::Ip::V6{*octets}}};
        }
    }
    if (words.size() == 4) {
        return ipv4_or_domain(std::move(words));
    }
    // An empty list also ends here, as a domain without labels.
    return HostAddress{HostAddress::Domain{std::move(words)}};
}

}  // namespace kestalconf
