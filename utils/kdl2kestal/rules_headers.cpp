// Rules of the response-header, administrator, error-page, URL-normalisation and rewrite
// directives; every statement stands where its node stood.

#include <string>
#include <utility>

#include "translate.hpp"

namespace kestal::kdl2kestal {
namespace {

// Takes the directive by value and moves it into the block's statement list. Appending here,
// rather than to a named sub-block, is what keeps the output in input order.
void add_to_main(BlockTranslation& translation, Directive directive) {
    translation.statements.emplace_back(std::move(directive));
}

// `header` and `header_replace` both set the header. The value is converted before the name is
// checked, so its TODO notes come before the warning.
DirectiveResult header(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                       ConversionContext& context) {
    std::optional<Value> value;
    // Stays empty when the second entry is missing or is not a string, so a numeric value ends in
    // the same warning as an absent one.
    if (const auto text = entry_string(node, 1)) {
        value = convert_placeholders(*text, context);
    }
    const auto name = entry_string(node, 0);
    if (!name || !value) {
        add_warning(context, "Directive '" + node.name +
                                 "' was ignored because it is missing a name or value.");
        // An empty result means success: the node is dropped with its warning and the block goes
        // on translating. Only an unexpected result would stop it.
        return {};
    }
    add_to_main(translation, make_directive("header", {string_value(*name), std::move(*value)}));
    return {};
}

// A removal is written as a `header` directive whose name carries a leading "-": `header_remove
// "Server"` becomes `header "-Server"`. Without a string as first entry nothing is emitted and
// nothing is reported.
DirectiveResult header_remove(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                              ConversionContext&) {
    if (const auto name = entry_string(node)) {
        add_to_main(translation,
                    make_directive("header", {string_value(std::string("-").append(*name))}));
    }
    return {};
}

// Copies the address as plain text, without placeholder conversion; a first entry of another kind
// leaves the directive out silently.
DirectiveResult admin_email(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                            ConversionContext&) {
    if (const auto address = entry_string(node)) {
        add_to_main(translation, make_directive("admin_email", {string_value(*address)}));
    }
    return {};
}

// Needs an integer code followed by a string page, in that order. A code written as a string, as
// in `error_page "404" "/e.html"`, fails the check, and the node gives no output and no message.
DirectiveResult error_page(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                           ConversionContext&) {
    const auto code = entry_integer(node, 0);
    const auto page = entry_string(node, 1);
    if (code && page) {
        add_to_main(translation, make_directive("error_page", {integer_value(low_64_bits(*code)),
                                                               string_value(*page)}));
    }
    return {};
}

// `allow_double_slashes` and `rewrite_log` keep their names.
DirectiveResult copied_flag(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                            ConversionContext&) {
    // A bare `rewrite_log` counts as switched on, because `node_flag` is true without entries.
    // Taking the output name from the node lets one rule serve several table rows.
    add_to_main(translation, make_directive(node.name, {boolean_value(node_flag(node))}));
    return {};
}

// The old switches turned a behaviour off; the new names turn it on.
void add_negated_flag(const KdlNode& node, BlockTranslation& translation, std::string name) {
    // Since a bare node reads as true, plain `no_redirect_to_https` gives `https_redirect` false,
    // while the same node with a false value gives `https_redirect` true.
    add_to_main(translation, make_directive(std::move(name), {boolean_value(!node_flag(node))}));
}

DirectiveResult no_redirect_to_https(const KdlNode& node, BlockTranslation& translation,
                                     const SnippetMap&, ConversionContext&) {
    add_negated_flag(node, translation, "https_redirect");
    return {};
}

DirectiveResult no_trailing_redirect(const KdlNode& node, BlockTranslation& translation,
                                     const SnippetMap&, ConversionContext&) {
    add_negated_flag(node, translation, "trailing_slash_redirect");
    return {};
}

DirectiveResult disable_url_sanitizer(const KdlNode& node, BlockTranslation& translation,
                                      const SnippetMap&, ConversionContext&) {
    add_negated_flag(node, translation, "url_sanitize");
    return {};
}

// Pattern and replacement are taken by writing order, so they must be the first two entries; an
// option written ahead of them shifts the positions. If either is not a string, the node is
// dropped without a message.
DirectiveResult rewrite(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                        ConversionContext& context) {
    const auto pattern = entry_string(node, 0);
    const auto replacement = entry_string(node, 1);
    if (!pattern || !replacement) {
        return {};
    }
    // Only adds a note: the rewrite is still emitted with its pattern unchanged, for the user to
    // check.
    if (uses_backtracking_regex(*pattern)) {
        add_todo(context,
                 "Directive 'rewrite' may not work correctly, as it uses backtracking regex "
                 "syntax.");
    }
    Block options;
    // Starts at 2 because entries 0 and 1 are already used as pattern and replacement.
    for (std::size_t i = 2; i < node.entries.size(); ++i) {
        const KdlEntry& entry = node.entries[i];
        // An option needs both a name and a boolean value; other entries are passed over. For
        // example, `last=#false` becomes the nested directive `last` with false, so an explicit
        // false is kept, not omitted.
        if (const bool* flag = std::get_if<bool>(&entry.value.data); entry.name && flag) {
            options.statements.emplace_back(make_directive(*entry.name, {boolean_value(*flag)}));
        }
    }
    // Left unset when no option was found, so the directive is built without a block instead of
    // with an empty one.
    std::optional<Block> block;
    if (!options.statements.empty()) {
        block = std::move(options);
    }
    add_to_main(translation,
                make_directive("rewrite", {string_value(*pattern), string_value(*replacement)},
                               std::move(block)));
    return {};
}

// Maps each old directive name to its rule. `header_replace` shares the rule of `header`, and
// `copied_flag` appears twice because it reads the name from the node.
constexpr DirectiveRuleEntry rules[] = {
    {"header", header},
    {"header_remove", header_remove},
    {"header_replace", header},
    {"server_administrator_email", admin_email},
    {"error_page", error_page},
    {"allow_double_slashes", copied_flag},
    {"no_redirect_to_https", no_redirect_to_https},
    {"no_trailing_redirect", no_trailing_redirect},
    {"disable_url_sanitizer", disable_url_sanitizer},
    {"rewrite", rewrite},
    {"rewrite_log", copied_flag},
};

}  // namespace

// The span views a constant array with static storage, so callers may keep it for the whole run.
std::span<const DirectiveRuleEntry> header_rules() {
    return rules;
}

}  // namespace kestal::kdl2kestal
