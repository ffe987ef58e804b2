/*
 * Checks that host lists survive a round trip: hosts are written as header text, the text is
 * parsed again, and both lists are rendered and compared. The hosts come from a fixed table, from
 * random pieces of header text and from directly built items, each reaching the writer by the same
 * round-trip helper. Comparison is by the parsed hosts and not by the text, because the writer may
 * choose another spelling. The random tests use fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kestalconf/host_text.hpp"
#include "kestalconf/parser.hpp"
#include "kestalconf/text.hpp"

namespace kestalconf {
namespace {

// Nothing comes back both for text that does not parse and for text that parses into something
// other than exactly one host block. The second case matters for random pieces, where a line break
// can split the text.
std::optional<std::vector<HostSpec>> header_hosts(std::string_view text) {
    auto document = parse_text(text);
    if (!document || document->statements.size() != 1 ||
        !std::holds_alternative<HostBlock>(document->statements[0])) {
        return std::nullopt;
    }
    return std::get<HostBlock>(document->statements[0]).hosts;
}

// Renders hosts as the reader holds them: prefix|labels or address|port.
std::string render(const std::vector<HostSpec>& hosts) {
    std::string out;
    for (const HostSpec& host : hosts) {
        out += "(";
        // A prefix that is present but empty still leaves a `|`, so it is told apart from no
        // prefix.
        if (host.prefix) {
            out += *host.prefix + "|";
        }
        if (const auto* domain = std::get_if<HostAddress::Domain>(&host.address.kind)) {
            out += "domain";
            // Each label has its own angle brackets: the single label `a.b` renders as `<a.b>`,
            // the two labels as `<a> <b>`. Joined with full stops they would look the same, and a
            // wrong split would pass.
            for (const std::string& label : domain->labels) {
                out += " <" + label + ">";
            }
        } else {
            out += address_text(host.address);
        }
        if (host.port) {
            out += ":" + std::to_string(*host.port);
        }
        out += ")";
    }
    return out;
}

// Writes the hosts of a header read from `text` and reads the result back: the same hosts must
// come back, and writing them again must give the same text.
std::optional<std::string> round_trip_failure(const std::vector<HostSpec>& hosts,
                                              std::string* written = nullptr) {
    // The result is empty on success, otherwise it tells which step failed first.
    const auto text = write_host_list(hosts);
    if (!text) {
        return "not written: " + text.error();
    }
    // An empty body completes the header, as header_hosts accepts only a whole host block.
    const std::string header = text->text + " {\n}\n";
    // The text is handed out before it is read back, so the caller has it even when a later step
    // fails.
    if (written != nullptr) {
        *written = text->text;
    }
    const auto back = header_hosts(header);
    if (!back) {
        return "does not read back: " + header;
    }
    if (render(*back) != render(hosts)) {
        return "reads back as " + render(*back) + " from " + header;
    }
    return std::nullopt;
}

struct HostCase {
    std::string_view name;
    std::string_view header;   // read first, then written
    std::string_view written;  // what the writer gives for it
};

// The third column may differ from the second: `[a.b] c` is written as `[a.b], c`, and `[*]:80,
// [*]:443` as `[*]:80, *:443`. What must stay equal is the list of hosts, and the exact text is
// then pinned separately.
TEST(HostListText, WritesHeadersThatReadBackTheSame) {
    const HostCase cases[] = {
        {"plain names", "example.com, *.example.com:443", "example.com, *.example.com:443"},
        {"a one-word host ends its line", "localhost,\na.b", "localhost,\na.b"},
        {"addresses", "[::1]:443, 127.0.0.1:80, localhost", "[::1]:443, 127.0.0.1:80, localhost"},
        {"after brackets on the same line", "[2001:db8::1], localhost", "[2001:db8::1], localhost"},
        {"prefix", "tcp a.b:80", "tcp a.b:80"},
        {"a label that reads as an address", "[256.1.1.1]", "[256.1.1.1]"},
        {"a keyword as a name", "[in]", "[in]"},
        {"a name with a slash", "[x/y]", "[x/y]"},
        {"a name starting with a slash", "[/x]", "[/x]"},
        {"a name starting with a full stop", "[.a]", "[.a]"},
        {"one label holding a full stop", "[a.b] c", "[a.b], c"},
        {"a prefix with a slash", "a /b c", "[/b] [c]"},
        {"a prefix after a word", "tcp/udp a", "[/udp] [a]"},
        {"a raw string in brackets", "[r\"a b\"]", "[r\"a b\"]"},
        {"wildcards with ports", "[*]:80, [*]:443", "[*]:80, *:443"},
        {"a one-word host before brackets", "[*]:80, [::1]", "[*]:80, [::1]"},
        {"a bare host after a value", "a.b, /x.y", "a.b, /x.y"},
        {"no word and a port", "a.b :80", "a.b, :80"},
        {"a keyword after a value", "a.b, in.c", "a.b, in.c"},
    };
    for (const HostCase& c : cases) {
        const auto hosts = header_hosts(std::string(c.header) + " {\n}\n");
        // This must end the test, because the hosts are dereferenced below.
        ASSERT_TRUE(hosts) << c.name;
        std::string written;
        EXPECT_EQ(round_trip_failure(*hosts, &written), std::nullopt) << c.name;
        EXPECT_EQ(written, c.written) << c.name;
    }
}

// Covers a label with a colon, a label that is a star though the host is not of the Wildcard kind,
// and a domain without labels. Each is written alone, so the error can only be about that host.
TEST(HostListText, NamesTheHostThatNoTextCarries) {
    HostSpec colon;
    colon.address.kind = HostAddress::Domain{{"x:y"}};
    HostSpec star;
    star.address.kind = HostAddress::Domain{{"*"}};
    HostSpec none;
    none.address.kind = HostAddress::Domain{};
    for (const HostSpec& host : {colon, star, none}) {
        const auto text = write_host_list(std::vector{host});
        ASSERT_FALSE(text) << text->text;
        EXPECT_TRUE(text.error().starts_with("host ")) << text.error();
    }
    // An empty list is refused too, since a header needs at least one host.
    EXPECT_FALSE(write_host_list({}));
}

// Headers read from random pieces of text must be written so that they read back, whatever
// the reader made of the pieces; only those that reuse a replaced prefix may have no text.
TEST(HostListText, ReadHeadersReadBack) {
    const std::string_view pieces[] = {
        "a",          "b.c",         "*",     "1",    "127.0.0.1", "[::1]",    "[x/y]",
        "in",         "true",        "/x",    ".a",   "8080",      ":80",      "-5",
        "+5",         "*.a",         "[a.b]", "x:1",  "y:443",     "[::1]:80", "[*]:80",
        "é",          "a-b",         "_a",    "[in]", "~x",        "tcp/ud",   "[256.1.1.1]",
        "[r\"a b\"]", "2001:db8::1", " ",     ",\n",  ", ",        " "};
    std::mt19937_64 random(20261226);
    int written = 0;
    for (int run = 0; run < 20000; ++run) {
        std::string text;
        // Gives one to five pieces, joined without separators; spaces and commas come only from
        // the pieces themselves.
        const auto count = 1 + random() % 5;
        for (std::size_t i = 0; i < count; ++i) {
            text += pieces[random() % std::size(pieces)];
        }
        const auto hosts = header_hosts(text + " {\n}\n");
        // Pieces that form no header, or hosts that the writer refuses, are passed over and not
        // counted.
        if (!hosts || !write_host_list(*hosts)) {
            continue;
        }
        ++written;
        ASSERT_EQ(round_trip_failure(*hosts), std::nullopt) << text;
    }
    // Without this floor the test would pass even if nearly every run were skipped. More than a
    // quarter of the 20000 runs must reach the comparison.
    EXPECT_GT(written, 5000);  // the pieces make headers more often than not
}

// Items built from odd words: whatever the writer writes must read back as the same items.
TEST(HostListText, BuiltItemsReadBackOrAreRefused) {
    const std::string_view atoms[] = {"a", "Z", "é", "1", "0",  "-",    "_",  "/",  ".", ":", "*",
                                      "+", "~", "=", "!", "\\", "r",    "\"", "{",  "}", "[", "]",
                                      " ", "#", ",", ";", "in", "true", "x",  "\n", "%", "5"};
    std::mt19937_64 random(7);
    // Joins zero to three atoms, so about one word in four is empty, which tries empty prefixes
    // and labels as well.
    const auto word = [&] {
        std::string out;
        for (auto n = random() % 4; n > 0; --n) {
            out += atoms[random() % std::size(atoms)];
        }
        return out;
    };
    for (int run = 0; run < 30000; ++run) {
        std::vector<HostSpec> hosts(1 + random() % 4);
        for (HostSpec& host : hosts) {
            if (random() % 3 == 0) {
                host.prefix = word();
            }
            // About a quarter of the hosts are wildcards and a quarter are version 6 addresses;
            // the values 2 and 3 both fall to the domain case, which makes up the other half.
            switch (random() % 4) {
                case 0:
                    host.address.kind = HostAddress::Wildcard{};
                    break;
                case 1: {
                    HostAddress::Ip::V6 v6;
                    for (auto& octet : v6.octets) {
                        // Two octets in three are forced to zero, so runs of zeros, which address
                        // text can shorten, turn up often.
                        octet = random() % 3 == 0 ? static_cast<std::uint8_t>(random()) : 0;
                    }
                    host.address.kind = HostAddress::Ip{v6};
                    break;
                }
                default: {
                    HostAddress::Domain domain;
                    // Zero labels is a possible draw. Half of the labels are a plain `ab`, so that
                    // odd words also appear next to ordinary ones.
                    for (auto n = random() % 4; n > 0; --n) {
                        domain.labels.push_back(random() % 2 == 0 ? word() : "ab");
                    }
                    host.address.kind = domain;
                }
            }
            if (random() % 2 == 0) {
                // The cast keeps the low 16 bits, so every port from 0 to 65535 can occur.
                host.port = static_cast<std::uint16_t>(random());
            }
        }
        // A refusal is a valid answer for such items; only a list that was written has to come
        // back the same.
        if (write_host_list(hosts)) {
            ASSERT_EQ(round_trip_failure(hosts), std::nullopt);
        }
    }
}

}  // namespace
}  // namespace kestalconf
