// Builds a tree from the input bytes, prints it, and requires the text to read back as that
// tree; kestal-fmt must then format it to a text that reads back the same and formats to itself.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver.hpp"
#include "kestalconf/printer.hpp"
#include "support/tree_compare.hpp"
#include "support/tree_generator.hpp"

namespace {

[[noreturn]] void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "%.*s\n%.*s\n", static_cast<int>(what.size()), what.data(),
                 static_cast<int>(detail.size()), detail.data());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kestalconf::test::ByteChoices choices({data, size});
    const auto document = kestalconf::test::random_document(choices);
    const auto text = kestalconf::print_document(document);
    if (!text) {
        return 0;
    }
    if (auto failure = kestalconf::test::reads_back(*text, document)) {
        fail("the printed text reads back as another tree", *failure);
    }
    const kestal::fmt::FormatOptions options;
    const auto formatted = kestal::fmt::format_source(*text, options);
    if (!formatted) {
        fail("kestal-fmt refuses the printed text: " + formatted.error(), *text);
    }
    if (auto failure = kestalconf::test::reads_back(*formatted, document)) {
        fail("the formatted text reads back as another tree",
             *failure + "\n--- printed:\n" + *text);
    }
    const auto again = kestal::fmt::format_source(*formatted, options);
    if (!again || *again != *formatted) {
        fail("formatting the formatted text changes it",
             *formatted + "\n--- formatted again:\n" + (again ? *again : again.error()));
    }
    return 0;
}
