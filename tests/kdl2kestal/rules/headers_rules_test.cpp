// The rules of the response-header, administrator, error-page, URL-normalisation and rewrite
// directives.

#include <gtest/gtest.h>

#include <string>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

// These tests pair KDL inputs with the statements, notes and warnings they must give, and leave
// the comparison to `check_rules`. The first covers headers, switches, the administrator address
// and error pages, where header values have their placeholders converted. The second covers
// `rewrite`, whose pattern and target are copied unchanged and whose boolean properties become
// options. A directive with unfitting entries is dropped with a warning while its neighbours are
// still translated.
TEST(HeaderRules, TranslateHeadersAndSwitches) {
    const std::string missing =
        "Directive 'header' was ignored because it is missing a name or value.";
    const std::string unknown =
        "Unknown placeholder {nope} was ignored or kept as-is. Please verify manual conversion.";
    // Directives named for switching something off are written inverted: without a value, or with
    // one that is no boolean, `no_redirect_to_https` gives `https_redirect false`, and only
    // `#false` gives `true`. Setting and replacing a header yield the same statement, and removal
    // is marked by a `-` before the name. The code of `error_page` must be an integer, so the text
    // "404" is refused.
    const RuleCase cases[] = {
        {R"(header "X-A")", "", {}, {missing}},
        {R"(header_replace "X-A" 1)",
         "",
         {},
         {"Directive 'header_replace' was ignored because it is missing a name or value."}},
        {"header_remove; header_remove 1",
         "",
         {},
         {ignored("header_remove", "it has no value"),
          ignored("header_remove", "its first value is not a string")}},
        {R"(header "X" "v"; header_replace "X" "v"; header_remove "Server")",
         "header \"X\" \"v\"\nheader \"X\" \"v\"\nheader \"-Server\""},
        {R"(header "X-Ip" "{client_ip}:{client_port}"; header "X-N" "a{nope}")",
         "header \"X-Ip\" \"{{remote.ip}}:{{remote.port}}\"\nheader \"X-N\" \"a{nope}\"",
         {unknown}},
        // The value's notes come before the warning.
        {R"(header 1 "{nope}")", "", {unknown}, {missing}},
        {"no_redirect_to_https; no_redirect_to_https #false; no_redirect_to_https \"x\"",
         "https_redirect false\nhttps_redirect true\nhttps_redirect false"},
        {"disable_url_sanitizer #true; no_trailing_redirect; allow_double_slashes; rewrite_log "
         "#false",
         "url_sanitize false\ntrailing_slash_redirect false\nallow_double_slashes true\n"
         "rewrite_log false"},
        {R"(server_administrator_email "admin@example.com"; server_administrator_email 1)",
         "admin_email \"admin@example.com\"",
         {},
         {ignored("server_administrator_email", "its first value is not a string")}},
        {R"(error_page "404" "/e.html"; error_page 404; error_page 404 "/e.html")",
         "error_page 404 \"/e.html\"",
         {},
         {ignored("error_page", "its first value is not an integer"),
          ignored("error_page", "it has no second value")}},
        // A number that no text carries leaves the directive out.
        left_out_case("error_page 9223372036854775808 \"/e.html\"", "error_page",
                      "9223372036854775808"),
        left_out_case("error_page 18446744073709551616 \"/x\"", "error_page",
                      "18446744073709551616"),
    };
    check_rules(cases);
}

TEST(HeaderRules, RewriteKeepsItsPatternAndBooleanOptions) {
    // The `~` in the raw strings is needed because a pattern ending in `)` followed by a quote
    // would close a plain raw string early. `{path}` stays as it is here, unlike in a header
    // value. In the last input the raw string leaves `\n` for KDL to decode, while the expected
    // findings hold real line breaks, the decoded property name. Such a name would add statements
    // of its own, so the option is left out and reported in both lists.
    const RuleCase cases[] = {
        {R"~(rewrite "^/(?=a)" "/b")~",
         R"~(rewrite "^/(?=a)" "/b")~",
         {"Directive 'rewrite' may not work correctly, as it uses backtracking regex syntax."}},
        {R"~(rewrite "^/old/(.*)" "/new/{path}" last=#true other="x" #false)~",
         "rewrite \"^/old/(.*)\" \"/new/{path}\" {\n    last true\n}"},
        {R"(rewrite "a" "b"; rewrite "a"; rewrite "a" 1)",
         "rewrite \"a\" \"b\"",
         {},
         {ignored("rewrite", "it has no second value"),
          ignored("rewrite", "its second value is not a string")}},
        {R"(rewrite "^/a" "/b" "last rule"=#true "x\n}\nroot"=#true)",
         "rewrite \"^/a\" \"/b\"",
         {left_out_property("last rule", "rewrite"), left_out_property("x\n}\nroot", "rewrite")},
         {left_out_property("last rule", "rewrite", true),
          left_out_property("x\n}\nroot", "rewrite", true)}},
    };
    check_rules(cases);
}

}  // namespace
}  // namespace kestal::test
