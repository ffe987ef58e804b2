// Rules of the static-file, compression, response-cache and body-replacement directives. The
// cache settings collect into the `cache` sub-block; the rest stand where their node stood.

#include <string>
#include <utility>

#include "translate.hpp"

namespace kestal::kdl2kestal {
namespace {

// Appends in call order, so statements keep the order in which the rules ran.
void add_to_main(BlockTranslation& translation, Directive directive) {
    translation.statements.emplace_back(std::move(directive));
}

// The sub-block is looked up by name on every call, so settings from separate nodes meet in one
// `cache` block.
void add_to_cache(BlockTranslation& translation, Directive directive) {
    get_named_block(translation, "cache").statements.emplace_back(std::move(directive));
}

DirectiveResult root(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                     ConversionContext& context) {
    if (const auto path = entry_string(node)) {
        add_to_main(translation, make_directive("root", {string_value(*path)}));
    } else {
        // A missing path drops only this directive. The warning is recorded in the context, and
        // the empty result lets the translation go on.
        add_warning(context, "Directive 'root' was ignored because it is missing a path.");
    }
    return {};
}

// The boolean switches keep their names.
DirectiveResult copied_flag(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                            ConversionContext&) {
    // The name is taken from the node, which lets one function serve several table rows: `etag`
    // comes out as `etag`. A switch that needs a new name needs a rule of its own.
    add_to_main(translation, make_directive(node.name, {boolean_value(node_flag(node))}));
    return {};
}

// `index` and `replace_filter_types` keep their names and take every string entry.
DirectiveResult copied_string_entries(const KdlNode& node, BlockTranslation& translation,
                                      const SnippetMap&, ConversionContext&) {
    // A node without string entries still gives a statement, just one without values.
    add_to_main(translation, make_directive(node.name, collect_string_entry_values(node.entries)));
    return {};
}

DirectiveResult mime_type(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                          ConversionContext&) {
    // Both entries must be strings. Otherwise the node is skipped without a warning, unlike a
    // `root` without a path.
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
    // An enabled cache adds no statement of its own, and it shares the sub-block with the `cache_`
    // settings whichever of them comes first.
    if (node_flag(node)) {
        (void)get_named_block(translation, "cache");
    } else {
        // Switched off, the cache is a plain statement in the main list with the value false, not
        // an entry of the sub-block.
        add_to_main(translation, make_directive("cache", {boolean_value(false)}));
    }
    return {};
}

DirectiveResult cache_max_entries(const KdlNode& node, BlockTranslation& translation,
                                  const SnippetMap&, ConversionContext&) {
    // The sub-block is touched only after an integer was read, so an unfit entry does not bring in
    // a `cache` block, which would stand for an enabled cache.
    if (const auto count = entry_integer(node)) {
        add_to_cache(translation,
                     make_directive("max_entries", {integer_value(low_64_bits(*count))}));
    }
    return {};
}

DirectiveResult cache_max_response_size(const KdlNode& node, BlockTranslation& translation,
                                        const SnippetMap&, ConversionContext&) {
    if (const auto size = entry_integer(node)) {
        add_to_cache(translation,
                     make_directive("max_response_size", {integer_value(low_64_bits(*size))}));
    }
    return {};
}

DirectiveResult cache_vary(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                           ConversionContext&) {
    // Written even when no entry is a string, so a bare `cache_vary` still brings in the
    // sub-block, with a `vary` that has no values.
    add_to_cache(translation, make_directive("vary", collect_string_entry_values(node.entries)));
    return {};
}

DirectiveResult cache_ignore(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                             ConversionContext&) {
    // One statement holds all the names: two string entries give a single `ignore` with two
    // values.
    add_to_cache(translation, make_directive("ignore", collect_string_entry_values(node.entries)));
    return {};
}

DirectiveResult file_cache_control(const KdlNode& node, BlockTranslation& translation,
                                   const SnippetMap&, ConversionContext&) {
    // Only the first entry is read, and its text becomes a single value that is not split at
    // commas.
    if (const auto header = entry_string(node)) {
        add_to_main(translation, make_directive("file_cache_control", {string_value(*header)}));
    }
    return {};
}

// Only `once` written as false makes every occurrence be replaced.
bool replaces_once(const KdlNode& node) {
    EntryCursor cursor{node.entries};
    const KdlEntry* once = find_once_property(cursor);
    // `get_if` gives null when the value is not a boolean, so `once` written as the text "false"
    // counts as absent and the answer stays true.
    const bool* flag = once == nullptr ? nullptr : std::get_if<bool>(&once->value.data);
    return flag == nullptr || *flag;
}

DirectiveResult replace(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                        ConversionContext&) {
    const auto search = entry_string(node, 0);
    const auto replacement = entry_string(node, 1);
    // Checked before anything is built: a node without both texts leaves no statement and no
    // warning.
    if (!search || !replacement) {
        return {};
    }
    std::optional<Block> block;
    // Replacing once is expressed by having no block. Two texts alone give a plain two-value
    // `replace`, and adding `once` as false attaches a block that holds `once` false.
    if (!replaces_once(node)) {
        block = make_block({make_directive("once", {boolean_value(false)})});
    }
    add_to_main(translation,
                make_directive("replace", {string_value(*search), string_value(*replacement)},
                               std::move(block)));
    return {};
}

// The old names are the keys. Cache settings lose their prefix because the sub-block already
// supplies it, so `cache_max_entries` becomes `max_entries` inside `cache`. `file_cache_control`
// goes to the main list under its full name.
constexpr DirectiveRuleEntry rules[] = {
    {"root", root},
    {"etag", copied_flag},
    {"compressed", copied_flag},
    {"precompressed", copied_flag},
    {"directory_listing", copied_flag},
    {"dynamic_compressed", copied_flag},
    {"mime_type", mime_type},
    {"index", copied_string_entries},
    {"cache", cache},
    {"cache_max_entries", cache_max_entries},
    {"cache_max_response_size", cache_max_response_size},
    {"cache_vary", cache_vary},
    {"cache_ignore", cache_ignore},
    {"file_cache_control", file_cache_control},
    {"replace", replace},
    {"replace_last_modified", copied_flag},
    {"replace_filter_types", copied_string_entries},
};

}  // namespace

// The span refers to a table with static storage, so callers may keep it for the whole run.
std::span<const DirectiveRuleEntry> file_rules() {
    return rules;
}

}  // namespace kestal::kdl2kestal
