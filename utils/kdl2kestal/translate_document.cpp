// The top level of an old configuration: includes, snippets and the blocks.

#include "translate.hpp"

namespace kestal::kdl2kestal {

std::expected<ConfigDocument, std::string> convert_document(std::span<const KdlNode> /*nodes*/,
                                                            SnippetMap& /*snippets*/,
                                                            ConversionContext& /*context*/) {
    return ConfigDocument{};
}

HostSpec next_host_spec(std::string_view /*piece*/) {
    return HostSpec{};
}

}  // namespace kestal::kdl2kestal
