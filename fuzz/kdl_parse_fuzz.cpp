// Parses any input; a document that parses is printed canonically, parsed again and printed
// again, and the two prints must be equal.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kdl/kdl.hpp"
#include "kdl_printer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = kestal::parse_kdl_document(text);
    if (!first) {
        if (first.error().empty()) {
            std::abort();
        }
        return 0;
    }
    const std::string printed = kestal::test::print_kdl(*first);
    auto second = kestal::parse_kdl_document(printed);
    if (!second) {
        std::fprintf(stderr, "canonical form does not parse: %s\n%s", second.error().c_str(),
                     printed.c_str());
        std::abort();
    }
    if (kestal::test::print_kdl(*second) != printed) {
        std::fprintf(stderr, "canonical form changed:\n%s", printed.c_str());
        std::abort();
    }
    const std::vector<kestal::KdlNode> copy = *first;
    if (kestal::test::print_kdl(copy) != printed) {
        std::abort();
    }
    return 0;
}
