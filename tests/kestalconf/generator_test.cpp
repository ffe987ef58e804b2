// Random trees built directly are printed and read back: printing either fails with an error
// or gives a text that reads back as the same tree.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>

#include "kestalconf/printer.hpp"
#include "support/tree_compare.hpp"
#include "support/tree_generator.hpp"

namespace kestalconf::test {
namespace {

// Errors are inner texts: lower-case phrases.
bool is_phrase(const std::string& error) {
    return !error.empty() && std::isupper(static_cast<unsigned char>(error.front())) == 0;
}

TEST(PrintedTrees, ReadBackAsTheSameTreeOrFailWithAnError) {
    constexpr std::uint64_t runs = 4000;
    std::uint64_t written = 0;
    for (std::uint64_t seed = 0; seed < runs; ++seed) {
        SeededChoices choices(seed);
        const std::vector<Statement> document = random_document(choices);
        const auto text = print_document(document);
        if (!text) {
            EXPECT_TRUE(is_phrase(text.error())) << "seed " << seed << ": " << text.error();
            continue;
        }
        ++written;
        ASSERT_EQ(reads_back(*text, document), std::nullopt) << "seed " << seed;
    }
    // The generator leans to writable trees; too few of them and the test says little.
    EXPECT_GE(written * 100, runs * 60) << written << " of " << runs << " written";
}

// What `unwritable_value` says decides whether a directive of those values prints.
TEST(PrintedTrees, UnwritableValueTellsWhetherADirectivePrints) {
    constexpr std::uint64_t runs = 4000;
    std::uint64_t written = 0;
    for (std::uint64_t seed = 0; seed < runs; ++seed) {
        SeededChoices choices(seed);
        const std::vector<Statement> document = {GlobalBlock{
            Block{.statements = {Directive{.name = "d", .values = random_values(choices)}}}}};
        const auto& values =
            std::get<Directive>(std::get<GlobalBlock>(document[0]).block->statements[0]).values;
        const auto unwritable = unwritable_value(values);
        const auto text = print_document(document);
        ASSERT_EQ(text.has_value(), !unwritable) << "seed " << seed;
        if (unwritable) {
            EXPECT_NE(text.error().find(*unwritable), std::string::npos)
                << text.error() << " does not name " << *unwritable;
            continue;
        }
        ++written;
        ASSERT_EQ(reads_back(*text, document), std::nullopt) << "seed " << seed;
    }
    EXPECT_GE(written * 100, runs * 60) << written << " of " << runs << " written";
}

}  // namespace
}  // namespace kestalconf::test
