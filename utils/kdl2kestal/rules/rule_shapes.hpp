#pragma once

// The vocabulary of the directive rules. Most rules read a node in one of a few ways and append
// statements under a fixed name to a fixed destination; a row of a rule table names its shape, the
// new name, the destination and the reader: `single_value<"algorithm", to_proxy, first_string>`.
// Each instance is a plain `DirectiveRule`. Rules of their own shape name their destinations the
// same way: `main_list(translation).emplace_back(...)`.

#include <algorithm>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "block_translator.hpp"
#include "kdl/kdl.hpp"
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

// ---------------------------------------------------------------------------------------------
// Destinations

// A destination gives the statement list to append to. A sub-block is looked up only when a rule
// appends, so a block whose directives are all skipped gets no empty sub-block.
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

// `wrapped_in` appends a new `Wrapper` directive without values to `To` and gives its block, so
// that the statement stands wrapped: `auth_to { copy "Cookie" }`.
template <Name Wrapper, Destination To = main_list>
std::vector<Statement>& wrapped_in(BlockTranslation& translation) {
    Statement& wrapper =
        To(translation).emplace_back(make_directive(Wrapper.str(), {}, make_block()));
    return std::get<Directive>(wrapper).block->statements;
}

// ---------------------------------------------------------------------------------------------
// Readers

// A reader gives the one value that a node's entries make, or why they make none: they do not
// fit, or they hold a number that no text carries (reported already).
using Reader = ValueRead (*)(const KdlNode&, ConversionContext&);

// A string first entry as a `String`.
inline ValueRead first_string(const KdlNode& node, ConversionContext&) {
    const auto text = entry_string(node);
    if (!text) {
        return std::unexpected(NoValue{text.error()});
    }
    return string_value(*text);
}

// An integer first entry as an `Integer`.
inline ValueRead first_integer(const KdlNode& node, ConversionContext& context) {
    return entry_integer_read(node, 0, context);
}

// The node's flag as a `Boolean`.
inline ValueRead flag(const KdlNode& node, ConversionContext&) {
    return boolean_value(node_flag(node));
}

// The node's flag negated: old switches that turned a behaviour off, new ones that turn it on.
inline ValueRead negated_flag(const KdlNode& node, ConversionContext&) {
    return boolean_value(!node_flag(node));
}

// The node's flag, false without entries, as a `Boolean`.
inline ValueRead flag_or_false(const KdlNode& node, ConversionContext&) {
    return boolean_value(node_flag_or_false(node));
}

// A `String` for a string first entry, else a `Boolean` as `node_flag` reads it; unfit without
// entries.
inline ValueRead string_or_flag(const KdlNode& node, ConversionContext&) {
    return fitting(kdl2kestal::string_or_flag(node));
}

// ---------------------------------------------------------------------------------------------
// Shapes

// One statement with the value that `Read` gives; skipped when it gives none.
template <Name Out, Destination To, Reader Read>
DirectiveResult single_value(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                             ConversionContext& context) {
    auto value = Read(node, context);
    if (!value) {
        return skipped(std::move(value.error()));
    }
    To(translation).emplace_back(make_directive(Out.str(), {std::move(*value)}));
    return {};
}

// As `single_value`, but a node whose entries do not fit ends the whole translation with `Error`.
template <Name Out, Destination To, Reader Read, Name Error>
DirectiveResult required_value(const KdlNode& node, BlockTranslation& translation,
                               const SnippetMap&, ConversionContext& context) {
    auto value = Read(node, context);
    if (!value) {
        if (value.error().is_left_out()) {
            return {};
        }
        return std::unexpected(Error.str());
    }
    To(translation).emplace_back(make_directive(Out.str(), {std::move(*value)}));
    return {};
}

// The first two entries' texts, as two `String` values; skipped unless both are strings.
template <Name Out, Destination To>
DirectiveResult string_pair(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                            ConversionContext&) {
    const auto first = entry_string(node, 0);
    if (!first) {
        return skipped(first.error());
    }
    const auto second = entry_string(node, 1);
    if (!second) {
        return skipped(second.error());
    }
    To(translation)
        .emplace_back(make_directive(Out.str(), {string_value(*first), string_value(*second)}));
    return {};
}

// One statement with every string entry as a `String`, none at all included.
template <Name Out, Destination To>
DirectiveResult string_entries(const KdlNode& node, BlockTranslation& translation,
                               const SnippetMap&, ConversionContext&) {
    To(translation)
        .emplace_back(make_directive(Out.str(), collect_string_entry_values(node.entries)));
    return {};
}

// One statement per string entry, each with that text as its one value; skipped without one.
template <Name Out, Destination To>
DirectiveResult each_string_entry(const KdlNode& node, BlockTranslation& translation,
                                  const SnippetMap&, ConversionContext&) {
    std::vector<Value> values = collect_string_entry_values(node.entries);
    if (values.empty()) {
        return skipped(Unfit{"it has no string value"});
    }
    for (Value& value : values) {
        To(translation).emplace_back(make_directive(Out.str(), {std::move(value)}));
    }
    return {};
}

}  // namespace kestal::kdl2kestal::rules
