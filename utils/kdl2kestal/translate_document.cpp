// The top level of an old configuration: includes, snippets and the blocks.

#include <array>
#include <cstdint>
#include <optional>

#include "file_pattern.hpp"
#include "kestal/common/cli.hpp"
#include "nesting.hpp"
#include "translate.hpp"

namespace kestal::kdl2kestal {
namespace {

using kestalconf::GlobalBlock;
using kestalconf::HostAddress;
using kestalconf::HostBlock;

using Octets4 = std::array<std::uint8_t, 4>;
using Octets16 = std::array<std::uint8_t, 16>;

// Four decimal numbers from 0 to 255 without leading zeros, separated by ".".
std::optional<Octets4> parse_ipv4(std::string_view text) {
    // Starts as all zeros and is returned only once all four numbers have passed, so callers never
    // see a partly filled address.
    Octets4 octets{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto dot = text.find('.');
        // The first three numbers must be followed by a dot and the fourth must not. "1.2.3" fails
        // at i = 2, where the dot is missing, and "1.2.3.4.5" fails at i = 3, where one is still
        // left.
        if ((i < 3) == (dot == std::string_view::npos)) {
            return std::nullopt;
        }
        const std::string_view number = text.substr(0, dot);
        // The limit of three digits keeps the sum below at 999 or less, so it cannot overflow
        // before the check against 255. A lone "0" passes, while "01" does not.
        if (number.empty() || number.size() > 3 || (number.size() > 1 && number[0] == '0')) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (const char c : number) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        if (value > 255) {
            return std::nullopt;
        }
        octets[i] = static_cast<std::uint8_t>(value);
        text.remove_prefix(dot == std::string_view::npos ? text.size() : dot + 1);
    }
    return octets;
}

// Groups of one to four hexadecimal digits separated by ":", the last 32 bits possibly in
// dotted form; `ipv4_tail` allows that form for the last group.
std::optional<std::vector<std::uint16_t>> parse_ipv6_groups(std::string_view text, bool ipv4_tail) {
    std::vector<std::uint16_t> groups;
    // No groups is a valid result here, because either side of "::" may be empty, as in "::1". An
    // address that is empty as a whole is turned down later by the group count in parse_ipv6.
    if (text.empty()) {
        return groups;
    }
    while (true) {
        const auto colon = text.find(':');
        const std::string_view piece = text.substr(0, colon);
        if (colon == std::string_view::npos && ipv4_tail && piece.find('.') != piece.npos) {
            const auto octets = parse_ipv4(piece);
            if (!octets) {
                return std::nullopt;
            }
            groups.push_back(static_cast<std::uint16_t>((*octets)[0] << 8U | (*octets)[1]));
            groups.push_back(static_cast<std::uint16_t>((*octets)[2] << 8U | (*octets)[3]));
            return groups;
        }
        // An empty piece means a stray colon. This rejects a leading or trailing ":" and also a
        // second "::", since "1::2::3" reaches this function as "2::3" and its middle piece is
        // empty. Four digits at most keep the value within 16 bits.
        if (piece.empty() || piece.size() > 4) {
            return std::nullopt;
        }
        unsigned value = 0;
        for (const char c : piece) {
            const bool digit = c >= '0' && c <= '9';
            const bool lower = c >= 'a' && c <= 'f';
            const bool upper = c >= 'A' && c <= 'F';
            if (!digit && !lower && !upper) {
                return std::nullopt;
            }
            // The 10 is added only to letters, because the conditional operator binds more loosely
            // than "+": '7' gives 7 and 'c' gives 2 + 10 = 12.
            const int nibble = digit ? c - '0' : (lower ? c - 'a' : c - 'A') + 10;
            value = value * 16 + static_cast<unsigned>(nibble);
        }
        groups.push_back(static_cast<std::uint16_t>(value));
        if (colon == std::string_view::npos) {
            return groups;
        }
        text.remove_prefix(colon + 1);
    }
}

// The standard text form, without brackets and zone; "::" stands for one or more zero groups.
std::optional<Octets16> parse_ipv6(std::string_view text) {
    std::vector<std::uint16_t> head;
    std::vector<std::uint16_t> tail;
    const auto gap = text.find("::");
    if (gap == std::string_view::npos) {
        // Without "::" nothing is filled in, so exactly eight groups are needed, a dotted ending
        // counting as two of them.
        auto groups = parse_ipv6_groups(text, true);
        if (!groups || groups->size() != 8) {
            return std::nullopt;
        }
        head = std::move(*groups);
    } else {
        // The part before the gap can't hold the end of the address, so the dotted form is refused
        // there.
        auto before = parse_ipv6_groups(text.substr(0, gap), false);
        auto after = parse_ipv6_groups(text.substr(gap + 2), true);
        // At most seven written groups leave room for the one or more zero groups that "::" stands
        // for. The same bound keeps the two copies below from overlapping or running past the
        // array.
        if (!before || !after || before->size() + after->size() > 7) {
            return std::nullopt;
        }
        head = std::move(*before);
        tail = std::move(*after);
    }
    // The head fills the array from the front and the tail is aligned to its end, with the zeros
    // between them left as they are. "2001:db8::1" puts two groups at indexes 0 and 1 and the last
    // one at index 7.
    std::array<std::uint16_t, 8> groups{};
    std::ranges::copy(head, groups.begin());
    std::ranges::copy(tail, groups.end() - static_cast<std::ptrdiff_t>(tail.size()));
    Octets16 octets{};
    for (std::size_t i = 0; i < 8; ++i) {
        // The high byte goes first, so 0x2001 becomes the bytes 0x20 and 0x01.
        octets[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8U);
        octets[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFFU);
    }
    return octets;
}

HostAddress host_address(std::string_view host) {
    if (host.empty() || host == "*") {
        return HostAddress{.kind = HostAddress::Wildcard{}};
    }
    if (const auto v4 = parse_ipv4(host)) {
        return HostAddress{.kind = HostAddress::Ip{.address = HostAddress::Ip::V4{*v4}}};
    }
    if (const auto v6 = parse_ipv6(host)) {
        return HostAddress{.kind = HostAddress::Ip{.address = HostAddress::Ip::V6{*v6}}};
    }
    // Dots at both ends are dropped before the split, since split_variable_path would turn each
    // into an empty label: ".example.com." gives "example" and "com".
    const auto first = host.find_first_not_of('.');
    host = first == std::string_view::npos ? std::string_view{} : host.substr(first);
    // For a host without any other character the search returns npos, and npos + 1 wraps to 0,
    // which leaves an empty view.
    host = host.substr(0, host.find_last_not_of('.') + 1);
    return HostAddress{.kind = HostAddress::Domain{split_variable_path(host)}};
}

// Splits the name of a host block at its commas and keeps their order. The result has at least one
// host. An empty piece is not skipped but becomes a wildcard through host_address, and spaces
// around a comma stay part of the piece.
std::vector<HostSpec> host_list(std::string_view name) {
    std::vector<HostSpec> hosts;
    while (true) {
        const auto comma = name.find(',');
        hosts.push_back(next_host_spec(name.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return hosts;
        }
        name.remove_prefix(comma + 1);
    }
}

// Moves the statements to the end of the document, so the output follows the order of the input
// nodes. The part must not be used for its statements afterwards.
void append_statements(ConfigDocument& document, ConfigDocument&& part) {
    std::ranges::move(part.statements, std::back_inserter(document.statements));
}

// Replaces an include node by the converted contents of the files its pattern yields, in the order
// given. The snippet map is shared with those files, so a snippet defined in one can be used by
// later files and by nodes after the include. The first failure ends the conversion.
std::expected<void, std::string> convert_include(const KdlNode& node, SnippetMap& snippets,
                                                 ConversionContext& context,
                                                 ConfigDocument& document) {
    const auto pattern = entry_string(node);
    if (!pattern) {
        return std::unexpected("include node must have a value");
    }
    auto items = expand_file_pattern(*pattern);
    if (!items) {
        return std::unexpected("can't parse glob pattern: " + items.error());
    }
    for (const FilePatternItem& item : *items) {
        // Each item carries its own result, so a single unreadable match is an error here even
        // though the pattern itself was expanded.
        if (!item) {
            return std::unexpected("can't read file: " + item.error());
        }
        auto nodes = read_kdl_file(*item);
        if (!nodes) {
            return std::unexpected("can't parse kdl file: " + nodes.error());
        }
        // Calls back into convert_document, which checks the nesting level again on each entry.
        // That check is what bounds a chain of files including each other.
        auto included = convert_document(*nodes, snippets, context);
        if (!included) {
            return std::unexpected(std::move(included.error()));
        }
        append_statements(document, std::move(*included));
    }
    return {};
}

// Converts the nodes of a snippet as if they stood at the top level in place of the use node. The
// lookup sees just the snippets stored so far, so a definition has to come before its use.
std::expected<void, std::string> convert_use(const KdlNode& node, SnippetMap& snippets,
                                             ConversionContext& context, ConfigDocument& document) {
    const auto name = entry_string(node);
    if (!name) {
        return std::unexpected("snippet node must have a value");
    }
    const auto it = snippets.find(*name);
    if (it == snippets.end()) {
        return std::unexpected("snippet not found: " + std::string(*name));
    }
    // A copy: the snippet may define snippets of its own, which can replace this one.
    const std::vector<KdlNode> nodes = it->second;
    auto used = convert_document(nodes, snippets, context);
    if (!used) {
        return std::unexpected(std::move(used.error()));
    }
    append_statements(document, std::move(*used));
    return {};
}

// Takes any top-level node that is not an include, snippet or use. "globals" gives the global
// block and every other name is read as a list of hosts, so a misspelled keyword would also be
// taken for a host. The snippets are read-only here, unlike in the two functions above.
std::expected<void, std::string> convert_block_node(const KdlNode& node, const SnippetMap& snippets,
                                                    ConversionContext& context,
                                                    ConfigDocument& document) {
    if (!node.children) {
        return std::unexpected("block node must have children");
    }
    auto block = translate_block(*node.children, snippets, context);
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    if (node.name == "globals") {
        document.statements.emplace_back(GlobalBlock{std::move(*block)});
    } else {
        document.statements.emplace_back(
            HostBlock{.hosts = host_list(node.name), .block = std::move(*block)});
    }
    return {};
}

}  // namespace

// Walks the nodes in order and builds one document, while the snippets and the context are carried
// through the nested calls. Statements gathered before an error are dropped with the local
// document, but snippets and messages already stored remain with the caller.
std::expected<ConfigDocument, std::string> convert_document(std::span<const KdlNode> nodes,
                                                            SnippetMap& snippets,
                                                            ConversionContext& context) {
    // Must stay a named local, as the level has to be held until the whole call, including its
    // nested includes and uses, has finished.
    const NestingLevel level(context);
    if (!level.entered()) {
        return std::unexpected(std::string(nesting_error));
    }
    ConfigDocument document;
    for (const KdlNode& node : nodes) {
        // Default construction means success, which is the outcome a snippet node relies on, as it
        // never assigns this variable.
        std::expected<void, std::string> done;
        if (node.name == "include") {
            done = convert_include(node, snippets, context, document);
        } else if (node.name == "snippet") {
            const auto name = entry_string(node);
            if (!name) {
                return std::unexpected("snippet node must have a value");
            }
            // A snippet stores its nodes unconverted and adds no statements. A later definition
            // replaces an earlier one of the same name, whereas one without children leaves the
            // earlier one in place.
            if (node.children) {
                snippets.insert_or_assign(std::string(*name), *node.children);
            }
        } else if (node.name == "use") {
            done = convert_use(node, snippets, context, document);
        } else {
            done = convert_block_node(node, snippets, context, document);
        }
        if (!done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    return document;
}

// Reads one "host:port" piece. The text after the last colon is cut off only if it parses as a
// number up to 65535; otherwise the whole piece remains the host and the port stays unset. Both
// "*:80" and ":80" give the wildcard address with port 80.
HostSpec next_host_spec(std::string_view piece) {
    HostSpec spec;
    std::string_view host = piece;
    if (const auto colon = piece.rfind(':'); colon != std::string_view::npos) {
        if (const auto port = cli::parse_unsigned(piece.substr(colon + 1), 65535)) {
            spec.port = static_cast<std::uint16_t>(*port);
            host = piece.substr(0, colon);
        }
    }
    spec.address = host_address(host);
    return spec;
}

}  // namespace kestal::kdl2kestal
