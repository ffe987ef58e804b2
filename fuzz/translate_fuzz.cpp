// Converts any KDL document that parses and renders the output file's text; the sanitizers are
// the oracle. Include nodes are taken out first, so that no input makes the target read files.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "driver.hpp"
#include "kdl.hpp"
#include "translate.hpp"

namespace {

void drop_includes(std::vector<kestal::KdlNode>& nodes) {
    std::vector<std::vector<kestal::KdlNode>*> pending{&nodes};
    while (!pending.empty()) {
        std::vector<kestal::KdlNode>* list = pending.back();
        pending.pop_back();
        std::erase_if(*list, [](const kestal::KdlNode& node) { return node.name == "include"; });
        for (kestal::KdlNode& node : *list) {
            if (node.children) {
                pending.push_back(&*node.children);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto nodes = kestal::parse_kdl_document(text);
    if (!nodes) {
        return 0;
    }
    drop_includes(*nodes);
    kestal::kdl2kestal::ConversionContext context;
    kestal::kdl2kestal::SnippetMap snippets;
    auto document = kestal::kdl2kestal::convert_document(*nodes, snippets, context);
    if (document) {
        (void)kestal::kdl2kestal::render_output(*document, context);
    }
    return 0;
}
