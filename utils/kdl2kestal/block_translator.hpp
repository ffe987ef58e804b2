#pragma once

// The block translator: each node of a block by the rule of its directive, then the block's
// sub-blocks and observability blocks.

#include <expected>
#include <span>
#include <string>
#include <string_view>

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

// One table per family of directives, each in its own source file.
[[nodiscard]] std::span<const DirectiveRuleEntry> tls_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> gateway_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> logging_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> network_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> proxy_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> file_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> condition_rules();
[[nodiscard]] std::span<const DirectiveRuleEntry> header_rules();

// `translate_block` translates the nodes of one block: each node by the rule of its name, then
// the sub-blocks, then the observability blocks. The error is the first rule's error, or the
// nesting error past `kestalconf::max_nesting_depth` levels, which also ends a snippet that uses
// itself in a block.
[[nodiscard]] std::expected<Block, std::string> translate_block(std::span<const KdlNode> nodes,
                                                                const SnippetMap& snippets,
                                                                ConversionContext& context);

}  // namespace kestal::kdl2kestal
