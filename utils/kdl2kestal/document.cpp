// The top level of an old configuration: includes, snippets and the blocks.

#include "document.hpp"

#include <string_view>
#include <utility>
#include <vector>

#include "block_translator.hpp"
#include "hosts.hpp"
#include "kestal/common/file_pattern.hpp"
#include "nesting.hpp"
#include "node_reading.hpp"
#include "support_routines.hpp"
#include "writable.hpp"

namespace kestal::kdl2kestal {
namespace {

using kestalconf::GlobalBlock;
using kestalconf::HostBlock;

// The pieces of a host block's name, split at every comma.
std::vector<std::string_view> host_pieces(std::string_view name) {
    // The pieces are views into `name` and aren't trimmed: "a.com, b.com" gives "a.com" and "
    // b.com", and the second is later refused for its white space. Two commas in a row give an
    // empty piece, and an empty name gives one empty piece.
    std::vector<std::string_view> pieces;
    while (true) {
        const auto comma = name.find(',');
        // Without a comma left, `comma` is npos and `substr` takes the whole rest, so the last
        // piece is stored before the return.
        pieces.push_back(name.substr(0, comma));
        if (comma == std::string_view::npos) {
            return pieces;
        }
        name.remove_prefix(comma + 1);
    }
}

// The hosts come out in the order of the pieces, one for each, so an index means the same in both
// lists; the grouping below depends on that. The first refused piece fails the whole list.
std::expected<std::vector<HostSpec>, std::string> host_specs(
    std::span<const std::string_view> pieces) {
    std::vector<HostSpec> hosts;
    for (const std::string_view piece : pieces) {
        auto host = next_host_spec(piece);
        if (!host) {
            return std::unexpected(std::move(host.error()));
        }
        hosts.push_back(std::move(*host));
    }
    return hosts;
}

// The groups hold indices into `pieces`, so the note quotes each host as the old file wrote it.
// For pieces a, b, c and groups {0, 2} and {1}, the list reads " 'a', 'c'; 'b'.".
void note_host_groups(std::string_view name, std::span<const std::string_view> pieces,
                      const std::vector<std::vector<std::size_t>>& groups,
                      ConversionContext& context) {
    std::string note = "The block of '";
    note.append(name).append(
        "' is written once for each group of hosts that can share a header "
        "in Kestal 3:");
    for (std::size_t g = 0; g < groups.size(); ++g) {
        note += g == 0 ? " " : "; ";
        for (std::size_t i = 0; i < groups[g].size(); ++i) {
            note.append(i == 0 ? "'" : ", '").append(pieces[groups[g][i]]).append("'");
        }
    }
    note += '.';
    add_todo(context, note);
}

// A host block whose hosts cannot all share one header is written once for each group that can,
// each with the whole body.
void append_host_blocks(std::string_view name, std::span<const std::string_view> pieces,
                        std::vector<HostSpec> hosts, Block block, ConversionContext& context,
                        ConfigDocument& document) {
    // A single group means one block, though its indices may still be in another order than the
    // old name had.
    const std::vector<std::vector<std::size_t>> groups = arrange_hosts(hosts);
    if (groups.size() > 1) {
        note_host_groups(name, pieces, groups, context);
    }
    for (std::size_t g = 0; g < groups.size(); ++g) {
        HostBlock host_block;
        for (const std::size_t i : groups[g]) {
            host_block.hosts.push_back(hosts[i]);
        }
        // All groups but the last get a copy and the last takes the original. With three groups
        // that is two copies and one move; moving any earlier would leave later groups with an
        // emptied body.
        host_block.block = g + 1 < groups.size() ? block : std::move(block);
        document.statements.emplace_back(std::move(host_block));
    }
}

// Declared ahead because the recursion is mutual: includes and uses convert their own nodes
// through this function, which in turn calls them.
std::expected<ConfigDocument, std::string> convert_nodes(std::span<const KdlNode> nodes,
                                                         const DirectiveRules& rules,
                                                         SnippetMap& snippets,
                                                         ConversionContext& context);

void append_statements(ConfigDocument& document, ConfigDocument&& part) {
    std::ranges::move(part.statements, std::back_inserter(document.statements));
}

// A pattern that matches nothing is most often one taken against another directory than its
// author meant, and whatever it was to include would be missing in silence.
void warn_no_match(std::string_view pattern, ConversionContext& context) {
    std::string warning = "Include pattern " + message_quoted(pattern) + " matched no file, ";
    if (const auto base = pattern_base(pattern)) {
        warning += "resolved against the directory " + message_quoted(*base) + ".";
    } else {
        warning += "resolved against the working directory, which cannot be named: " +
                   base.error().text() + ".";
    }
    add_warning(context, warning);
}

std::expected<void, std::string> convert_include(const KdlNode& node, const DirectiveRules& rules,
                                                 SnippetMap& snippets, ConversionContext& context,
                                                 ConfigDocument& document) {
    const auto pattern = entry_string(node);
    if (!pattern) {
        return std::unexpected("include node must have a value");
    }
    auto items = expand_file_pattern(*pattern);
    if (!items) {
        return std::unexpected("can't parse glob pattern: " + items.error());
    }
    if (items->empty()) {
        warn_no_match(*pattern, context);
    }
    for (const FilePatternItem& item : *items) {
        if (!item) {
            return std::unexpected("can't read file: " + item.error());
        }
        auto nodes = read_kdl_file(*item);
        if (!nodes) {
            return std::unexpected("can't parse kdl file: " + nodes.error());
        }
        auto included = convert_nodes(*nodes, rules, snippets, context);
        if (!included) {
            return std::unexpected(std::move(included.error()));
        }
        append_statements(document, std::move(*included));
    }
    return {};
}

std::expected<void, std::string> convert_use(const KdlNode& node, const DirectiveRules& rules,
                                             SnippetMap& snippets, ConversionContext& context,
                                             ConfigDocument& document) {
    const auto snippet = used_snippet(node, snippets);
    if (!snippet) {
        return std::unexpected(snippet.error());
    }
    const SnippetUse use(context, **snippet);
    if (!use.within_bound()) {
        return std::unexpected(expansion_error());
    }
    // A copy: the snippet may define snippets of its own, which can replace this one.
    const std::vector<KdlNode> nodes = **snippet;
    auto used = convert_nodes(nodes, rules, snippets, context);
    if (!used) {
        return std::unexpected(std::move(used.error()));
    }
    append_statements(document, std::move(*used));
    return {};
}

std::expected<void, std::string> convert_block_node(const KdlNode& node,
                                                    const DirectiveRules& rules,
                                                    const SnippetMap& snippets,
                                                    ConversionContext& context,
                                                    ConfigDocument& document) {
    if (!node.children) {
        return std::unexpected("block node must have children");
    }
    // The rules get the snippets as const: directives inside a block can look up those defined so
    // far but can't add any.
    auto block = translate_block(*node.children, rules, snippets, context);
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    // Done before the host groups are formed, so one pass covers every copy of the body and its
    // notes aren't repeated for each group.
    leave_out_unwritable(*block, context);
    if (node.name == "globals") {
        document.statements.emplace_back(GlobalBlock{std::move(*block)});
        return {};
    }
    // Any name that reaches this point is taken as a list of hosts, so a misspelt top-level
    // keyword is read as a host name too.
    const std::vector<std::string_view> pieces = host_pieces(node.name);
    auto hosts = host_specs(pieces);
    if (!hosts) {
        return std::unexpected(std::move(hosts.error()));
    }
    append_host_blocks(node.name, pieces, std::move(*hosts), std::move(*block), context, document);
    return {};
}

std::expected<ConfigDocument, std::string> convert_nodes(std::span<const KdlNode> nodes,
                                                         const DirectiveRules& rules,
                                                         SnippetMap& snippets,
                                                         ConversionContext& context) {
    // Held until the function returns, so the levels of nested includes, uses and blocks add up.
    const NestingLevel level(context);
    if (!level.entered()) {
        return std::unexpected(nesting_error());
    }
    ConfigDocument document;
    for (const KdlNode& node : nodes) {
        // Starts out as success, which is how the snippet branch, which never sets it, passes the
        // check after the chain.
        std::expected<void, std::string> done;
        if (node.name == "include") {
            done = convert_include(node, rules, snippets, context, document);
        } else if (node.name == "snippet") {
            const auto name = entry_string(node);
            if (!name) {
                return std::unexpected("snippet node must have a value");
            }
            // A later definition replaces an earlier one of the same name for the nodes after it;
            // uses already converted keep the old content. A snippet node without children is
            // passed over, and any earlier definition stays.
            if (node.children) {
                snippets.insert_or_assign(std::string(*name), *node.children);
            }
        } else if (node.name == "use") {
            done = convert_use(node, rules, snippets, context, document);
        } else {
            done = convert_block_node(node, rules, snippets, context, document);
        }
        if (!done) {
            return std::unexpected(std::move(done.error()));
        }
    }
    return document;
}

}  // namespace

// Conditions are renamed here and not in `convert_nodes`, which also runs for each included file
// and used snippet: the renaming has to see the whole result at once, after all parts are joined.
// On failure the error is passed on and nothing is renamed, but snippets and notes gathered up to
// then stay in the caller's objects.
std::expected<ConfigDocument, std::string> convert_document(std::span<const KdlNode> nodes,
                                                            const DirectiveRules& rules,
                                                            SnippetMap& snippets,
                                                            ConversionContext& context) {
    auto document = convert_nodes(nodes, rules, snippets, context);
    if (document) {
        rename_conditions(*document, context);
    }
    return document;
}

}  // namespace kestal::kdl2kestal
