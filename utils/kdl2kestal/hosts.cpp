// The hosts of an old host block: each piece of its name as a host, and the order, or the groups,
// in which they are written so that every header reads back as the hosts it stands for.

#include "hosts.hpp"

#include <algorithm>
#include <array>
#include <numeric>
#include <span>

#include "kestalconf/host_text.hpp"
#include "kestalconf/text.hpp"
#include "support_routines.hpp"

namespace kestal::kdl2kestal {
namespace {

using kestalconf::HostAddress;
using kestalconf::HostEnd;
using kestalconf::HostPlace;
using kestalconf::TokenKind;

// ---------------------------------------------------------------------------------------------
// One piece

std::unexpected<std::string> refused(std::string_view piece, std::string_view why) {
    std::string message = "host ";
    message += message_quoted(piece);
    message += " cannot be written in the configuration language: ";
    message += why;
    return std::unexpected(std::move(message));
}

// Characters that no host holds or that would end a header: white space and control
// characters, quotes, comments, semicolons and braces.
std::optional<std::string> refused_character(std::string_view piece) {
    for (std::size_t i = 0; i < piece.size();) {
        std::size_t length = 0;
        const char32_t c = kestalconf::decode(piece, i, length);
        i += length;
        if (kestalconf::is_whitespace(c) || c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            return "it holds white space or a control character";
        }
        if (c == '"' || c == '#' || c == ';' || c == '{' || c == '}') {
            std::string why = "it holds '";
            why += static_cast<char>(c);
            why += '\'';
            return why;
        }
    }
    return std::nullopt;
}

// A colon that is still in the text of a domain stood before no port that reads.
std::string colon_reason(std::string_view piece, bool has_port) {
    if (piece.starts_with('[')) {
        const std::size_t close = piece.find(']');
        if (close == std::string_view::npos ||
            !kestalconf::parse_ipv6(piece.substr(1, close - 1))) {
            return "no IPv6 address stands in its brackets";
        }
        if (!piece.substr(close + 1).starts_with(':')) {
            return "only a port may follow its brackets";
        }
    }
    if (has_port) {
        return "it holds a ':' before its port";
    }
    std::string_view port = piece.substr(piece.rfind(':') + 1);
    if (port.empty()) {
        return "its port is empty";
    }
    if (port.starts_with('+')) {
        port.remove_prefix(1);
    }
    if (!port.empty() && kestalconf::is_all_ascii_digits(port)) {
        return "its port is above 65535";
    }
    return "its port is not a number";
}

HostAddress ipv6_address(const std::array<std::uint8_t, 16>& octets) {
    return HostAddress{.kind = HostAddress::Ip{.address = HostAddress::Ip::V6{octets}}};
}

// An IPv6 address in brackets, with an optional port after a colon.
std::optional<HostSpec> bracketed_ipv6(std::string_view piece) {
    const std::size_t close = piece.find(']');
    if (!piece.starts_with('[') || close == std::string_view::npos) {
        return std::nullopt;
    }
    const auto octets = kestalconf::parse_ipv6(piece.substr(1, close - 1));
    std::string_view rest = piece.substr(close + 1);
    if (!octets || !(rest.empty() || rest.starts_with(':'))) {
        return std::nullopt;
    }
    HostSpec spec;
    spec.address = ipv6_address(*octets);
    if (!rest.empty()) {
        spec.port = kestalconf::parse_port(rest.substr(1));
        if (!spec.port) {
            return std::nullopt;
        }
    }
    return spec;
}

// The address of a host text without its port.
HostAddress host_address(std::string_view host) {
    if (host.empty() || host == "*") {
        return HostAddress{.kind = HostAddress::Wildcard{}};
    }
    if (const auto v4 = kestalconf::parse_dotted_ipv4(host)) {
        return HostAddress{.kind = HostAddress::Ip{.address = HostAddress::Ip::V4{*v4}}};
    }
    if (const auto v6 = kestalconf::parse_ipv6(host)) {
        return ipv6_address(*v6);
    }
    const auto first = host.find_first_not_of('.');
    host = first == std::string_view::npos ? std::string_view{} : host.substr(first);
    host = host.substr(0, host.find_last_not_of('.') + 1);
    return HostAddress{.kind = HostAddress::Domain{split_variable_path(host)}};
}

// Labels that cannot be written joined at the start of a header line (an empty one, a keyword
// first, four that would read as an IPv4 address) stand for the same name as one label.
void join_unwritable_labels(HostSpec& spec) {
    auto* domain = std::get_if<HostAddress::Domain>(&spec.address.kind);
    if (domain == nullptr || domain->labels.size() < 2) {
        return;
    }
    const auto forms = kestalconf::host_item_texts(spec, HostPlace::line_start);
    if (forms.empty()) {
        domain->labels = {kestalconf::join_dotted(domain->labels)};
    }
}

bool holds_colon(const HostAddress& address) {
    const auto* domain = std::get_if<HostAddress::Domain>(&address.kind);
    return domain != nullptr && std::ranges::any_of(domain->labels, [](const std::string& label) {
               return label.find(':') != std::string::npos;
           });
}

// ---------------------------------------------------------------------------------------------
// Arranging the hosts of one block

// What a host's written forms allow around it in a header, by how its best form starts (a name,
// which may follow anything; a number or bare text, which must follow an item of several words;
// "[", which must follow a port after brackets) and ends (a port after brackets, which anything
// may follow; several words, which a name or a value may follow; one word, which only a name may
// follow). `free_end` items start with "[" or better, and `bracketed_word` ones can only start a
// header or follow a `free_end` one.
enum class Shape : std::uint8_t {
    free_end,
    name_words,
    value_words,
    name_word,
    value_word,
    bracketed_word,
    alone
};

// What an item's first token may follow: anything, an item of several words (or a port after
// brackets), a port after brackets only, or nothing.
enum class Start : std::uint8_t { any, after_words, after_port, first_only };

Start start_of(TokenKind first) {
    if (kestalconf::follows(HostEnd::single, first)) {
        return Start::any;
    }
    if (kestalconf::follows(HostEnd::multi, first)) {
        return Start::after_words;
    }
    return kestalconf::follows(HostEnd::free, first) ? Start::after_port : Start::first_only;
}

Shape shape_of(const HostSpec& host) {
    const auto line_start = kestalconf::host_item_texts(host, HostPlace::line_start);
    const auto after_value = kestalconf::host_item_texts(host, HostPlace::after_value);
    // A form read after a value on its line is there only after an item of several words.
    const auto has = [&](Start start, HostEnd end, bool also_after_value) {
        const auto fits = [&](const kestalconf::HostItemText& form) {
            return start_of(form.first) == start && form.end == end;
        };
        return std::ranges::any_of(line_start, fits) ||
               (also_after_value && std::ranges::any_of(after_value, fits));
    };
    if (std::ranges::any_of(line_start, [](const kestalconf::HostItemText& form) {
            return form.end == HostEnd::free && start_of(form.first) != Start::first_only;
        })) {
        return Shape::free_end;
    }
    if (has(Start::any, HostEnd::multi, false)) {
        return Shape::name_words;
    }
    if (has(Start::after_words, HostEnd::multi, true)) {
        return Shape::value_words;
    }
    if (has(Start::any, HostEnd::single, false)) {
        return Shape::name_word;
    }
    if (has(Start::after_words, HostEnd::single, true)) {
        return Shape::value_word;
    }
    if (has(Start::after_port, HostEnd::single, false)) {
        return Shape::bracketed_word;
    }
    return Shape::alone;
}

// The hosts of each shape, in their old order.
class ShapePools {
  public:
    explicit ShapePools(std::span<const HostSpec> hosts) {
        for (std::size_t i = 0; i < hosts.size(); ++i) {
            pools_[static_cast<std::size_t>(shape_of(hosts[i]))].push_back(i);
        }
    }

    [[nodiscard]] std::size_t count(Shape shape) const { return pool(shape).size() - taken(shape); }

    // `take` gives the next host of `shape`, which must be there.
    std::size_t take(Shape shape) {
        const auto index = static_cast<std::size_t>(shape);
        return pools_[index][next_[index]++];
    }

  private:
    [[nodiscard]] const std::vector<std::size_t>& pool(Shape shape) const {
        return pools_[static_cast<std::size_t>(shape)];
    }
    [[nodiscard]] std::size_t taken(Shape shape) const {
        return next_[static_cast<std::size_t>(shape)];
    }

    std::array<std::vector<std::size_t>, 7> pools_;
    std::array<std::size_t, 7> next_{};
};

// `lay_out` writes the first group: every `free_end` item, at most one `bracketed_word`, then
// the rest so that each value-first item follows one of several words and each one-word item is
// followed by a name-first one, as long as `value_word_room` allows one-word values.
std::vector<std::size_t> lay_out(ShapePools& pools, bool with_bracketed,
                                 std::size_t value_word_room) {
    std::vector<std::size_t> group;
    while (pools.count(Shape::free_end) > 0) {
        group.push_back(pools.take(Shape::free_end));
    }
    bool after_one_word = false;
    if (with_bracketed) {
        group.push_back(pools.take(Shape::bracketed_word));
        after_one_word = true;
    }
    for (;;) {
        Shape next = Shape::alone;
        if (after_one_word) {
            next = pools.count(Shape::name_words) > 0 ? Shape::name_words : Shape::name_word;
        } else if (pools.count(Shape::value_words) > 0) {
            next = Shape::value_words;
        } else if (value_word_room > 0 && pools.count(Shape::value_word) > 0) {
            next = Shape::value_word;
            --value_word_room;
        } else {
            next = pools.count(Shape::name_words) > 0 ? Shape::name_words : Shape::name_word;
        }
        if (pools.count(next) == 0) {
            return group;
        }
        group.push_back(pools.take(next));
        after_one_word = next == Shape::name_word || next == Shape::value_word;
    }
}

// `shape_groups` splits the hosts by their shapes alone. A one-word value but the first of a
// group must follow an item of several words, and one but the last must be followed by a name, so
// a name of several words stands between two of them: a group with n such names holds at most
// n + 1 one-word values, or n when a bracketed word, which needs a name after it too, starts it.
// The groups below are as few as that allows.
std::vector<std::vector<std::size_t>> shape_groups(std::span<const HostSpec> hosts) {
    ShapePools pools(hosts);
    const std::size_t names = pools.count(Shape::name_words);
    const std::size_t values = pools.count(Shape::value_word);
    const std::size_t bracketed = pools.count(Shape::bracketed_word);
    std::size_t groups =
        std::max<std::size_t>({1, bracketed, bracketed + (values > names ? values - names : 0)});
    // Values of several words cannot follow a bracketed word without a name between them.
    if (groups == bracketed && names == 0 && pools.count(Shape::value_words) > 0) {
        ++groups;
    }
    // The first group holds a bracketed word only when every group must start with one.
    const bool first_bracketed = groups == bracketed;
    std::vector<std::vector<std::size_t>> result{
        lay_out(pools, first_bracketed, first_bracketed ? names : names + 1)};
    for (const Shape shape : {Shape::bracketed_word, Shape::value_word, Shape::alone}) {
        while (pools.count(shape) > 0) {
            result.push_back({pools.take(shape)});
        }
    }
    return result;
}

bool reads_back(std::span<const HostSpec> hosts, std::span<const std::size_t> order) {
    std::vector<HostSpec> list;
    list.reserve(order.size());
    for (const std::size_t i : order) {
        list.push_back(hosts[i]);
    }
    return kestalconf::write_host_list(list).has_value();
}

// A group that does not read back after all is split where it stops reading back.
void keep_reading_groups(std::span<const HostSpec> hosts, std::span<const std::size_t> group,
                         std::vector<std::vector<std::size_t>>& kept) {
    if (reads_back(hosts, group)) {
        kept.emplace_back(group.begin(), group.end());
        return;
    }
    std::vector<std::size_t> current;
    for (const std::size_t i : group) {
        current.push_back(i);
        if (current.size() > 1 && !reads_back(hosts, current)) {
            current.pop_back();
            kept.push_back(std::move(current));
            current = {i};
        }
    }
    kept.push_back(std::move(current));
}

}  // namespace

std::expected<HostSpec, std::string> next_host_spec(std::string_view piece) {
    if (const auto why = refused_character(piece)) {
        return refused(piece, *why);
    }
    // An IPv6 address, alone or in brackets with a port, is that address: read by the last
    // colon, its last group would be a port, and no text carries a domain holding a colon.
    if (const auto whole = kestalconf::parse_ipv6(piece)) {
        HostSpec spec;
        spec.address = ipv6_address(*whole);
        return spec;
    }
    if (auto bracketed = bracketed_ipv6(piece)) {
        return std::move(*bracketed);
    }
    HostSpec spec;
    std::string_view host = piece;
    if (const auto colon = piece.rfind(':'); colon != std::string_view::npos) {
        if (const auto port = kestalconf::parse_port(piece.substr(colon + 1))) {
            spec.port = *port;
            host = piece.substr(0, colon);
        }
    }
    spec.address = host_address(host);
    if (holds_colon(spec.address)) {
        return refused(piece, colon_reason(piece, spec.port.has_value()));
    }
    join_unwritable_labels(spec);
    if (!kestalconf::write_host_list(std::span(&spec, 1))) {
        return refused(piece, "no host item of the language reads back as it");
    }
    return spec;
}

std::vector<std::vector<std::size_t>> arrange_hosts(std::span<const HostSpec> hosts) {
    std::vector<std::size_t> order(hosts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    if (reads_back(hosts, order)) {
        return {std::move(order)};
    }
    std::vector<std::vector<std::size_t>> groups;
    for (const std::vector<std::size_t>& group : shape_groups(hosts)) {
        keep_reading_groups(hosts, group, groups);
    }
    return groups;
}

}  // namespace kestal::kdl2kestal
