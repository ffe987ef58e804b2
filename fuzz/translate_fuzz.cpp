// Converts any KDL document that parses and checks the tree and the output file's text: the tree
// holds nothing that the translator leaves out or refuses, and the text (where the printer writes
// it) passes the output oracle: its notes and statements read back, kestal-fmt keeps it in its own
// form and formats it to a text that formats to itself and still reads back as that tree. Include
// nodes are taken out first, so that no input makes the target read files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "document.hpp"
#include "kdl/kdl.hpp"
#include "kdl2kestal/output_oracle.hpp"
#include "kestalconf/host_text.hpp"
#include "kestalconf/printer.hpp"
#include "kestalconf/text.hpp"
#include "rules/rule_tables.hpp"
#include "run_state.hpp"
#include "utils/kdl2kestal/driver.hpp"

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

// `unwritable_piece` names a piece of the tree that the translator promises never to build: a
// directive value or a host header that no text carries, or a match block that no identifier
// names. What else the printer refuses (an operand that no text carries) it says so for.
std::optional<std::string> unwritable_piece(const std::vector<kestalconf::Statement>& statements) {
    for (const kestalconf::Statement& statement : statements) {
        const kestalconf::Box<kestalconf::Block>* block = nullptr;
        if (const auto* directive = std::get_if<kestalconf::Directive>(&statement)) {
            if (auto value = kestalconf::unwritable_value(directive->values)) {
                return "directive " + directive->name + ": " + *value;
            }
            block = &directive->block;
        } else if (const auto* host_block = std::get_if<kestalconf::HostBlock>(&statement)) {
            if (auto header = kestalconf::write_host_list(host_block->hosts); !header) {
                return header.error();
            }
            block = &host_block->block;
        } else if (const auto* global = std::get_if<kestalconf::GlobalBlock>(&statement)) {
            block = &global->block;
        } else if (const auto* match = std::get_if<kestalconf::MatchBlock>(&statement)) {
            if (!kestalconf::is_identifier(match->name)) {
                return "match block " + match->name;
            }
        }
        if (block != nullptr && block->has_value()) {
            if (auto inner = unwritable_piece((*block)->statements)) {
                return inner;
            }
        }
    }
    return std::nullopt;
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
    auto document = kestal::kdl2kestal::convert_document(
        *nodes, kestal::kdl2kestal::rules::directive_rules(), snippets, context);
    if (!document) {
        return 0;
    }
    auto failure = unwritable_piece(document->statements);
    if (failure) {
        failure->insert(0, "the conversion built what no text carries: ");
    } else if (const auto output = kestal::kdl2kestal::render_output(*document, context)) {
        failure = kestal::test::output_failure(document->statements, *output);
    }
    if (failure) {
        std::fwrite(failure->data(), 1, failure->size(), stderr);
        std::fputc('\n', stderr);
        std::abort();
    }
    return 0;
}
