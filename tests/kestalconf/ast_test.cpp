/*
 * Checks that syntax trees behave as values: a copy shares no nested block with its source, and a
 * Box can be tested, assigned, copied, moved and emptied like an optional. The trees are built by
 * hand, without parsing.
 */
#include <gtest/gtest.h>

#include <utility>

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

    // The change is made at the innermost comment of the copy. If any block on the way were
    // shared, the original would read `# changed` as well.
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
    // The copy goes to 4 while the source must stay at 3.
    copy->line = 4;
    EXPECT_EQ(box->line, 3U);
    Box<Block> moved = std::move(copy);
    EXPECT_EQ(moved.value().line, 4U);
    moved = std::nullopt;
    EXPECT_FALSE(moved.has_value());
    EXPECT_EQ(moved.emplace().line, 0U);
}

}  // namespace
}  // namespace kestalconf
