#pragma once

// Shapes that many directive rules share: a rule reads the node in one of a few ways and appends
// one statement under a fixed name to a fixed destination. The name and the destination are
// template arguments, so that each instance is a plain `DirectiveRule` for a rule table.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "translate.hpp"

namespace kestal::kdl2kestal::rules {

// `Name` carries a directive name or message as a template argument.
template <std::size_t N>
struct Name {
    char text[N]{};
    // Implicit, so that a string literal can stand as the template argument.
    constexpr Name(const char (&literal)[N]) { std::copy_n(literal, N, text); }
    [[nodiscard]] constexpr std::string_view view() const { return {text, N - 1}; }
    [[nodiscard]] std::string str() const { return std::string(view()); }
};

// A destination gives the statement list to append to. Sub-blocks are looked up only when a
// rule appends, so a block whose directives are all skipped gets no empty sub-block.
using Destination = std::vector<Statement>& (*)(BlockTranslation&);

inline std::vector<Statement>& main_list(BlockTranslation& translation) {
    return translation.statements;
}

template <Name SubBlock>
std::vector<Statement>& sub_block(BlockTranslation& translation) {
    return get_named_block(translation, SubBlock.view()).statements;
}

inline std::vector<Statement>& access_log(BlockTranslation& translation) {
    return translation.access_log_block.statements;
}

inline std::vector<Statement>& error_log(BlockTranslation& translation) {
    return translation.error_log_block.statements;
}

inline std::vector<Statement>& otlp(BlockTranslation& translation) {
    return translation.otlp_block.statements;
}

// The first entry's text, as one `String`; skipped otherwise.
template <Name Out, Destination To>
DirectiveResult first_string(const KdlNode& node, BlockTranslation& translation,
                             const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    if (const auto text = entry_string(node)) {
        To(translation).emplace_back(make_directive(Out.str(), {string_value(*text)}));
    }
    return {};
}

// The first entry's text; without one the whole translation ends with `Error`.
template <Name Out, Destination To, Name Error>
DirectiveResult required_string(const KdlNode& node, BlockTranslation& translation,
                                const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    const auto text = entry_string(node);
    if (!text) {
        return std::unexpected(Error.str());
    }
    To(translation).emplace_back(make_directive(Out.str(), {string_value(*text)}));
    return {};
}

// The first entry's integer, as one `Integer`; skipped otherwise.
template <Name Out, Destination To>
DirectiveResult first_integer(const KdlNode& node, BlockTranslation& translation,
                              const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    if (const auto number = entry_integer(node)) {
        To(translation)
            .emplace_back(make_directive(Out.str(), {integer_value(low_64_bits(*number))}));
    }
    return {};
}

// The first entry's integer; without one the whole translation ends with `Error`.
template <Name Out, Destination To, Name Error>
DirectiveResult required_integer(const KdlNode& node, BlockTranslation& translation,
                                 const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    const auto number = entry_integer(node);
    if (!number) {
        return std::unexpected(Error.str());
    }
    To(translation).emplace_back(make_directive(Out.str(), {integer_value(low_64_bits(*number))}));
    return {};
}

// The first entry as a string or a flag; a node without entries is skipped.
template <Name Out, Destination To>
DirectiveResult string_or_flag_rule(const KdlNode& node, BlockTranslation& translation,
                                    const SnippetMap& /*snippets*/,
                                    ConversionContext& /*context*/) {
    if (auto value = string_or_flag(node)) {
        To(translation).emplace_back(make_directive(Out.str(), {std::move(*value)}));
    }
    return {};
}

// The flag defaulting to false, as one `Boolean`; never skipped.
template <Name Out, Destination To>
DirectiveResult flag_or_false(const KdlNode& node, BlockTranslation& translation,
                              const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    To(translation)
        .emplace_back(make_directive(Out.str(), {boolean_value(node_flag_or_false(node))}));
    return {};
}

// The first two entries' texts, as two `String` values; skipped unless both are strings.
template <Name Out, Destination To>
DirectiveResult string_pair(const KdlNode& node, BlockTranslation& translation,
                            const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    const auto first = entry_string(node, 0);
    const auto second = entry_string(node, 1);
    if (first && second) {
        To(translation)
            .emplace_back(make_directive(Out.str(), {string_value(*first), string_value(*second)}));
    }
    return {};
}

// One statement per string entry, each with that text as its one value.
template <Name Out, Destination To>
DirectiveResult each_string_entry(const KdlNode& node, BlockTranslation& translation,
                                  const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    for (Value& value : collect_string_entry_values(node.entries)) {
        To(translation).emplace_back(make_directive(Out.str(), {std::move(value)}));
    }
    return {};
}

}  // namespace kestal::kdl2kestal::rules
