// Random trees, printed, are texts that no hand wrote: formatting them must keep their meaning
// and settle, under an option set drawn from the seed, as the fuzz target's first byte draws it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kestalconf/printer.hpp"
#include "property.hpp"
#include "support/tree_generator.hpp"

namespace {

TEST(PrintedTrees, FormatKeepingTheirMeaning) {
    constexpr std::uint64_t runs = 4000;
    const auto option_sets = kestal::fmt::test::all_option_sets();
    for (std::uint64_t seed = 0; seed < runs; ++seed) {
        kestalconf::test::SeededChoices choices(seed);
        const auto text = kestalconf::print_document(kestalconf::test::random_document(choices));
        if (!text) {
            continue;
        }
        const auto& set = option_sets[seed % option_sets.size()];
        const auto failure = kestal::fmt::test::property_failure(*text, set.options);
        ASSERT_EQ(failure, std::nullopt) << "seed " << seed << " [" << set.name << "]\n" << *text;
    }
}

}  // namespace
