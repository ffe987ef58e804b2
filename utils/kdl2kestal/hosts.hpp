#pragma once

// The hosts of an old host block, written so that every header reads back as its hosts.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "output_builders.hpp"

namespace kestal::kdl2kestal {

// `next_host_spec` reads one comma-separated piece of a host block's name. The error says why no
// text of the configuration language carries the piece as a host.
[[nodiscard]] std::expected<HostSpec, std::string> next_host_spec(std::string_view piece);

// `arrange_hosts` splits the hosts of one old block into groups of indices into `hosts`, each in
// an order whose header reads back as those hosts: the given order where it reads back, one group
// wherever an order exists, else as few groups as the ways the hosts are written allow.
[[nodiscard]] std::vector<std::vector<std::size_t>> arrange_hosts(std::span<const HostSpec> hosts);

}  // namespace kestal::kdl2kestal
