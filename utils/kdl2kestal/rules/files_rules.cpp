// Rules of the static-file, compression, response-cache and body-replacement directives. The
// cache settings collect into the `cache` sub-block; the rest stand where their node stood.

#include <string>
#include <utility>

#include "rules/rule_tables.hpp"
#include "rules/rules_common_2.hpp"

namespace kestal::kdl2kestal {
namespace {

using namespace value_rules;

DirectiveResult root(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                     ConversionContext& context) {
    if (const auto path = entry_string(node)) {
        add_to_main(translation, make_directive("root", {string_value(*path)}));
    } else {
        add_warning(context, "Directive 'root' was ignored because it is missing a path.");
    }
    return {};
}

DirectiveResult mime_type(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                          ConversionContext&) {
    const auto extension = entry_string(node, 0);
    const auto media_type = entry_string(node, 1);
    if (extension && media_type) {
        add_to_main(translation, make_directive("mime_type", {string_value(*extension),
                                                              string_value(*media_type)}));
    }
    return {};
}

// An enabled cache is the `cache` sub-block itself, present even when empty.
DirectiveResult cache(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                      ConversionContext&) {
    if (node_flag(node)) {
        (void)get_named_block(translation, "cache");
    } else {
        add_to_main(translation, make_directive("cache", {boolean_value(false)}));
    }
    return {};
}

// Only `once` written as false makes every occurrence be replaced.
bool replaces_once(const KdlNode& node) {
    EntryCursor cursor{node.entries};
    const KdlEntry* once = find_once_property(cursor);
    const bool* flag = once == nullptr ? nullptr : std::get_if<bool>(&once->value.data);
    return flag == nullptr || *flag;
}

DirectiveResult replace(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                        ConversionContext&) {
    const auto search = entry_string(node, 0);
    const auto replacement = entry_string(node, 1);
    if (!search || !replacement) {
        return {};
    }
    std::optional<Block> block;
    if (!replaces_once(node)) {
        block = make_block({make_directive("once", {boolean_value(false)})});
    }
    add_to_main(translation,
                make_directive("replace", {string_value(*search), string_value(*replacement)},
                               std::move(block)));
    return {};
}

constexpr DirectiveRuleEntry table[] = {
    {"root", root},
    {"etag", flag_rule<"etag">},
    {"compressed", flag_rule<"compressed">},
    {"precompressed", flag_rule<"precompressed">},
    {"directory_listing", flag_rule<"directory_listing">},
    {"dynamic_compressed", flag_rule<"dynamic_compressed">},
    {"mime_type", mime_type},
    {"index", string_entries_rule<"index">},
    {"cache", cache},
    {"cache_max_entries", integer_rule<"max_entries", "cache">},
    {"cache_max_response_size", integer_rule<"max_response_size", "cache">},
    {"cache_vary", string_entries_rule<"vary", "cache">},
    {"cache_ignore", string_entries_rule<"ignore", "cache">},
    {"file_cache_control", string_rule<"file_cache_control">},
    {"replace", replace},
    {"replace_last_modified", flag_rule<"replace_last_modified">},
    {"replace_filter_types", string_entries_rule<"replace_filter_types">},
};

}  // namespace

std::span<const DirectiveRuleEntry> rules::file_rules() {
    return table;
}

}  // namespace kestal::kdl2kestal
