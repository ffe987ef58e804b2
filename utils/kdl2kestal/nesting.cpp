/*
 * Keeps the run's count of expanded snippet nodes and words the errors for passing the nesting and
 * expansion limits.
 */
#include "nesting.hpp"

namespace kestal::kdl2kestal {

std::string nesting_error() {
    std::string message = "blocks, includes and snippets nested deeper than ";
    message += std::to_string(kestalconf::max_nesting_depth);
    message += " levels (does an included file or a snippet contain itself?)";
    return message;
}

bool count_expansion(ConversionContext& context, std::span<const KdlNode> nodes, std::size_t uses) {
    // The sum is kept even past the bound, so later calls in the run fail too. Three nodes through
    // two uses add 6.
    context.expanded_nodes += count_nodes(nodes) * uses;
    return context.expanded_nodes <= max_expanded_nodes;
}

std::string expansion_error() {
    std::string message = "snippets expand to more than ";
    message += std::to_string(max_expanded_nodes);
    message += " nodes (do snippets use others many times over?)";
    return message;
}

}  // namespace kestal::kdl2kestal
