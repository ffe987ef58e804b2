// The block translator: dispatch of each node to the rule of its directive, and the order in
// which a block's statements, sub-blocks and observability blocks are emitted.

#include "translate.hpp"

namespace kestal::kdl2kestal {

std::expected<Block, std::string> translate_block(std::span<const KdlNode> /*nodes*/,
                                                  const SnippetMap& /*snippets*/,
                                                  ConversionContext& /*context*/) {
    return Block{};
}

}  // namespace kestal::kdl2kestal
