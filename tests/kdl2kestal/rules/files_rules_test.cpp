// The rules of the static-file, compression, response-cache and body-replacement directives.

#include <gtest/gtest.h>

#include <string>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

TEST(FileRules, TranslateFilesCompressionAndReplacement) {
    // Expected for a bare `root` and for `root 1` alike: a value that is not a string counts as no
    // path.
    const std::string no_path = "Directive 'root' was ignored because it is missing a path.";
    // For switches such as `etag` anything but `#false` means true, even no value or a string.
    // `once` is written just for the boolean `#false`; `#true`, "no" or leaving it out give the
    // plain form. In `replace once=#false "a"` the property is the first entry, so the first value
    // is no string, while `s="a" "b"` fills both places. Lists like `index` skip the 1 and keep
    // the rest, the property's value included.
    const RuleCase cases[] = {
        {R"(root "/srv/www/")", "root \"/srv/www/\""},
        {"root; root 1", "", {}, {no_path, no_path}},
        {R"(index "a.html" 1 k="b.html"; index)", "index \"a.html\" \"b.html\"\nindex"},
        {R"(compressed; etag "x"; precompressed #false; directory_listing; dynamic_compressed #true)",
         "compressed true\netag true\nprecompressed false\ndirectory_listing true\n"
         "dynamic_compressed true"},
        {R"(mime_type "md"; mime_type "md" 1; mime_type "md" "text/markdown")",
         "mime_type \"md\" \"text/markdown\"",
         {},
         {ignored("mime_type", "it has no second value"),
          ignored("mime_type", "its second value is not a string")}},
        {R"(file_cache_control "max-age=60"; file_cache_control 60)",
         "file_cache_control \"max-age=60\"",
         {},
         {ignored("file_cache_control", "its first value is not a string")}},
        {R"(replace "a" "b" once=#false)", "replace \"a\" \"b\" {\n    once false\n}"},
        {R"(replace "a" "b" once=#true; replace "a" "b"; replace "a" "b" once="no")",
         "replace \"a\" \"b\"\nreplace \"a\" \"b\"\nreplace \"a\" \"b\""},
        // Entries count by position, properties too.
        {R"(replace once=#false "a"; replace "a"; replace s="a" "b" once=#false)",
         "replace \"a\" \"b\" {\n    once false\n}",
         {},
         {ignored("replace", "its first value is not a string"),
          ignored("replace", "it has no second value")}},
        {R"(replace_last_modified #false; replace_filter_types "text/html" 1 "text/css")",
         "replace_last_modified false\nreplace_filter_types \"text/html\" \"text/css\""},
    };
    check_rules(cases);
}

TEST(FileRules, CacheSettingsCollectInTheCacheBlock) {
    // The collected block comes after the other statements, so `cache` written before `root` ends
    // up behind it. `cache #false` is a statement of its own and does not join the block, hence
    // both can appear. A setting refused for its value creates no block either. `cache_ignore`
    // without values is kept as a bare `ignore`, whereas `cache_max_response_size` needs one.
    const RuleCase cases[] = {
        {R"(cache; root "/a")", "root \"/a\"\ncache {\n}"},
        {"cache #false", "cache false"},
        {"cache #false; cache_max_entries 100", "cache false\ncache {\n    max_entries 100\n}"},
        {R"(cache_max_entries "100"; cache_max_response_size)",
         "",
         {},
         {ignored("cache_max_entries", "its first value is not an integer"),
          ignored("cache_max_response_size", "it has no value")}},
        {R"(cache_max_response_size 1048576; cache_vary "Accept" 1 "Cookie"; cache_ignore)",
         "cache {\n    max_response_size 1048576\n    vary \"Accept\" \"Cookie\"\n    ignore\n}"},
        // A number that no text carries builds no `cache` block.
        left_out_case("cache_max_entries 9223372036854775808", "cache_max_entries",
                      "9223372036854775808"),
    };
    check_rules(cases);
}

}  // namespace
}  // namespace kestal::test
