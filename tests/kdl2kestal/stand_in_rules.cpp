/*
 * Turns one KDL node at a time into Kestal statements, appending them to a destination in the
 * shared `BlockTranslation`: its own statements, a log or OTLP block, or a block fetched by name.
 * A rule reports an error through `std::unexpected`, hands a misfit to `skipped`, or returns an
 * empty result. `if` and `use` go back into `translate_block` with the same rules, snippets and
 * context, so nested nodes pass through the same table. `stand_in_rules` hands that table to the
 * tests.
 */
#include "stand_in_rules.hpp"

#include <array>

#include "block_translator.hpp"
#include "node_reading.hpp"
#include "support_routines.hpp"
#include "value_conversions.hpp"

namespace kestal::kdl2kestal {
namespace {

DirectiveResult auto_tls(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                         ConversionContext&) {
    // The flag is tested before the block is asked for, so a directive that is switched off never
    // requests a `tls` block.
    if (node_flag(node)) {
        get_named_block(translation, "tls")
            .statements.emplace_back(make_directive("provider", {string_value("acme")}));
    }
    return {};
}

DirectiveResult tls_min_version(const KdlNode& node, BlockTranslation& translation,
                                const SnippetMap&, ConversionContext&) {
    if (const auto version = entry_string(node)) {
        // The name is the one `auto_tls` uses, so both rules address the same block.
        get_named_block(translation, "tls")
            .statements.emplace_back(make_directive("min_version", {string_value(*version)}));
    }
    return {};
}

DirectiveResult proxy(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                      ConversionContext&) {
    if (const auto target = entry_string(node)) {
        get_named_block(translation, "proxy")
            .statements.emplace_back(make_directive("upstream", {string_value(*target)}));
    }
    return {};
}

DirectiveResult block(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                      ConversionContext&) {
    // A node with two strings, `block "a" "b"`, gives two `block` statements in that order, and an
    // empty list gives none.
    for (Value& value : collect_string_entry_values(node.entries)) {
        translation.statements.emplace_back(make_directive("block", {std::move(value)}));
    }
    return {};
}

DirectiveResult status(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                       ConversionContext&) {
    const auto code = entry_integer(node);
    // The guard keeps a missing integer from being dereferenced. An integer that `signed_64_bits`
    // refuses ends in the same error as an entry that is no integer.
    const auto number = code ? signed_64_bits(*code) : std::nullopt;
    if (!number) {
        return std::unexpected("status code must be an integer");
    }
    translation.statements.emplace_back(make_directive("status", {integer_value(*number)}));
    return {};
}

// Serves `log` and `error_log`, which differ only in block and statement name: `log "a.log"`
// appends `provider "file"` and then `access_log "a.log"`. The path is read first, so a misfit
// leaves the block untouched.
DirectiveResult add_file_log(Block& block, std::string_view name, const KdlNode& node) {
    const auto path = entry_string(node);
    if (!path) {
        return skipped(path.error());
    }
    block.statements.emplace_back(make_directive("provider", {string_value("file")}));
    block.statements.emplace_back(make_directive(std::string(name), {string_value(*path)}));
    return {};
}

DirectiveResult log(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                    ConversionContext&) {
    return add_file_log(translation.access_log_block, "access_log", node);
}

DirectiveResult error_log(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                          ConversionContext&) {
    return add_file_log(translation.error_log_block, "error_log", node);
}

DirectiveResult otlp_logs(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                          ConversionContext&) {
    if (const auto endpoint = entry_string(node)) {
        translation.otlp_block.statements.emplace_back(
            make_directive("provider", {string_value("otlp")}));
        translation.otlp_block.statements.emplace_back(
            make_directive("logs", {string_value(*endpoint)}));
    }
    return {};
}

DirectiveResult log_format(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                           ConversionContext&) {
    if (const auto format = entry_string(node)) {
        // The format is converted once, so the access log and OTLP blocks receive the same text.
        // It uses the date format that `translation` holds at this moment; a later change does not
        // reach it.
        const std::string text = convert_log_format(*format, translation.date_format);
        translation.access_log_block.statements.emplace_back(
            make_directive("format", {string_value(text)}));
        translation.otlp_block.statements.emplace_back(
            make_directive("format", {string_value(text)}));
    }
    return {};
}

DirectiveResult if_rule(const KdlNode& node, BlockTranslation& translation,
                        const SnippetMap& snippets, ConversionContext& context) {
    const auto name = entry_string(node);
    if (!name) {
        return std::unexpected("if condition must be a string name");
    }
    if (!node.children) {
        return std::unexpected("if block must have children");
    }
    // The children are translated in full before anything is appended, so an error inside them
    // leaves no half-built `if` behind. Their findings go to the caller's `context`.
    auto nested = translate_block(*node.children, translation.rules, snippets, context);
    if (!nested) {
        return std::unexpected(std::move(nested.error()));
    }
    translation.statements.emplace_back(
        make_directive("if", {string_value(*name)}, std::move(*nested)));
    return {};
}

DirectiveResult use(const KdlNode& node, BlockTranslation& translation, const SnippetMap& snippets,
                    ConversionContext& context) {
    const auto snippet = used_snippet(node, snippets);
    if (!snippet) {
        return std::unexpected(snippet.error());
    }
    auto nested = translate_block(**snippet, translation.rules, snippets, context);
    if (!nested) {
        return std::unexpected(std::move(nested.error()));
    }
    // The snippet's statements are spliced into the current block without a wrapper: a snippet
    // that yields two statements adds two here, in their order.
    std::ranges::move(nested->statements, std::back_inserter(translation.statements));
    return {};
}

DirectiveResult header(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                       ConversionContext& context) {
    const auto name = entry_string(node);
    const auto value = entry_string(node, 1);
    if (!name || !value) {
        // Both entries are needed, so a missing name and a missing value share one reason.
        return skipped(Unfit{"it is missing a name or value"});
    }
    translation.statements.emplace_back(
        make_directive("header", {string_value(*name), convert_placeholders(*value, context)}));
    return {};
}

// The size must follow the rows: too many rows do not compile, while too few leave empty entries
// at the end. `if` needs a differently named function because it is a C++ keyword.
constexpr std::array<DirectiveRuleEntry, 12> stand_ins = {{
    {"auto_tls", auto_tls},
    {"tls_min_version", tls_min_version},
    {"block", block},
    {"status", status},
    {"log", log},
    {"error_log", error_log},
    {"otlp_logs", otlp_logs},
    {"log_format", log_format},
    {"proxy", proxy},
    {"if", if_rule},
    {"use", use},
    {"header", header},
}};

}  // namespace

// Both statics are built on the first call, `tables` before the `rules` made from it, and the
// returned reference stays valid until the program exits.
const DirectiveRules& stand_in_rules() {
    static const std::array<std::span<const DirectiveRuleEntry>, 1> tables = {stand_ins};
    static const DirectiveRules rules(tables);
    return rules;
}

}  // namespace kestal::kdl2kestal
