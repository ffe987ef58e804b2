// The arrangement of the hosts of one old block into headers that read back, checked against
// every order of small mixes of host shapes, with the library's header writer as the oracle.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "hosts.hpp"
#include "kestalconf/host_text.hpp"

namespace kestal::kdl2kestal {
namespace {

std::vector<HostSpec> hosts_of(std::span<const std::string_view> pieces) {
    std::vector<HostSpec> hosts;
    for (const std::string_view piece : pieces) {
        auto host = next_host_spec(piece);
        EXPECT_TRUE(host) << host.error();
        hosts.push_back(host ? std::move(*host) : HostSpec{});
    }
    return hosts;
}

bool writable(std::span<const HostSpec> hosts, std::span<const std::size_t> order) {
    std::vector<HostSpec> list;
    for (const std::size_t i : order) {
        list.push_back(hosts[i]);
    }
    return kestalconf::write_host_list(list).has_value();
}

// Whether some order of the hosts reads back as one header.
bool one_header_exists(std::span<const HostSpec> hosts) {
    std::vector<std::size_t> order(hosts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    do {
        if (writable(hosts, order)) {
            return true;
        }
    } while (std::next_permutation(order.begin(), order.end()));
    return false;
}

std::string describe(std::span<const std::string_view> pieces) {
    std::string out;
    for (const std::string_view piece : pieces) {
        out.append(out.empty() ? "" : ",").append(piece);
    }
    return out;
}

void check_arrangement(std::span<const std::string_view> pieces) {
    SCOPED_TRACE(describe(pieces));
    const std::vector<HostSpec> hosts = hosts_of(pieces);
    const auto groups = arrange_hosts(hosts);
    std::vector<std::size_t> seen;
    for (const auto& group : groups) {
        EXPECT_TRUE(writable(hosts, group));
        seen.insert(seen.end(), group.begin(), group.end());
    }
    std::ranges::sort(seen);
    std::vector<std::size_t> all(hosts.size());
    std::iota(all.begin(), all.end(), std::size_t{0});
    EXPECT_EQ(seen, all) << "every host exactly once";
    if (writable(hosts, all)) {
        EXPECT_EQ(groups, std::vector<std::vector<std::size_t>>{all})
            << "the old order is kept where it reads back";
    } else {
        EXPECT_EQ(groups.size() == 1, one_header_exists(hosts));
    }
}

// Every multiset of `size` shapes, each in the order of the shape list.
void for_each_mix(std::span<const std::string_view> shapes, std::size_t size,
                  const std::function<void(std::span<const std::string_view>)>& visit) {
    std::vector<std::size_t> pick(size, 0);
    while (true) {
        std::vector<std::string_view> mix;
        for (const std::size_t i : pick) {
            mix.push_back(shapes[i]);
        }
        visit(mix);
        std::size_t k = size;
        while (k > 0 && pick[k - 1] == shapes.size() - 1) {
            --k;
        }
        if (k == 0) {
            return;
        }
        ++pick[k - 1];
        std::fill(pick.begin() + static_cast<std::ptrdiff_t>(k), pick.end(), pick[k - 1]);
    }
}

// One host of each way an item can meet its neighbours: a port after brackets; several words
// starting with a name, a number, "*" or a keyword; one word that is a name, "*", a word that
// reads only after a value, or an address in brackets.
constexpr std::string_view shapes[] = {
    "localhost:8080", "*:80",      "[::1]:443",    "in:80",     "a.example", "a.example:443",
    "127.0.0.1",      "*.example", "true.example", "localhost", "*",         "in",
    "8080",           "::1",       "true",
};

TEST(ArrangeHosts, OneHeaderWheneverOneExistsForSmallMixes) {
    for (std::size_t size = 1; size <= 5; ++size) {
        for_each_mix(shapes, size, check_arrangement);
    }
    constexpr std::string_view one_of_each[] = {"*:80",      "a.example", "127.0.0.1",
                                                "localhost", "*",         "::1"};
    for_each_mix(one_of_each, 6, check_arrangement);
}

TEST(ArrangeHosts, FewestGroupsWhereNoHeaderHoldsAll) {
    struct Case {
        std::vector<std::string_view> pieces;
        std::vector<std::vector<std::size_t>> groups;
    };
    const Case cases[] = {
        // Two addresses in brackets without a port never share a header.
        {{"::1", "::2", "localhost"}, {{0, 2}, {1}}},
        // One word followed by a number or bare text would become its prefix, so each "*" needs
        // a name of several words after it.
        {{"*", "*", "a.example"}, {{0, 2, 1}}},
        {{"*", "in", "8080"}, {{0}, {1}, {2}}},
        {{"127.0.0.1", "::1"}, {{0}, {1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.pieces));
        EXPECT_EQ(arrange_hosts(hosts_of(c.pieces)), c.groups);
    }
}

}  // namespace
}  // namespace kestal::kdl2kestal
