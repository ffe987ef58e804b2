#pragma once

// The document level: the top-level nodes of an old configuration.

#include <expected>
#include <span>
#include <string>

#include "block_translator.hpp"
#include "kdl/kdl.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"

namespace kestal::kdl2kestal {

// `convert_document` converts top-level nodes: includes, snippets, uses, `globals` and host
// blocks, whose directives it translates by `rules`. Snippets defined on the way are added to
// `snippets`. Match blocks whose names no text carries are renamed in the whole result
// (`rename_conditions`).
[[nodiscard]] std::expected<ConfigDocument, std::string> convert_document(
    std::span<const KdlNode> nodes, const DirectiveRules& rules, SnippetMap& snippets,
    ConversionContext& context);

}  // namespace kestal::kdl2kestal
