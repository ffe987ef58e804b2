#pragma once

// Rules that read one kind of value from a node and write one statement. Most old directives
// are of this kind, so a row of a rule table names the rule, the new name and, for statements
// that collect in a sub-block, that sub-block: `string_rule<"algorithm", "proxy">`.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "rules/rules_common_1.hpp"

namespace kestal::kdl2kestal::value_rules {

inline void add_to_main(BlockTranslation& translation, Statement statement) {
    translation.statements.emplace_back(std::move(statement));
}

// `add_statement` appends to the sub-block `sub_block`, or to the main list when it is empty.
inline void add_statement(BlockTranslation& translation, std::string_view sub_block,
                          Directive directive) {
    if (sub_block.empty()) {
        add_to_main(translation, std::move(directive));
    } else {
        get_named_block(translation, sub_block).statements.emplace_back(std::move(directive));
    }
}

// A string first entry as a `String`; skipped otherwise.
template <rules::Name Name, rules::Name SubBlock = "">
DirectiveResult string_rule(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                            ConversionContext&) {
    if (const auto text = entry_string(node)) {
        add_statement(translation, SubBlock.view(),
                      make_directive(std::string(Name.view()), {string_value(*text)}));
    }
    return {};
}

// An integer first entry as an `Integer`; skipped otherwise.
template <rules::Name Name, rules::Name SubBlock = "">
DirectiveResult integer_rule(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                             ConversionContext& context) {
    if (auto number = entry_integer_read(node, 0, context)) {
        add_statement(translation, SubBlock.view(),
                      make_directive(std::string(Name.view()), {std::move(*number)}));
    }
    return {};
}

// The node's flag as a `Boolean`.
template <rules::Name Name, rules::Name SubBlock = "">
DirectiveResult flag_rule(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                          ConversionContext&) {
    add_statement(translation, SubBlock.view(),
                  make_directive(std::string(Name.view()), {boolean_value(node_flag(node))}));
    return {};
}

// The node's flag negated: old switches that turned a behaviour off, new ones that turn it on.
template <rules::Name Name>
DirectiveResult negated_flag_rule(const KdlNode& node, BlockTranslation& translation,
                                  const SnippetMap&, ConversionContext&) {
    add_to_main(translation,
                make_directive(std::string(Name.view()), {boolean_value(!node_flag(node))}));
    return {};
}

// Every string entry as a `String`, none at all included.
template <rules::Name Name, rules::Name SubBlock = "">
DirectiveResult string_entries_rule(const KdlNode& node, BlockTranslation& translation,
                                    const SnippetMap&, ConversionContext&) {
    add_statement(
        translation, SubBlock.view(),
        make_directive(std::string(Name.view()), collect_string_entry_values(node.entries)));
    return {};
}

}  // namespace kestal::kdl2kestal::value_rules
