// The rules of the proxy, file, condition and header directives: KDL text in, the printed
// statements of the translated block and the findings out.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "block_translator.hpp"
#include "rules/rule_tables.hpp"
#include "run_state.hpp"
#include "translate_support.hpp"

namespace kestal {
namespace {

using kdl2kestal::SnippetMap;

// Checks the proxy, file, condition and header rules by translating KDL texts and comparing the
// printed statements and findings. `check_cases` runs a table of rows through
// `test::translate_kdl`, and `output_of` folds the result into one string, so a row states either
// statements or an error in the same field. `snippets_of` builds the snippet map for the rows that
// contain `use`. Generated names are random, so `output_of` replaces their changing part before
// the comparison; the test that examines those names reads the raw statements instead.
struct Case {
    std::string_view input;
    // The printed statements, each on its own line(s), or "error: " and the message.
    std::string_view output;
    // Left out means that none are expected, not that they go unchecked. This also holds for rows
    // that end with an error.
    std::vector<std::string> todos = {};
    std::vector<std::string> warnings = {};
};

// The snippets of `text`, written as top-level `snippet "name" { ... }` nodes.
SnippetMap snippets_of(std::string_view text) {
    SnippetMap snippets;
    for (KdlNode& node : test::kdl_nodes(text)) {
        // The first entry must be a string and the node must have a block, as neither is checked
        // before use here. The node's own name is not looked at, and a later snippet with the same
        // name replaces the earlier one.
        snippets[*node.entries.at(0).value.string_if()] = std::move(node.children.value());
    }
    return snippets;
}

// An error takes the place of the statements. Statements are joined by a newline with none at the
// end, so expected texts here do not end with one. A generated name comes out with a fixed ending,
// as in `kestal2__location_ID`.
std::string output_of(const test::Translated& result) {
    if (result.error) {
        return "error: " + *result.error;
    }
    std::string text;
    for (const std::string& statement : result.statements) {
        text += text.empty() ? "" : "\n";
        text += statement;
    }
    return test::without_random_names(text);
}

void check_cases(std::span<const Case> cases, const SnippetMap& snippets = {}) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const test::Translated result =
            test::translate_kdl(c.input, kdl2kestal::rules::directive_rules(), snippets);
        EXPECT_EQ(output_of(result), c.output);
        EXPECT_EQ(result.todos, c.todos);
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

// The findings for a property that would name a statement but is no identifier.
std::string left_out_property(std::string_view property, std::string_view directive,
                              bool warning = false) {
    std::string text = "Property '";
    text.append(property).append("' of directive '").append(directive).append("' was ");
    text.append(warning ? "ignored because it is not an identifier."
                        : "left out, as it would name a statement in Kestal 3, and statement "
                          "names must be identifiers.");
    return text;
}

const std::string missing_target = "Directive 'proxy' was ignored because it is missing a target.";

// The first entry is the target; a further positional string, a property of the wrong type and the
// differently cased `Limit` are dropped silently. `unix` adds a second upstream instead of
// changing the first. `proxy` and most switches share one block at the end, but each `proxy_srv`
// gets its own. In the overflow row the number is 2^64 + 5, so `limit` becomes 5 while
// `idle_timeout` keeps all digits as text.
TEST(ProxyRules, TranslateTargetsPropertiesAndSwitches) {
    const Case cases[] = {
        {"proxy", "proxy {\n}", {}, {missing_target}},
        {"proxy idle_timeout=5000", "proxy {\n}", {}, {missing_target}},
        {R"(proxy "http://a" idle_timeout="5s" "http://b" Limit=3)",
         "proxy {\n    upstream \"http://a\"\n}"},
        {R"(proxy "http://a" unix="/run/app.sock" limit=5)",
         "proxy {\n    upstream \"http://a\"\n    upstream \"http://unix\" {\n        unix "
         "\"/run/app.sock\"\n    }\n    limit 5\n}"},
        // Beyond 64 bits: `limit` keeps the low bits, `idle_timeout` is written in full.
        {R"(proxy "t" limit=18446744073709551621 idle_timeout=18446744073709551621)",
         "proxy {\n    upstream \"t\"\n    limit 5\n    idle_timeout "
         "\"18446744073709551621ms\"\n}"},
        {"proxy_http2_only #false; lb_retry_connection; proxy_no_verification \"x\"; "
         "proxy_intercept_errors; proxy_keepalive #false; proxy_http2",
         "proxy {\n    http2_only false\n    retry_connection true\n    no_verification true\n"
         "    intercept_errors true\n    keepalive false\n    http2 true\n}"},
        {R"(lb_algorithm "round_robin"; lb_algorithm 1; proxy_proxy_header "v2"; proxy_proxy_header)",
         "proxy {\n    algorithm \"round_robin\"\n    proxy_header \"v2\"\n}"},
        {R"(proxy_srv "_http._tcp.a"; lb_algorithm "random"; proxy_srv "_http._tcp.a"; proxy_srv 1)",
         "proxy {\n    srv \"_http._tcp.a\"\n}\nproxy {\n    srv \"_http._tcp.a\"\n}\n"
         "proxy {\n    algorithm \"random\"\n}"},
        {R"(proxy_concurrent_conns 10; proxy_concurrent_conns "x"; auth_to_concurrent_conns 4)",
         "proxy_concurrent_conns 10\nauth_to_concurrent_conns 4"},
    };
    check_cases(cases);
}

// `max_fails` goes into the existing `circuit_breaker` or creates one without a value. The other
// way round nothing is merged: `lb_health_check #false` after a setting adds a second
// `circuit_breaker`. The window keeps its milliseconds, so 1000 gives `"1000ms"`, unlike
// `timeout`, which is written in seconds.
TEST(ProxyRules, HealthCheckSettingsJoinTheFirstCircuitBreaker) {
    const Case cases[] = {
        {"lb_health_check; lb_health_check_max_fails 3; lb_health_check_window 1000",
         "proxy {\n    circuit_breaker true {\n        max_fails 3\n        window \"1000ms\"\n"
         "    }\n}"},
        {"lb_health_check_max_fails 3; lb_health_check #false",
         "proxy {\n    circuit_breaker {\n        max_fails 3\n    }\n    circuit_breaker "
         "false\n}"},
        // A value that is no integer does not even create the sub-block.
        {"lb_health_check_max_fails \"3\"; lb_health_check_window; lb_health_check_window 1.5", ""},
    };
    check_cases(cases);
}

TEST(ProxyRules, RequestHeadersConvertTheirValues) {
    const std::string unknown =
        "Unknown placeholder {nope} was ignored or kept as-is. Please verify manual conversion.";
    const Case cases[] = {
        {R"(proxy_request_header "X-A")", ""},
        {R"(proxy_request_header_remove "X-A")", "proxy {\n    request_header \"-X-A\"\n}"},
        {R"(proxy_request_header "X-Ip" "{client_ip}")",
         "proxy {\n    request_header \"+X-Ip\" \"{{remote.ip}}\"\n}"},
        {R"(proxy_request_header_replace "X-B" "{nope}")",
         "proxy {\n    request_header \"X-B\" \"{nope}\"\n}",
         {unknown}},
        // The value is converted even where it is not used.
        {R"(proxy_request_header 1 "{nope}"; proxy_request_header_remove 2 "{nope}")",
         "",
         {unknown, unknown}},
    };
    check_cases(cases);
}

// `allow_ports` keeps integers and `allow_domains` keeps strings, including the values of
// properties; a list left without values is still printed. For `forward_proxy_auth` the first
// entry is passed over, so a lone `user="u"` gives an empty `basic_auth`. From the entries after
// it, string properties become statements and others are dropped. The `auth_to_*` directives each
// print a separate `auth_to` block.
TEST(ProxyRules, ForwardProxyAndUpstreamAuthentication) {
    const Case cases[] = {
        {R"(forward_proxy { allow_ports 80 "x" 443; allow_domains "a" 1 k="b"; other 1; allow_ports })",
         "forward_proxy {\n    allow_ports 80 443\n    allow_domains \"a\" \"b\"\n    "
         "allow_ports\n}"},
        {"forward_proxy", "forward_proxy {\n}"},
        // Disabled is the default; nothing must read as an enabled proxy.
        {"forward_proxy #false { allow_ports 80 }", ""},
        {R"(forward_proxy_auth "x" username="u" 3 password="p" other=1)",
         "basic_auth {\n    username \"u\"\n    password \"p\"\n}"},
        {R"(forward_proxy_auth user="u")", "basic_auth {\n}"},
        // A property names a statement only when the name is an identifier.
        {R"(forward_proxy_auth "x" user.name="u" password="p" "2fa"="y")",
         "basic_auth {\n    password \"p\"\n}",
         {left_out_property("user.name", "forward_proxy_auth"),
          left_out_property("2fa", "forward_proxy_auth")},
         {left_out_property("user.name", "forward_proxy_auth", true),
          left_out_property("2fa", "forward_proxy_auth", true)}},
        {R"(auth_to "http://auth"; auth_to 1; auth_to_no_verification; auth_to_no_verification #false)",
         "auth_to \"http://auth\"\nauth_to {\n    no_verification true\n}\n"
         "auth_to {\n    no_verification false\n}"},
        {R"(auth_to_copy; auth_to_copy "Cookie" 1 h="X-User")",
         "auth_to {\n    copy\n}\nauth_to {\n    copy \"Cookie\" \"X-User\"\n}"},
    };
    check_cases(cases);
}

// An integer whose low 64 bits are the smallest one leaves the whole directive out, with nothing
// built around it: no `circuit_breaker`, no `proxy` or `cache` block, no opened forward proxy.
TEST(ProxyRules, ANumberThatNoTextCarriesLeavesItsDirectiveOut) {
    // This is 2^63, whose low 64 bits read as a signed integer are -2^63. The findings are built
    // from it, so a row with another number would need its own value.
    constexpr std::string_view big = "9223372036854775808";
    // `directive` is the name the finding reports. For a number inside a nested block that is the
    // enclosing directive: `allow_ports` holds the bad value, but `forward_proxy` is named and
    // dropped, together with the valid port 80.
    const struct {
        const char* kdl;
        const char* directive;
    } cases[] = {
        {"lb_health_check_max_fails 9223372036854775808", "lb_health_check_max_fails"},
        {"proxy \"http://a\" limit=9223372036854775808", "proxy"},
        {"proxy_concurrent_conns 9223372036854775808", "proxy_concurrent_conns"},
        {"forward_proxy { allow_ports 80 9223372036854775808; }", "forward_proxy"},
        {"error_page 9223372036854775808 \"/e.html\"", "error_page"},
        {"error_config 9223372036854775808 { root \"/e\"; }", "error_config"},
        {"cache_max_entries 9223372036854775808", "cache_max_entries"},
    };
    for (const auto& c : cases) {
        // The empty output shows that the valid parts go too, such as the target of `proxy` and
        // the `root` inside `error_config`.
        const Case one{c.kdl,
                       "",
                       {test::left_out_finding(c.directive, big)},
                       {test::left_out_finding(c.directive, big, true)}};
        check_cases(std::span(&one, 1));
    }
}

// `root` without a string warns, while `mime_type`, `file_cache_control` and `replace` skip
// unusable input silently. `once` is written only for `#false`; `#true`, a string or no property
// gives `replace` without a sub-block. In `replace once=#false "a"` the boolean property takes the
// first position, so there is no search string and nothing is printed.
TEST(FileRules, TranslateFilesCompressionAndReplacement) {
    const std::string no_path = "Directive 'root' was ignored because it is missing a path.";
    const Case cases[] = {
        {R"(root "/srv/www/")", "root \"/srv/www/\""},
        {"root; root 1", "", {}, {no_path, no_path}},
        {R"(index "a.html" 1 k="b.html"; index)", "index \"a.html\" \"b.html\"\nindex"},
        {R"(compressed; etag "x"; precompressed #false; directory_listing; dynamic_compressed #true)",
         "compressed true\netag true\nprecompressed false\ndirectory_listing true\n"
         "dynamic_compressed true"},
        {R"(mime_type "md"; mime_type "md" 1; mime_type "md" "text/markdown")",
         "mime_type \"md\" \"text/markdown\""},
        {R"(file_cache_control "max-age=60"; file_cache_control 60)",
         "file_cache_control \"max-age=60\""},
        {R"(replace "a" "b" once=#false)", "replace \"a\" \"b\" {\n    once false\n}"},
        {R"(replace "a" "b" once=#true; replace "a" "b"; replace "a" "b" once="no")",
         "replace \"a\" \"b\"\nreplace \"a\" \"b\"\nreplace \"a\" \"b\""},
        // Entries count by position, properties too.
        {R"(replace once=#false "a"; replace "a"; replace s="a" "b" once=#false)",
         "replace \"a\" \"b\" {\n    once false\n}"},
        {R"(replace_last_modified #false; replace_filter_types "text/html" 1 "text/css")",
         "replace_last_modified false\nreplace_filter_types \"text/html\" \"text/css\""},
    };
    check_cases(cases);
}

// A bare `cache` opens the gathered block, which is printed after `root` although it was written
// before it. `cache #false` is a statement in the main list and does not stop later settings from
// opening the block as well. A size that is no integer opens nothing.
TEST(FileRules, CacheSettingsCollectInTheCacheBlock) {
    const Case cases[] = {
        {R"(cache; root "/a")", "root \"/a\"\ncache {\n}"},
        {"cache #false", "cache false"},
        {"cache #false; cache_max_entries 100", "cache false\ncache {\n    max_entries 100\n}"},
        {R"(cache_max_entries "100"; cache_max_response_size)", ""},
        {R"(cache_max_response_size 1048576; cache_vary "Accept" 1 "Cookie"; cache_ignore)",
         "cache {\n    max_response_size 1048576\n    vary \"Accept\" \"Cookie\"\n    ignore\n}"},
    };
    check_cases(cases);
}

// The note quotes the path as written, so `/a.b/` keeps the trailing slash that the generated
// pattern drops.
std::string location_note(std::string_view path) {
    return "'location " + std::string(path) +
           "' (with remove_base: false) is simulated using 'if' and 'match' blocks in Kestal 3.";
}

// An operand that is just a placeholder becomes a bare name such as `request.method`; mixed with
// text it stays a string with `{{...}}` inside. Missing or non-string operands end the
// translation, and the left one is checked first. An unknown test such as `is_equl` is dropped
// without a finding, whereas `is_rego` and `set_constant` are dropped with a warning.
TEST(ConditionRules, ConditionsAndTheirTests) {
    const std::string backtracking =
        "Condition 'if_not_regex' may not work correctly, as it uses backtracking regex syntax.";
    const Case cases[] = {
        {R"(condition "ip" { is_remote_ip "10.0.0.1" "2001:db8::1"; is_not_forwarded_for 1 })",
         R"(match ip {
    remote.ip ~ "\\b(?:10\\.0\\.0\\.1|2001:db8::1)\\b"
    request.header.x_forwarded_for !~ "\\b(?:)\\b"
})"},
        // Next to a colon "\b" never matches.
        {R"(condition "ip" { is_remote_ip "10.0.0.1" "::1" })",
         R"~(match ip {
    remote.ip ~ "(?:^|[^0-9A-Za-z_:.])(?:10\\.0\\.0\\.1|::1)(?:$|[^0-9A-Za-z_:.])"
})~"},
        {R"~(condition "p" { is_regex "{path}" "^/a" case_insensitive=#true; is_not_regex "{path}" "^(?!api)" })~",
         R"~(match p {
    request.uri.path ~ "(?i)^/a"
    request.uri.path !~ "^(?!api)"
})~",
         {backtracking}},
        {R"(condition "e" { is_equal "{method}" "GET"; is_not_equal "a{scheme}" "b"; is_language "en" })",
         R"(match e {
    request.method == "GET"
    "a{{request.scheme}}" != "b"
    "en" in
        request.header.accept_language
})"},
        {R"(condition "c" { is_not_equal "a" })", "error: right operand is not a string"},
        {R"(condition "c" { is_not_equal })", "error: left operand is not a string"},
        {R"(condition "c" { is_regex "a" 1 })", "error: right operand is not a string"},
        {R"(condition "c" { is_language 1 })", "error: right operand is not a string"},
        {R"(condition "c"; condition "d" { is_equl "a" "b"; if "x" { } })",
         "match c {\n}\nmatch d {\n}"},
        {R"(condition "c" { is_rego "x"; set_constant })",
         "match c {\n}",
         {"Directive 'is_rego' was ignored as it is a no-op in Kestal 3.",
          "Directive 'set_constant' was ignored as it is a no-op in Kestal 3."}},
        {"condition 1 { }", "error: condition must be a string name"},
    };
    check_cases(cases);
}

// A `use` inside a condition puts the snippet's tests in its place, through further snippets too:
// `get` brings its own test and then the one from `lan`. Using `lan` again afterwards is allowed
// and repeats the test, because it is no longer being expanded.
TEST(ConditionRules, SnippetsInsideConditionsAreTests) {
    // `loop` and `again` use each other, so the cycle closes after two steps. Comparing a snippet
    // with its direct user would miss it; the error names `loop`, the snippet met for the second
    // time.
    const SnippetMap snippets = snippets_of(R"(
        snippet "get" { is_equal "{method}" "GET"; use "lan" }
        snippet "lan" { is_remote_ip "10.0.0.1" }
        snippet "loop" { is_equal "a" "b"; use "again" }
        snippet "again" { use "loop" }
    )");
    const Case cases[] = {
        {R"(condition "c" { use "get"; is_language "en"; use "lan" })",
         R"(match c {
    request.method == "GET"
    remote.ip ~ "\\b(?:10\\.0\\.0\\.1)\\b"
    "en" in
        request.header.accept_language
    remote.ip ~ "\\b(?:10\\.0\\.0\\.1)\\b"
})"},
        {R"(condition "c" { use "missing" })", "error: snippet not found: missing"},
        {R"(condition "c" { use 1 })", "error: use directive must have a snippet name"},
        {R"(condition "c" { use "loop" })", "error: snippet is used inside itself: loop"},
    };
    check_cases(cases, snippets);
}

// An empty `{ }` is accepted, but a missing block is an error. Each nested block gathers its own
// sub-blocks, so `cache` inside `if` is printed there and not at the outer level. An error in a
// snippet reaches the caller unchanged, even through an enclosing `if`.
TEST(ConditionRules, BlocksTranslateTheirChildren) {
    // A snippet is translated when it is used, so `bad` and `self` do no harm to the rows that
    // leave them alone.
    const SnippetMap snippets = snippets_of(R"(
        snippet "backend" { proxy "http://b"; header "X" "y"; lb_algorithm "random" }
        snippet "bad" { location 1 { } }
        snippet "self" { use "self" }
    )");
    // In the `backend` row the snippet's target and `"random"` share one `proxy` block at the
    // place of the `use`. The outer `"first"` is written earlier but goes to the outer block at
    // the very end, so neither algorithm overwrites the other.
    const Case cases[] = {
        {R"(if "c" { root "/a"; cache }; if_not "d" { })",
         "if \"c\" {\n    root \"/a\"\n    cache {\n    }\n}\nif_not \"d\" {\n}"},
        {R"(if "c")", "error: if block must have children"},
        {R"(if_not "c")", "error: if_not block must have children"},
        {"if #true { }", "error: if condition must be a string name"},
        {"if_not { }", "error: if_not condition must be a string name"},
        {R"(error_config 404 { root "/e" }; error_config "x" { })",
         "handle_error 404 {\n    root \"/e\"\n}\nhandle_error {\n}"},
        {"error_config 500", "error: error_config block must have children"},
        // The snippet keeps its own sub-block, at the place of the `use`.
        {R"(lb_algorithm "first"; use "backend"; root "/a")",
         "header \"X\" \"y\"\nproxy {\n    upstream \"http://b\"\n    algorithm \"random\"\n}\n"
         "root \"/a\"\nproxy {\n    algorithm \"first\"\n}"},
        {R"(use "missing")", "error: snippet not found: missing"},
        {"use", "error: snippet node must have a value"},
        {R"(if "c" { use "bad" })", "error: location condition must be a string name"},
    };
    check_cases(cases, snippets);

    // Checked apart from the table because only the presence of an error matters here, not its
    // wording.
    const test::Translated endless =
        test::translate_kdl(R"(use "self")", kdl2kestal::rules::directive_rules(), snippets);
    EXPECT_TRUE(endless.error) << "a snippet that uses itself must end with an error";
}

// The pattern drops trailing slashes, escapes the rest and ends with `(?:$|/)`: `/a.b/` gives
// `^/a\.b(?:$|/)`, which matches `/a.b` and `/a.b/x` but not `/a.bc`. For `//` nothing is left
// before the ending. Only a boolean `remove_base=#true` gives a real `location`; `"yes"` still
// leads to the simulation. There the note is recorded before the children are checked, so a
// missing block gives an error and a note.
TEST(ConditionRules, LocationsAndTheWwwRedirect) {
    const Case cases[] = {
        {R"(location "/a.b/" { root "/x" })",
         R"~(match kestal2__location_ID {
    request.uri.path ~ "^/a\\.b(?:$|/)"
}
if "kestal2__location_ID" {
    root "/x"
})~",
         {location_note("/a.b/")}},
        {R"(location "/" remove_base=#true { root "/x" })", "location \"/\" {\n    root \"/x\"\n}"},
        {R"(location "//" remove_base="yes" { })",
         "match kestal2__location_ID {\n    request.uri.path ~ \"^(?:$|/)\"\n}\n"
         "if \"kestal2__location_ID\" {\n}",
         {location_note("//")}},
        {R"(location "/a" remove_base=#true)", "error: location block must have children"},
        {R"(location "/a")", "error: location block must have children", {location_note("/a")}},
        {"location 1 { }", "error: location condition must be a string name"},
        {"wwwredirect #false", ""},
        {"wwwredirect",
         R"(match kestal2__wwwredirect_ID {
    request.host !~ "^www\\."
}
if "kestal2__wwwredirect_ID" {
    status 301 {
        location "{{request.scheme}}://www.{{request.host}}{{request.uri}}"
    }
})",
         {"'wwwredirect' is simulated using 'if' and 'status 301' blocks in Kestal 3."}},
    };
    check_cases(cases);
}

// Each simulated construct draws its own name, and its `if` refers to its match block.
TEST(ConditionRules, GeneratedNamesPairMatchAndIf) {
    // Reads the statements directly, since `output_of` would replace the random parts that are
    // examined here.
    const test::Translated result =
        test::translate_kdl(R"(location "/a" { }; location "/a" { }; wwwredirect)",
                            kdl2kestal::rules::directive_rules());
    // Three constructs give a match block and an `if` each. The check must be fatal, because the
    // loop reads the statements by index up to the sixth.
    ASSERT_EQ(result.statements.size(), 6U);
    // The first group holds the whole generated name, which is what the `if` has to quote; the
    // inner group only lists the two kinds. The random part is accepted as 1 to 16 lowercase hex
    // digits.
    const std::regex match_name("^match (kestal2__(location|wwwredirect)_[0-9a-f]{1,16}) \\{");
    std::vector<std::string> names;
    // Even positions hold the match blocks and the following odd ones their `if`, so the step is
    // two.
    for (std::size_t i = 0; i < 6; i += 2) {
        std::smatch found;
        ASSERT_TRUE(std::regex_search(result.statements[i], found, match_name))
            << result.statements[i];
        names.push_back(found[1]);
        EXPECT_TRUE(result.statements[i + 1].starts_with("if \"" + names.back() + "\" {"))
            << result.statements[i + 1];
    }
    // The first two come from the same path, so their random parts alone can tell them apart. The
    // third has another prefix and differs anyway.
    EXPECT_NE(names[0], names[1]);
}

// `header` and `header_replace` print the same statement and warn when a name or value is missing;
// `header_remove` prefixes the name with `-` and skips silently. Switches named by a negative are
// inverted: a bare `no_redirect_to_https` gives `https_redirect false` and `#false` gives `true`,
// while `allow_double_slashes` keeps its sense. `error_page` needs an integer code and a path, so
// `"404"` is skipped.
TEST(HeaderRules, TranslateHeadersAndSwitches) {
    const std::string missing =
        "Directive 'header' was ignored because it is missing a name or value.";
    const std::string unknown =
        "Unknown placeholder {nope} was ignored or kept as-is. Please verify manual conversion.";
    const Case cases[] = {
        {R"(header "X-A")", "", {}, {missing}},
        {R"(header_replace "X-A" 1)",
         "",
         {},
         {"Directive 'header_replace' was ignored because it is missing a name or value."}},
        {"header_remove; header_remove 1", ""},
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
         "admin_email \"admin@example.com\""},
        {R"(error_page "404" "/e.html"; error_page 404; error_page 404 "/e.html")",
         "error_page 404 \"/e.html\""},
    };
    check_cases(cases);
}

TEST(HeaderRules, RewriteKeepsItsPatternAndBooleanOptions) {
    const Case cases[] = {
        {R"~(rewrite "^/(?=a)" "/b")~",
         R"~(rewrite "^/(?=a)" "/b")~",
         {"Directive 'rewrite' may not work correctly, as it uses backtracking regex syntax."}},
        {R"~(rewrite "^/old/(.*)" "/new/{path}" last=#true other="x" #false)~",
         "rewrite \"^/old/(.*)\" \"/new/{path}\" {\n    last true\n}"},
        {R"(rewrite "a" "b"; rewrite "a"; rewrite "a" 1)", "rewrite \"a\" \"b\""},
        {R"(rewrite "^/a" "/b" "last rule"=#true "x\n}\nroot"=#true)",
         "rewrite \"^/a\" \"/b\"",
         {left_out_property("last rule", "rewrite"), left_out_property("x\n}\nroot", "rewrite")},
         {left_out_property("last rule", "rewrite", true),
          left_out_property("x\n}\nroot", "rewrite", true)}},
    };
    check_cases(cases);
}

}  // namespace
}  // namespace kestal
