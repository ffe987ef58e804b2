#pragma once

// The block translator: each node of a block by the rule of its directive, then the block's
// sub-blocks and observability blocks.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kdl/kdl.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

using DirectiveResult = std::expected<void, std::string>;
using DirectiveRule = DirectiveResult (*)(const KdlNode&, BlockTranslation&, const SnippetMap&,
                                          ConversionContext&);

struct DirectiveRuleEntry {
    std::string_view name;
    DirectiveRule rule;
};

// `DirectiveRules` selects the rule of a directive by its whole name, compared exactly, among the
// rows of its tables; where two rows name the same directive, the first counts. The translator is
// handed the rules of a run (`rules::directive_rules`), and its tests hand it stand-ins.
class DirectiveRules {
  public:
    explicit DirectiveRules(std::span<const std::span<const DirectiveRuleEntry>> tables);

    // `find` gives the rule of `name`, or nullptr for a directive that no table names.
    [[nodiscard]] DirectiveRule find(std::string_view name) const;

  private:
    std::unordered_map<std::string_view, DirectiveRule> lookup_;
};

// `has_provider` tells whether the statements of an observability block name a `provider`; the
// block translator emits only such blocks.
[[nodiscard]] bool has_provider(std::span<const Statement> statements);

// `translate_block` translates the nodes of one block: each node by the rule of its name, then
// the sub-blocks, then the observability blocks. The error is the first rule's error, or the
// nesting error past `kestalconf::max_nesting_depth` levels, which also ends a snippet that uses
// itself in a block.
[[nodiscard]] std::expected<Block, std::string> translate_block(std::span<const KdlNode> nodes,
                                                                const DirectiveRules& rules,
                                                                const SnippetMap& snippets,
                                                                ConversionContext& context);

}  // namespace kestal::kdl2kestal
