#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestalconf/ast.hpp"

namespace kestalconf {

// `parse_ipv6` reads the standard text form: hexadecimal groups, at most one "::" for a run of
// zero groups, an optional dotted IPv4 tail; no brackets and no zone.
[[nodiscard]] std::optional<std::array<std::uint8_t, 16>> parse_ipv6(
    std::string_view text) noexcept;

// `host_address_from_words` turns the words of one host item into its address; the error is the
// message to report at the token after the item.
[[nodiscard]] std::expected<HostAddress, std::string> host_address_from_words(
    std::vector<std::string> words);

}  // namespace kestalconf
