// Formats arbitrary text under the options picked by its first byte and requires the output to
// parse, to format to itself and to mean what the input meant.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "kestal/common/utf8.hpp"
#include "property.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    static const auto option_sets = kestal::fmt::test::all_option_sets();
    const auto& set = option_sets[data[0] % option_sets.size()];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!kestal::is_valid_utf8(text)) {
        return 0;
    }
    auto failure = kestal::fmt::test::streaming_difference(text);
    if (!failure) {
        failure = kestal::fmt::test::property_failure(text, set.options);
    }
    if (failure) {
        std::fprintf(stderr, "[%s] ", set.name.c_str());
        std::fwrite(failure->data(), 1, failure->size(), stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
    return 0;
}
