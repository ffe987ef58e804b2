#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

#include "kestalconf/ast.hpp"
#include "kestalconf/parser.hpp"

namespace kestalconf {
namespace {

// Built trees are plain data: copying one must copy nested blocks deeply.
TEST(Ast, CopiesNestedBlocksDeeply) {
    Block inner;
    inner.statements.emplace_back(Comment{"# inner", 0, 0});
    Directive outer{.name = "route", .values = {}, .block = std::move(inner)};
    ConfigDocument document;
    document.statements.emplace_back(
        HostBlock{.hosts = {HostSpec{.address = {HostAddress::Wildcard{}}, .port = 80}},
                  .block = Block{.statements = {outer}}});

    ConfigDocument copy = document;
    auto& host = std::get<HostBlock>(copy.statements[0]);
    auto& directive = std::get<Directive>(host.block->statements[0]);
    std::get<Comment>(directive.block->statements[0]).text = "# changed";

    const auto& original = std::get<HostBlock>(document.statements[0]);
    const auto& kept = std::get<Directive>(original.block->statements[0]);
    EXPECT_EQ(std::get<Comment>(kept.block->statements[0]).text, "# inner");
    EXPECT_FALSE(Directive{}.block.has_value());
}

TEST(Ast, BoxReadsLikeAnOptional) {
    Box<Block> box;
    EXPECT_FALSE(box);
    box = Block{.line = 3};
    ASSERT_TRUE(box.has_value());
    Box<Block> copy = box;
    copy->line = 4;
    EXPECT_EQ(box->line, 3U);
    Box<Block> moved = std::move(copy);
    EXPECT_EQ(moved.value().line, 4U);
    moved = std::nullopt;
    EXPECT_FALSE(moved.has_value());
    EXPECT_EQ(moved.emplace().line, 0U);
}

// Built trees may fill the maps in any order; lookups and iteration must still see keys sorted.
TEST(Ast, IndexMapKeepsKeysSortedWhateverTheInsertOrder) {
    BlankLinesBefore blanks;
    blanks[5] = 1;
    blanks[2] = 3;
    blanks[9] = 2;
    blanks[2] = 4;  // replaces, adds no entry
    EXPECT_TRUE(blanks.try_emplace(7, 6).second);
    EXPECT_FALSE(blanks.emplace(5, 8).second);
    std::vector<std::pair<std::size_t, std::size_t>> seen(blanks.begin(), blanks.end());
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {
        {2, 4}, {5, 1}, {7, 6}, {9, 2}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(blanks.at(7), 6U);
    EXPECT_TRUE(blanks.contains(9));
    EXPECT_EQ(blanks.count(3), 0U);
    EXPECT_EQ(blanks.find(4), blanks.end());
    EXPECT_THROW((void)blanks.at(4), std::out_of_range);
    EXPECT_EQ(blanks.erase(5), 1U);
    EXPECT_EQ(blanks.size(), 3U);

    const TrailingComments comments = {{3, "# b"}, {1, "# a"}};
    ASSERT_EQ(comments.size(), 2U);
    EXPECT_EQ(comments.begin()->second, "# a");
    EXPECT_EQ(comments.find(3)->second, "# b");
}

}  // namespace
}  // namespace kestalconf
