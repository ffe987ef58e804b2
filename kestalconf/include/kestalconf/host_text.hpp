#pragma once

// The text rules of host-block headers: how the reader turns words into an address, and how a
// list of host items is written so that it reads back as the same items in the same order.
//
// The reader decides where one item ends by the token that follows it: after an item of one
// word (a name, "*", a bracketed address without a port) a number, a bare string or "[" would
// make that word the prefix of the next, so only an identifier may follow, and an identifier is
// read only where no value came before it on its line. After an item of several words anything
// but "[" may follow; after a bracketed address with a port, anything. Which token a piece of
// text starts with depends in turn on whether a value stands before it on its line.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kestalconf/ast.hpp"
#include "kestalconf/token.hpp"

namespace kestalconf {

// `parse_ipv6` reads the standard text form: hexadecimal groups, at most one "::" for a run of
// zero groups, an optional dotted IPv4 tail; no brackets and no zone.
[[nodiscard]] std::optional<std::array<std::uint8_t, 16>> parse_ipv6(
    std::string_view text) noexcept;

// `parse_dotted_ipv4` reads four decimal numbers from 0 to 255 without leading zeros.
[[nodiscard]] std::optional<std::array<std::uint8_t, 4>> parse_dotted_ipv4(
    std::string_view text) noexcept;

// `host_address_from_words` turns the words of one host item into its address as the reader
// does; the error is the message it reports at the token after the item.
[[nodiscard]] std::expected<HostAddress, std::string> host_address_from_words(
    std::vector<std::string> words);

// `append_ipv4` writes dotted decimal; `append_ipv6` the text form of RFC 5952 without brackets:
// lower-case groups, the first longest run of two or more zero groups as "::", and an
// IPv4-mapped address with its dotted tail.
void append_ipv4(std::string& out, const std::array<std::uint8_t, 4>& octets);
void append_ipv6(std::string& out, const std::array<std::uint8_t, 16>& octets);

// `address_text` writes an address as it reads, IPv6 in brackets, for messages and keys.
[[nodiscard]] std::string address_text(const HostAddress& address);

// Where the first token of an item is read: at the start of a line or right after a closing
// bracket, or after a value on the same line.
enum class HostPlace : std::uint8_t { line_start, after_value };

// What may follow an item: `free` ends for certain at its last token (a port after brackets),
// after `multi` (no word, or two or more) anything but "[", after `single` (one word) an
// identifier.
enum class HostEnd : std::uint8_t { free, multi, single };

// `HostItemText` is one written form of a host item and how it meets its neighbours.
struct HostItemText {
    std::string text;
    TokenKind first = TokenKind::Identifier;  // Identifier, Number, StringBare, Boolean, LBracket
    HostEnd end = HostEnd::single;
    bool ends_with_bracket = false;  // the next token on its line is read as at a line start
    unsigned cost = 0;               // brackets and raw strings cost more than plain words
};

// `host_item_texts` gives the forms of an item whose first token is read at `place`, cheapest
// first; none when no text reads back as it.
[[nodiscard]] std::vector<HostItemText> host_item_texts(const HostSpec& host, HostPlace place);

// `follows` tells whether an item starting with `first` may come after an item ending `end`.
[[nodiscard]] bool follows(HostEnd end, TokenKind first) noexcept;

// A header written by `write_host_list`, and the kind of its first token.
struct HostListText {
    std::string text;
    TokenKind first = TokenKind::Identifier;
};

// `write_host_list` writes the items of one header, starting a line and followed by " {", so
// that they read back as the same items in the same order: ", " between items, ",\n" where an
// item must start a line. The error names the first item that no form can carry there.
[[nodiscard]] std::expected<HostListText, std::string> write_host_list(
    std::span<const HostSpec> hosts);

}  // namespace kestalconf
