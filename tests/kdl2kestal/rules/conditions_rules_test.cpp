// The rules of the control-flow directives: conditions and their tests, conditional and error
// blocks, locations, snippets used in a block, and the redirect to www.

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

using kdl2kestal::SnippetMap;

// The snippets of `text`, written as top-level `snippet "name" { ... }` nodes.
SnippetMap snippets_of(std::string_view text) {
    SnippetMap snippets;
    // The nodes live just as long as this loop, so their children can be moved out instead of
    // copied.
    for (KdlNode& node : kdl_nodes(text)) {
        // Each node must have a string as its first entry and a block of children. Of two snippets
        // with the same name the later one stays.
        snippets[*node.entries.at(0).value.string_if()] = std::move(node.children.value());
    }
    return snippets;
}

// Goes with locations whose `remove_base` is not the boolean `#true`: those that leave it out, and
// also the one that gives the string "yes".
std::string location_note(std::string_view path) {
    return "'location " + std::string(path) +
           "' (with remove_base: false) is simulated using 'if' and 'match' blocks in Kestal 3.";
}

TEST(ConditionRules, ConditionsAndTheirTests) {
    // Called for by the lookahead in `^(?!api)`; the plain `^/a` in the same condition brings no
    // message.
    const std::string backtracking =
        "Condition 'if_not_regex' may not work correctly, as it uses backtracking regex syntax.";
    // Addresses are joined by `|` with their dots escaped for the regex, and each backslash is
    // doubled again inside the quoted string. Values that are not strings drop out, so
    // `is_not_forwarded_for 1` leaves an empty group. `2001:db8::1` starts and ends with a word
    // character and keeps `\b`, while `::1` starts with a colon and switches the whole pattern to
    // spelled-out boundaries. A lone `{method}` becomes a bare variable, but `a{scheme}` a string
    // with the variable inside. The left operand is checked before the right.
    const RuleCase cases[] = {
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
    check_rules(cases);
}

TEST(ConditionRules, SnippetsInsideConditionsAreTests) {
    // `get` uses `lan`, so nested uses must expand as well. `loop` and `again` use each other,
    // which puts the cycle one level down, where a check for direct self-use would miss it.
    const SnippetMap snippets = snippets_of(R"(
        snippet "get" { is_equal "{method}" "GET"; use "lan" }
        snippet "lan" { is_remote_ip "10.0.0.1" }
        snippet "loop" { is_equal "a" "b"; use "again" }
        snippet "again" { use "loop" }
    )");
    // Using `lan` twice, through `get` and directly, is allowed: its test is written at the place
    // of each use. An error needs a snippet met again within its own expansion, as in loop, again,
    // loop, and it names that snippet.
    const RuleCase cases[] = {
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
    check_rules(cases, snippets);
}

TEST(ConditionRules, BlocksTranslateTheirChildren) {
    // `bad` holds a location without a string name, to show that an error inside a snippet reaches
    // the block that uses it.
    const SnippetMap snippets = snippets_of(R"(
        snippet "backend" { proxy "http://b"; header "X" "y"; lb_algorithm "random" }
        snippet "bad" { location 1 { } }
        snippet "self" { use "self" }
    )");
    // `proxy` and `lb_algorithm` collect in one `proxy` block written after the other statements
    // of their level, which is why `header` comes first in the expansion of `backend`. A status
    // that is not a number, as in `error_config "x"`, gives a `handle_error` for no particular
    // status. 9223372036854775808 is one more than a signed 64-bit integer can hold.
    const RuleCase cases[] = {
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
        // A number that no text carries leaves the block out, children and all.
        left_out_case("error_config 9223372036854775808 { root \"/e\"; }", "error_config",
                      "9223372036854775808"),
    };
    check_rules(cases, snippets);

    // Run apart from the table because any error will do here, whatever its wording.
    const test::Translated endless =
        translate_kdl(R"(use "self")", kdl2kestal::rules::directive_rules(), snippets);
    EXPECT_TRUE(endless.error) << "a snippet that uses itself must end with an error";
}

// What snippets that use others many times over expand to doubles at every level; it ends with
// an error long before it fills the memory, in a block and in a condition alike.
TEST(ConditionRules, SnippetsUsedManyTimesOverEndWithAnError) {
    // Forty doublings would give 2^40, about 1.1 trillion directives, so the test can end only if
    // the expansion is counted while it grows and not afterwards.
    const SnippetMap snippets =
        snippets_of(doubling_snippets("s", R"(header "X" "v")", 40) +
                    doubling_snippets("t", R"(is_remote_ip "10.0.0.1")", 40));
    constexpr std::string_view too_large =
        "error: snippets expand to more than 4000000 nodes (do snippets use others many times "
        "over?)";
    const RuleCase cases[] = {
        {R"(use "s40")", too_large},
        {R"(if "c" { use "s2"; use "s40"; })", too_large},
        {R"(condition "c" { use "t40" })", too_large},
    };
    check_rules(cases, snippets);
}

TEST(ConditionRules, LocationsAndTheWwwRedirect) {
    const RuleCase cases[] = {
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
    check_rules(cases);
}

// Each simulated construct draws its own name, and its `if` refers to its match block.
TEST(ConditionRules, GeneratedNamesPairMatchAndIf) {
    const test::Translated result =
        translate_kdl(R"(location "/a" { }; location "/a" { }; wwwredirect)",
                      kdl2kestal::rules::directive_rules());
    // Two statements for each of the three directives, a match block and then its `if`; the loop
    // below relies on this and reads them in pairs.
    ASSERT_EQ(result.statements.size(), 6U);
    const std::regex match_name("^match (kestal2__(location|wwwredirect)_[0-9a-f]{1,16}) \\{");
    std::vector<std::string> names;
    for (std::size_t i = 0; i < 6; i += 2) {
        std::smatch found;
        // Must stop the test on a mismatch, because `found[1]` is used as the name right after.
        ASSERT_TRUE(std::regex_search(result.statements[i], found, match_name))
            << result.statements[i];
        names.push_back(found[1]);
        EXPECT_TRUE(result.statements[i + 1].starts_with("if \"" + names.back() + "\" {"))
            << result.statements[i + 1];
    }
    // The two locations have the same path, so a name made from the path alone would come out
    // equal. The third name differs by its prefix anyway.
    EXPECT_NE(names[0], names[1]);
}

}  // namespace
}  // namespace kestal::test
