// Rules of the response-header, administrator, error-page, URL-normalisation and rewrite
// directives; every statement stands where its node stood.

#include <optional>
#include <string>
#include <utility>

#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

// `header` and `header_replace` both set the header. The value is converted before the name is
// checked, so its TODO notes come before the warning.
DirectiveResult header(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                       ConversionContext& context) {
    // The optional carries the converted value past the name check, so a node that lacks both
    // parts is reported once with a single reason.
    std::optional<Value> value;
    if (const auto text = entry_string(node, 1)) {
        value = convert_placeholders(*text, context);
    }
    const auto name = entry_string(node, 0);
    if (!name || !value) {
        return skipped(Unfit{"it is missing a name or value"});
    }
    main_list(translation)
        .emplace_back(make_directive("header", {string_value(*name), std::move(*value)}));
    return {};
}

// Removal has no statement of its own: it is a `header` with one value, the name prefixed by a
// minus sign. `header_remove "Server"` gives `header "-Server"`.
DirectiveResult header_remove(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                              ConversionContext&) {
    const auto name = entry_string(node);
    if (!name) {
        return skipped(name.error());
    }
    main_list(translation)
        .emplace_back(make_directive("header", {string_value(std::string("-").append(*name))}));
    return {};
}

DirectiveResult error_page(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                           ConversionContext& context) {
    // This first read only finds the number. It is converted by `integer_read` after the page is
    // known, so a node without a page is skipped before that call can use the context.
    const auto number = entry_integer(node, 0);
    if (!number) {
        return skipped(number.error());
    }
    const auto page = entry_string(node, 1);
    if (!page) {
        return skipped(page.error());
    }
    // When the conversion yields no value, the statement is omitted but the handler still reports
    // success, so no skip result is returned for the node.
    if (auto code = integer_read(node, *number, context)) {
        main_list(translation)
            .emplace_back(make_directive("error_page", {std::move(*code), string_value(*page)}));
    }
    return {};
}

DirectiveResult rewrite(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                        ConversionContext& context) {
    const auto pattern = entry_string(node, 0);
    if (!pattern) {
        return skipped(pattern.error());
    }
    const auto replacement = entry_string(node, 1);
    if (!replacement) {
        return skipped(replacement.error());
    }
    // The note is advisory; the rewrite is still written with its pattern unchanged.
    if (uses_backtracking_regex(*pattern)) {
        add_todo(context,
                 "Directive 'rewrite' may not work correctly, as it uses backtracking regex "
                 "syntax.");
    }
    Block options;
    // Entries 0 and 1 are the pattern and the replacement, so options start at 2. Unnamed entries
    // and values that are not booleans are passed over.
    for (std::size_t i = 2; i < node.entries.size(); ++i) {
        const KdlEntry& entry = node.entries[i];
        const bool* flag = std::get_if<bool>(&entry.value.data);
        // `names_statement` stands last so that it is asked only about named boolean entries; it
        // receives the context, so moving it forward would call it for entries that are ignored
        // here. An accepted `last=true` becomes `last true` in the block.
        if (entry.name && flag != nullptr && names_statement(node, *entry.name, context)) {
            options.statements.emplace_back(make_directive(*entry.name, {boolean_value(*flag)}));
        }
    }
    // Without accepted options the optional stays empty, and `rewrite` is written without a block.
    std::optional<Block> block;
    if (!options.statements.empty()) {
        block = std::move(options);
    }
    main_list(translation)
        .emplace_back(make_directive(
            "rewrite", {string_value(*pattern), string_value(*replacement)}, std::move(block)));
    return {};
}

}  // namespace

std::span<const DirectiveRuleEntry> header_rules() {
    // `header` and `header_replace` share one handler and give the same output. Directives phrased
    // as a negative map to positive names through `negated_flag`, so a true `no_redirect_to_https`
    // becomes `https_redirect false`. Using plain `flag` there would reverse the setting.
    static constexpr DirectiveRuleEntry table[] = {
        {"header", header},
        {"header_remove", header_remove},
        {"header_replace", header},
        {"server_administrator_email", single_value<"admin_email", main_list, first_string>},
        {"error_page", error_page},
        {"allow_double_slashes", single_value<"allow_double_slashes", main_list, flag>},
        {"no_redirect_to_https", single_value<"https_redirect", main_list, negated_flag>},
        {"no_trailing_redirect", single_value<"trailing_slash_redirect", main_list, negated_flag>},
        {"disable_url_sanitizer", single_value<"url_sanitize", main_list, negated_flag>},
        {"rewrite", rewrite},
        {"rewrite_log", single_value<"rewrite_log", main_list, flag>},
    };
    return table;
}

}  // namespace kestal::kdl2kestal::rules
