#pragma once

// The block translator: each node of a block by the rule of its directive, then the block's
// sub-blocks and observability blocks.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kdl/kdl.hpp"
#include "node_reading.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

// What a rule made of its node: translated it (or left it out, reported already), skipped it
// because its entries do not fit, which the block translator warns of with the `Unfit` reason,
// or an error that ends the whole translation.
using DirectiveResult = std::expected<std::optional<Unfit>, std::string>;
using DirectiveRule = DirectiveResult (*)(const KdlNode&, BlockTranslation&, const SnippetMap&,
                                          ConversionContext&);

struct DirectiveRuleEntry {
    std::string_view name;
    DirectiveRule rule;
};

// `skipped` is the result of a rule that skips its node as `why` says; a directive left out for a
// number that no text carries has been reported already.
[[nodiscard]] DirectiveResult skipped(Unfit why);
[[nodiscard]] DirectiveResult skipped(NoValue why);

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
// the sub-blocks, then the observability blocks. A node that no rule names, and one that its rule
// skips, add a warning that names the directive and says why. The error is the first rule's error,
// or the nesting error past `kestalconf::max_nesting_depth` levels, which also ends a snippet that
// uses itself in a block.
[[nodiscard]] std::expected<Block, std::string> translate_block(std::span<const KdlNode> nodes,
                                                                const DirectiveRules& rules,
                                                                const SnippetMap& snippets,
                                                                ConversionContext& context);

}  // namespace kestal::kdl2kestal
