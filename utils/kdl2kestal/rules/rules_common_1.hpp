#pragma once

// Shapes that many directive rules share: a rule reads the node in one of a few ways and appends
// one statement under a fixed name to a fixed destination. The name and the destination are
// template arguments, so that each instance is a plain `DirectiveRule` for a rule table.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "block_translator.hpp"
#include "node_reading.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"
#include "support_routines.hpp"
#include "value_conversions.hpp"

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

// Readers give the one value that a node's entries make, or nothing when they do not fit. A
// reader of numbers also takes the context: it may leave the directive out (`NoValue`).
using Reader = std::optional<Value> (*)(const KdlNode&);
using NumberReader = ValueRead (*)(const KdlNode&, ConversionContext&);

inline ValueRead read_with(Reader read, const KdlNode& node, ConversionContext& /*context*/) {
    return present(read(node));
}

inline ValueRead read_with(NumberReader read, const KdlNode& node, ConversionContext& context) {
    return read(node, context);
}

inline std::optional<Value> first_string_value(const KdlNode& node) {
    const auto text = entry_string(node);
    return text ? std::optional(string_value(*text)) : std::nullopt;
}

inline ValueRead first_integer_value(const KdlNode& node, ConversionContext& context) {
    return entry_integer_read(node, 0, context);
}

inline std::optional<Value> flag_or_false_value(const KdlNode& node) {
    return boolean_value(node_flag_or_false(node));
}

// One statement with the value that `Read` gives; skipped when it gives none.
template <Name Out, Destination To, auto Read>
DirectiveResult single_value(const KdlNode& node, BlockTranslation& translation,
                             const SnippetMap& /*snippets*/, ConversionContext& context) {
    if (auto value = read_with(Read, node, context)) {
        To(translation).emplace_back(make_directive(Out.str(), {std::move(*value)}));
    }
    return {};
}

// As `single_value`, but a node whose entries do not fit ends the whole translation with `Error`.
template <Name Out, Destination To, auto Read, Name Error>
DirectiveResult required_value(const KdlNode& node, BlockTranslation& translation,
                               const SnippetMap& /*snippets*/, ConversionContext& context) {
    auto value = read_with(Read, node, context);
    if (!value) {
        if (value.error() == NoValue::left_out) {
            return {};
        }
        return std::unexpected(Error.str());
    }
    To(translation).emplace_back(make_directive(Out.str(), {std::move(*value)}));
    return {};
}

template <Name Out, Destination To>
constexpr DirectiveRule first_string = single_value<Out, To, first_string_value>;
template <Name Out, Destination To>
constexpr DirectiveRule first_integer = single_value<Out, To, first_integer_value>;
template <Name Out, Destination To>
constexpr DirectiveRule string_or_flag_rule = single_value<Out, To, string_or_flag>;
template <Name Out, Destination To>
constexpr DirectiveRule flag_or_false = single_value<Out, To, flag_or_false_value>;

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
