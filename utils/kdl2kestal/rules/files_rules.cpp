// Rules of the static-file, compression, response-cache and body-replacement directives. The
// cache settings collect into the `cache` sub-block; the rest stand where their node stood.

#include <optional>
#include <string>
#include <utility>

#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

// Translates file-serving, cache and body-replacement nodes by looking up a handler for the
// directive name in a table. Most entries are instances of shared templates, set up with an output
// name, a destination and often a value reader; the hand-written handlers cover nodes whose output
// depends on a flag or property. A handler appends to the list its destination returns, and one
// that cannot use its node returns a skip result before appending anything.
constexpr Destination to_cache = sub_block<"cache">;

DirectiveResult root(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                     ConversionContext&) {
    const auto path = entry_string(node);
    if (!path) {
        // This fixed reason replaces the error of the failed read, whatever that error was.
        return skipped(Unfit{"it is missing a path"});
    }
    main_list(translation).emplace_back(make_directive("root", {string_value(*path)}));
    return {};
}

// An enabled cache is the `cache` sub-block itself, present even when empty.
DirectiveResult cache(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                      ConversionContext&) {
    // The destination is called only for its effect, so the returned list is discarded. A false
    // flag writes `cache false` to the main list and leaves alone a sub-block that other cache
    // directives have filled.
    if (node_flag(node)) {
        (void)to_cache(translation);
    } else {
        main_list(translation).emplace_back(make_directive("cache", {boolean_value(false)}));
    }
    return {};
}

// Only `once` written as false makes every occurrence be replaced.
bool replaces_once(const KdlNode& node) {
    EntryCursor cursor{node.entries};
    const KdlEntry* once = find_once_property(cursor);
    // A missing property and one whose value is not a boolean both leave the pointer null, which
    // counts as true. So `once=false` gives false, while `once="false"` holds a text and still
    // gives true.
    const bool* flag = once == nullptr ? nullptr : std::get_if<bool>(&once->value.data);
    return flag == nullptr || *flag;
}

DirectiveResult replace(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                        ConversionContext&) {
    const auto search = entry_string(node, 0);
    if (!search) {
        return skipped(search.error());
    }
    const auto replacement = entry_string(node, 1);
    if (!replacement) {
        return skipped(replacement.error());
    }
    std::optional<Block> block;
    // The optional stays empty in the default case, so an ordinary `replace` gets no block at all
    // rather than an empty one.
    if (!replaces_once(node)) {
        block = make_block({make_directive("once", {boolean_value(false)})});
    }
    main_list(translation)
        .emplace_back(make_directive("replace", {string_value(*search), string_value(*replacement)},
                                     std::move(block)));
    return {};
}

}  // namespace

std::span<const DirectiveRuleEntry> file_rules() {
    // The key is the old name and the template argument the written one: `cache_vary` becomes
    // `vary` inside `cache`. The table must be static, because the returned span refers to it
    // without owning it.
    static constexpr DirectiveRuleEntry table[] = {
        {"root", root},
        {"etag", single_value<"etag", main_list, flag>},
        {"compressed", single_value<"compressed", main_list, flag>},
        {"precompressed", single_value<"precompressed", main_list, flag>},
        {"directory_listing", single_value<"directory_listing", main_list, flag>},
        {"dynamic_compressed", single_value<"dynamic_compressed", main_list, flag>},
        {"mime_type", string_pair<"mime_type", main_list>},
        {"index", string_entries<"index", main_list>},
        {"cache", cache},
        {"cache_max_entries", single_value<"max_entries", to_cache, first_integer>},
        {"cache_max_response_size", single_value<"max_response_size", to_cache, first_integer>},
        {"cache_vary", string_entries<"vary", to_cache>},
        {"cache_ignore", string_entries<"ignore", to_cache>},
        {"file_cache_control", single_value<"file_cache_control", main_list, first_string>},
        {"replace", replace},
        {"replace_last_modified", single_value<"replace_last_modified", main_list, flag>},
        {"replace_filter_types", string_entries<"replace_filter_types", main_list>},
    };
    return table;
}

}  // namespace kestal::kdl2kestal::rules
