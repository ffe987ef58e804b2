#include "kestalconf/host_text.hpp"

#include <charconv>
#include <limits>
#include <utility>

#include "kestalconf/text.hpp"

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

// Reads colon-separated groups into `groups`; an IPv4 tail is allowed only where `last` is set.
bool parse_groups(std::string_view text, bool last, std::vector<std::uint16_t>& groups) {
    if (text.empty()) {
        return true;
    }
    for (;;) {
        const std::size_t colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (colon == std::string_view::npos && last && piece.find('.') != std::string_view::npos) {
            const auto v4 = parse_dotted_ipv4(piece);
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
        text.remove_prefix(colon + 1);
    }
}

// Four words of digits are an IPv4 address, read with leading zeros and a "+" allowed.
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
            if (!digits.empty() && is_all_ascii_digits(digits)) {
                unsigned value = 0;
                for (const char c : digits) {
                    value = value * 10 + static_cast<unsigned>(c - '0');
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
        if (!is_all_ascii_digits(word)) {
            return HostAddress{HostAddress::Domain{std::move(words)}};
        }
    }
    if (!all_read) {
        return std::unexpected(std::string("Invalid IPv4 address"));
    }
    return HostAddress{HostAddress::Ip{HostAddress::Ip::V4{octets}}};
}

// ---- Writing host items

bool starts_with_operator(std::string_view text) noexcept {
    return text.starts_with('~') || text.starts_with("==") || text.starts_with("!=") ||
           text.starts_with("!~");
}

bool is_number_word(std::string_view word) noexcept {
    const std::string_view digits = word.starts_with('-') ? word.substr(1) : word;
    return !digits.empty() && is_all_ascii_digits(digits);
}

// The kind of the one token that a word gives where no value stands before it on its line.
std::optional<TokenKind> word_at_line_start(std::string_view word) {
    if (word == "*") {
        return TokenKind::StringBare;
    }
    if (is_number_word(word)) {
        return TokenKind::Number;
    }
    if (!is_word(word)) {
        return std::nullopt;
    }
    const TokenKind kind = word_kind(word);
    if (kind == TokenKind::Identifier || kind == TokenKind::Boolean) {
        return kind;
    }
    return std::nullopt;  // in, match and snippet start no host item
}

// The kind of the one token that a word gives after a value on its line; a Boolean there would
// end the header.
std::optional<TokenKind> word_after_value(std::string_view word) {
    if (is_number_word(word)) {
        return TokenKind::Number;
    }
    if (word.empty() || has_bare_terminator(word) || word.find_first_of(".:") != word.npos ||
        starts_like_number(word) || starts_with_operator(word) || word == "true" ||
        word == "false") {
        return std::nullopt;
    }
    return TokenKind::StringBare;
}

// Inside brackets the tokens' texts are joined, so a word reads back there unless a token in it
// loses text (the "+" of a number) or is an operator.
bool joins_in_brackets(std::string_view word) {
    if (has_bare_terminator(word)) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < word.size()) {
        const std::string_view rest = word.substr(pos);
        if (rest.starts_with('+') && rest.size() > 1 && is_ascii_digit(rest[1])) {
            return false;
        }
        if (!starts_like_number(rest)) {
            return !starts_with_operator(rest);
        }
        ++pos;  // the sign or the first digit
        while (pos < word.size() && is_ascii_digit(word[pos])) {
            ++pos;
        }
    }
    return true;
}

// A word in brackets, bare or as a raw string; raw strings take anything but a double quote.
std::optional<std::pair<std::string, unsigned>> bracketed_word(std::string_view word) {
    std::string text = "[";
    unsigned cost = 1;
    if (joins_in_brackets(word)) {
        text += word;
    } else if (reads_back_raw(word)) {
        text += raw_quoted(word);
        cost = 2;
    } else {
        return std::nullopt;
    }
    text += ']';
    return std::pair{std::move(text), cost};
}

// `with_port` is the text followed by ":" and the port, if there is one.
std::string with_port(std::string text, const std::optional<std::uint16_t>& port) {
    if (port) {
        text += ':';
        text += std::to_string(*port);
    }
    return text;
}

void add_bracketed(std::vector<HostItemText>& forms, const std::optional<std::string>& word_text,
                   unsigned cost, const std::optional<std::uint16_t>& port) {
    if (!word_text) {
        return;
    }
    forms.push_back({with_port(*word_text, port), TokenKind::LBracket,
                     port ? HostEnd::free : HostEnd::single, !port, cost});
}

void domain_forms(const std::vector<std::string>& labels, const std::optional<std::uint16_t>& port,
                  HostPlace place, std::vector<HostItemText>& forms) {
    if (labels.empty()) {
        // A bare string of nothing but full stops, or a colon and the port, gives no word; a
        // value must stand before it on its line.
        if (place == HostPlace::after_value) {
            forms.push_back({port ? with_port("", port) : ".", TokenKind::StringBare,
                             HostEnd::multi, false, 0});
        }
        return;
    }
    if (labels.size() == 1) {
        const std::string& label = labels.front();
        // In brackets "*" is the wildcard and a colon makes an IPv6 address.
        if (label == "*" || label.find(':') != std::string::npos) {
            return;
        }
        const auto kind =
            place == HostPlace::line_start ? word_at_line_start(label) : word_after_value(label);
        if (kind) {
            forms.push_back({with_port(label, port), *kind, HostEnd::single, false, 0});
        }
        if (const auto bracketed = bracketed_word(label)) {
            add_bracketed(forms, bracketed->first, bracketed->second, port);
        }
        return;
    }
    // Several labels are written joined by full stops: the first label is one token and the
    // rest one bare string, which the reader splits at the full stops.
    for (const std::string& label : labels) {
        if (label.empty() || label.find_first_of(".:") != std::string::npos ||
            has_bare_terminator(label)) {
            return;
        }
    }
    // Four words of digits would be read as an IPv4 address.
    if (labels.size() == 4 &&
        !std::holds_alternative<HostAddress::Domain>(
            host_address_from_words(labels).value_or(HostAddress{HostAddress::Wildcard{}}).kind)) {
        return;
    }
    const std::string& first = labels.front();
    std::optional<TokenKind> kind;
    if (place == HostPlace::line_start) {
        kind = word_at_line_start(first);
    } else if (is_number_word(first)) {
        kind = TokenKind::Number;
    } else if (!starts_like_number(first) && !starts_with_operator(first)) {
        kind = TokenKind::StringBare;
    }
    if (kind) {
        forms.push_back({with_port(join_dotted(labels), port), *kind, HostEnd::multi, false, 0});
    }
}

// The forms of an address whose first token is read at `place`.
std::vector<HostItemText> address_forms(const HostAddress& address,
                                        const std::optional<std::uint16_t>& port, HostPlace place) {
    std::vector<HostItemText> forms;
    if (std::holds_alternative<HostAddress::Wildcard>(address.kind)) {
        forms.push_back({with_port("*", port), TokenKind::StringBare, HostEnd::single, false, 0});
        if (port) {
            add_bracketed(forms, std::string("[*]"), 1, port);
        }
    } else if (const auto* domain = std::get_if<HostAddress::Domain>(&address.kind)) {
        domain_forms(domain->labels, port, place, forms);
    } else {
        const auto& ip = std::get<HostAddress::Ip>(address.kind);
        if (const auto* v4 = std::get_if<HostAddress::Ip::V4>(&ip.address)) {
            std::string text;
            append_ipv4(text, v4->octets);
            forms.push_back({with_port(text, port), TokenKind::Number, HostEnd::multi, false, 0});
        } else {
            std::string text = "[";
            append_ipv6(text, std::get<HostAddress::Ip::V6>(ip.address).octets);
            text += ']';
            add_bracketed(forms, text, 0, port);
        }
    }
    return forms;
}

bool starts_address_after_prefix(TokenKind first) noexcept {
    return first == TokenKind::Number || first == TokenKind::StringBare ||
           first == TokenKind::LBracket;
}

struct Step {
    std::size_t form = 0;
    bool new_line = false;
    std::size_t previous = 0;  // the form of the item before
    unsigned cost = 0;
};

// The host as a message names it, on one line: line feeds and the like escaped.
std::string describe(const HostSpec& host) {
    std::string out;
    if (host.prefix) {
        out += *host.prefix;
        out += ' ';
    }
    out += address_text(host.address);
    return escaped(with_port(std::move(out), host.port));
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
        put(8 - tail.size() + i, tail[i]);
    }
    return octets;
}

std::optional<std::array<std::uint8_t, 4>> parse_dotted_ipv4(std::string_view text) noexcept {
    std::array<std::uint8_t, 4> octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::size_t dot = text.find('.');
        if ((i < 3) != (dot != std::string_view::npos)) {
            return std::nullopt;
        }
        const std::string_view part = text.substr(0, dot);
        if (part.empty() || part.size() > 3 || !is_all_ascii_digits(part) ||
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

std::expected<HostAddress, std::string> host_address_from_words(std::vector<std::string> words) {
    if (words.size() == 1) {
        const std::string& word = words.front();
        if (word == "*") {
            return HostAddress{HostAddress::Wildcard{}};
        }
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
    return HostAddress{HostAddress::Domain{std::move(words)}};
}

void append_ipv4(std::string& out, const std::array<std::uint8_t, 4>& octets) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            out += '.';
        }
        out += std::to_string(octets[i]);
    }
}

void append_ipv6(std::string& out, const std::array<std::uint8_t, 16>& octets) {
    std::array<unsigned, 8> groups{};
    for (std::size_t i = 0; i < 8; ++i) {
        groups[i] = (static_cast<unsigned>(octets[2 * i]) << 8U) | octets[2 * i + 1];
    }
    const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                        groups[4] == 0 && groups[5] == 0xFFFF;
    if (mapped) {
        out += "::ffff:";
        append_ipv4(out, {octets[12], octets[13], octets[14], octets[15]});
        return;
    }
    std::size_t run_start = 8;
    std::size_t run_length = 0;
    for (std::size_t i = 0; i < 8;) {
        std::size_t end = i;
        while (end < 8 && groups[end] == 0) {
            ++end;
        }
        if (end - i > run_length) {
            run_start = i;
            run_length = end - i;
        }
        i = end == i ? i + 1 : end;
    }
    if (run_length < 2) {
        run_start = 8;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == run_start) {
            out += "::";
            i += run_length - 1;
            continue;
        }
        if (i > 0 && i != run_start + run_length) {
            out += ':';
        }
        std::array<char, 8> buffer{};
        const auto result =
            std::to_chars(buffer.data(), buffer.data() + buffer.size(), groups[i], 16);
        out.append(buffer.data(), result.ptr);
    }
}

std::string address_text(const HostAddress& address) {
    if (std::holds_alternative<HostAddress::Wildcard>(address.kind)) {
        return "*";
    }
    if (const auto* domain = std::get_if<HostAddress::Domain>(&address.kind)) {
        return join_dotted(domain->labels);
    }
    const auto& ip = std::get<HostAddress::Ip>(address.kind);
    std::string out;
    if (const auto* v4 = std::get_if<HostAddress::Ip::V4>(&ip.address)) {
        append_ipv4(out, v4->octets);
    } else {
        out += '[';
        append_ipv6(out, std::get<HostAddress::Ip::V6>(ip.address).octets);
        out += ']';
    }
    return out;
}

std::vector<HostItemText> host_item_texts(const HostSpec& host, HostPlace place) {
    if (!host.prefix) {
        return address_forms(host.address, host.port, place);
    }
    // The prefix is the item's one word until the address's first token makes it a prefix: a
    // number, a bare string or "[" after it; after a bracketed prefix only "*" or "[".
    const std::string& prefix = *host.prefix;
    std::vector<HostItemText> forms;
    const auto plain =
        place == HostPlace::line_start ? word_at_line_start(prefix) : word_after_value(prefix);
    if (plain) {
        for (HostItemText& address :
             address_forms(host.address, host.port, HostPlace::after_value)) {
            if (starts_address_after_prefix(address.first) &&
                !(address.text.starts_with('.') || address.text.starts_with(':'))) {
                address.text.insert(0, prefix + ' ');
                address.first = *plain;
                forms.push_back(std::move(address));
            }
        }
    }
    if (const auto bracketed = bracketed_word(prefix)) {
        for (HostItemText& address :
             address_forms(host.address, host.port, HostPlace::line_start)) {
            if (address.first == TokenKind::StringBare || address.first == TokenKind::LBracket) {
                address.text.insert(0, bracketed->first + ' ');
                address.first = TokenKind::LBracket;
                address.cost += bracketed->second;
                forms.push_back(std::move(address));
            }
        }
    }
    return forms;
}

bool follows(HostEnd end, TokenKind first) noexcept {
    switch (first) {
        case TokenKind::Identifier:
            return true;
        case TokenKind::Number:
        case TokenKind::StringBare:
            return end != HostEnd::single;
        case TokenKind::LBracket:
            return end == HostEnd::free;
        default:
            return false;  // a Boolean can start only the header's first item
    }
}

namespace {

// Most headers are plain names and addresses: each item in its cheapest form where its line
// puts it, on a new line only after a one-word item. Nothing when that does not hold.
std::optional<HostListText> plain_host_list(std::span<const HostSpec> hosts) {
    HostListText out;
    HostEnd end = HostEnd::free;
    bool after_bracket = false;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        const bool new_line = i > 0 && end == HostEnd::single && !after_bracket;
        const HostPlace place =
            i == 0 || new_line || after_bracket ? HostPlace::line_start : HostPlace::after_value;
        std::vector<HostItemText> forms = host_item_texts(hosts[i], place);
        if (forms.empty() || forms.front().cost != 0 ||
            (i > 0 && !follows(end, forms.front().first))) {
            return std::nullopt;
        }
        HostItemText& form = forms.front();
        if (i == 0) {
            out.first = form.first;
        } else {
            out.text += new_line ? ",\n" : ", ";
        }
        out.text += form.text;
        end = form.end;
        after_bracket = form.ends_with_bracket;
    }
    return out;
}

}  // namespace

std::expected<HostListText, std::string> write_host_list(std::span<const HostSpec> hosts) {
    if (hosts.empty()) {
        return std::unexpected(std::string("a host block needs at least one host"));
    }
    if (auto plain = plain_host_list(hosts)) {
        return std::move(*plain);
    }
    // The cheapest forms and separators, found over the whole list: each item's forms depend on
    // where its first token is read, and what may follow it on its form.
    constexpr unsigned form_weight = 16;
    constexpr unsigned unreachable = std::numeric_limits<unsigned>::max();
    std::vector<std::vector<HostItemText>> forms;  // per item: line-start forms, then the others
    std::vector<std::size_t> line_start_count;
    std::vector<std::vector<Step>> steps;
    forms.reserve(hosts.size());
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        std::vector<HostItemText> item = host_item_texts(hosts[i], HostPlace::line_start);
        line_start_count.push_back(item.size());
        if (i > 0) {
            for (HostItemText& form : host_item_texts(hosts[i], HostPlace::after_value)) {
                item.push_back(std::move(form));
            }
        }
        forms.push_back(std::move(item));
        steps.emplace_back(forms.back().size(), Step{0, false, 0, unreachable});
        bool any = false;
        for (std::size_t f = 0; f < forms[i].size(); ++f) {
            const HostItemText& form = forms[i][f];
            const bool at_line_start = f < line_start_count[i];
            if (i == 0) {
                steps[i][f] = {f, false, 0, form.cost * form_weight};
                any = true;
                continue;
            }
            for (std::size_t p = 0; p < forms[i - 1].size(); ++p) {
                const Step& before = steps[i - 1][p];
                const HostItemText& previous = forms[i - 1][p];
                if (before.cost == unreachable || !follows(previous.end, form.first)) {
                    continue;
                }
                // On the same line the item is read after a value, or as at a line start after
                // a closing bracket; anywhere on a new line.
                const bool same_line = at_line_start == previous.ends_with_bracket;
                const bool new_line = !same_line;
                if (new_line && !at_line_start) {
                    continue;
                }
                const unsigned cost = before.cost + form.cost * form_weight + (new_line ? 1 : 0);
                if (cost < steps[i][f].cost) {
                    steps[i][f] = {f, new_line, p, cost};
                    any = true;
                }
            }
        }
        if (!any) {
            std::string message = "host '";
            message += describe(hosts[i]);
            message += "' cannot be written where it stands in its header";
            return std::unexpected(std::move(message));
        }
    }
    std::size_t best = 0;
    const auto& last = steps.back();
    for (std::size_t f = 1; f < last.size(); ++f) {
        if (last[f].cost < last[best].cost) {
            best = f;
        }
    }
    std::vector<std::size_t> chosen(hosts.size());
    for (std::size_t i = hosts.size(); i-- > 0;) {
        chosen[i] = best;
        best = steps[i][best].previous;
    }
    HostListText out;
    out.first = forms[0][chosen[0]].first;
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        if (i > 0) {
            out.text += steps[i][chosen[i]].new_line ? ",\n" : ", ";
        }
        out.text += forms[i][chosen[i]].text;
    }
    return out;
}

}  // namespace kestalconf
