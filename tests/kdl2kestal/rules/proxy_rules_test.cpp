// The rules of the reverse-proxy, load-balancing, forward-proxy and upstream-authentication
// directives.

#include <gtest/gtest.h>

#include <string>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

// The tests trace how flat proxy directives are grouped into blocks. Targets, switches, health
// checks and upstream headers meet in one `proxy` block, whereas each `proxy_srv` and each
// `auth_to_*` option that needs a block gets its own. Connection limits stay in the main list.
// This message is shared by the cases in which `proxy` has no target, which still write an empty
// block beside the warning.
const std::string missing_target = "Directive 'proxy' was ignored because it is missing a target.";

TEST(ProxyRules, TranslateTargetsPropertiesAndSwitches) {
    // A property is never taken as the target, so `proxy idle_timeout=5000` lacks one and its
    // timeout is not written either. Only the first positional target counts, and property names
    // are case-sensitive: `Limit=3` is not `limit`. `unix` adds a second upstream beside the
    // target. The `proxy_srv` blocks come before the shared block, even though `lb_algorithm`
    // stands between them in the input.
    const RuleCase cases[] = {
        {"proxy", "proxy {\n}", {}, {missing_target}},
        {"proxy idle_timeout=5000", "proxy {\n}", {}, {missing_target}},
        {R"(proxy "http://a" idle_timeout="5s" "http://b" Limit=3)",
         "proxy {\n    upstream \"http://a\"\n}"},
        {R"(proxy "http://a" unix="/run/app.sock" limit=5)",
         "proxy {\n    upstream \"http://a\"\n    upstream \"http://unix\" {\n        unix "
         "\"/run/app.sock\"\n    }\n    limit 5\n}"},
        // Beyond 64 bits `idle_timeout` is written in full, as a text.
        {R"(proxy "t" idle_timeout=18446744073709551621)",
         "proxy {\n    upstream \"t\"\n    idle_timeout \"18446744073709551621ms\"\n}"},
        {"proxy_http2_only #false; lb_retry_connection; proxy_no_verification \"x\"; "
         "proxy_intercept_errors; proxy_keepalive #false; proxy_http2",
         "proxy {\n    http2_only false\n    retry_connection true\n    no_verification true\n"
         "    intercept_errors true\n    keepalive false\n    http2 true\n}"},
        {R"(lb_algorithm "round_robin"; lb_algorithm 1; proxy_proxy_header "v2"; proxy_proxy_header)",
         "proxy {\n    algorithm \"round_robin\"\n    proxy_header \"v2\"\n}",
         {},
         {ignored("lb_algorithm", "its first value is not a string"),
          ignored("proxy_proxy_header", "it has no value")}},
        {R"(proxy_srv "_http._tcp.a"; lb_algorithm "random"; proxy_srv "_http._tcp.a"; proxy_srv 1)",
         "proxy {\n    srv \"_http._tcp.a\"\n}\nproxy {\n    srv \"_http._tcp.a\"\n}\n"
         "proxy {\n    algorithm \"random\"\n}",
         {},
         {ignored("proxy_srv", "its first value is not a string")}},
        {R"(proxy_concurrent_conns 10; proxy_concurrent_conns "x"; auth_to_concurrent_conns 4)",
         "proxy_concurrent_conns 10\nauth_to_concurrent_conns 4",
         {},
         {ignored("proxy_concurrent_conns", "its first value is not an integer")}},
    };
    check_rules(cases);
}

TEST(ProxyRules, HealthCheckSettingsJoinTheFirstCircuitBreaker) {
    // The order of the input matters. When `lb_health_check` comes first, later settings go into
    // the sub-block it opened. When a setting comes first, it opens a `circuit_breaker` without a
    // value, and the later `lb_health_check #false` adds a second one instead of changing the
    // first. `lb_health_check_window` takes milliseconds, so 1000 becomes "1000ms".
    const RuleCase cases[] = {
        {"lb_health_check; lb_health_check_max_fails 3; lb_health_check_window 1000",
         "proxy {\n    circuit_breaker true {\n        max_fails 3\n        window \"1000ms\"\n"
         "    }\n}"},
        {"lb_health_check_max_fails 3; lb_health_check #false",
         "proxy {\n    circuit_breaker {\n        max_fails 3\n    }\n    circuit_breaker "
         "false\n}"},
        // A value that is no integer does not even create the sub-block.
        {"lb_health_check_max_fails \"3\"; lb_health_check_window; lb_health_check_window 1.5",
         "",
         {},
         {ignored("lb_health_check_max_fails", "its first value is not an integer"),
          ignored("lb_health_check_window", "it has no value"),
          ignored("lb_health_check_window", "its first value is not an integer")}},
    };
    check_rules(cases);
}

TEST(ProxyRules, RequestHeadersConvertTheirValues) {
    const std::string unknown =
        "Unknown placeholder {nope} was ignored or kept as-is. Please verify manual conversion.";
    // The operation is carried by the prefix of the name: `+` adds, `-` removes, and no prefix
    // replaces. In the last case neither directive has a usable name and
    // `proxy_request_header_remove` needs no value at all, yet both values are converted, so the
    // same note is expected twice.
    const RuleCase cases[] = {
        {R"(proxy_request_header "X-A")",
         "",
         {},
         {ignored("proxy_request_header", "it has no second value")}},
        {R"(proxy_request_header_remove "X-A")", "proxy {\n    request_header \"-X-A\"\n}"},
        {R"(proxy_request_header "X-Ip" "{client_ip}")",
         "proxy {\n    request_header \"+X-Ip\" \"{{remote.ip}}\"\n}"},
        {R"(proxy_request_header_replace "X-B" "{nope}")",
         "proxy {\n    request_header \"X-B\" \"{nope}\"\n}",
         {unknown}},
        // The value is converted even where it is not used.
        {R"(proxy_request_header 1 "{nope}"; proxy_request_header_remove 2 "{nope}")",
         "",
         {unknown, unknown},
         {ignored("proxy_request_header", "its first value is not a string"),
          ignored("proxy_request_header_remove", "its first value is not a string")}},
    };
    check_rules(cases);
}

TEST(ProxyRules, ForwardProxyAndUpstreamAuthentication) {
    // Inside `forward_proxy`, `allow_ports` keeps integers and `allow_domains` keeps strings,
    // including the value of a property such as `k="b"`; an unknown child is passed over.
    // `forward_proxy_auth` writes `username` and `password` only, so `user="u"` leaves an empty
    // block without a finding, while a name that is no identifier is reported in both lists. The
    // `auth_to` options are not merged: two `auth_to_no_verification` directives give two blocks.
    const RuleCase cases[] = {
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
         "auth_to {\n    no_verification false\n}",
         {},
         {ignored("auth_to", "its first value is not a string")}},
        {R"(auth_to_copy; auth_to_copy "Cookie" 1 h="X-User")",
         "auth_to {\n    copy\n}\nauth_to {\n    copy \"Cookie\" \"X-User\"\n}"},
    };
    check_rules(cases);
}

// An integer that no text carries leaves the whole directive out, with nothing built around it:
// no `circuit_breaker`, no `proxy` block, no opened forward proxy.
TEST(ProxyRules, ANumberThatNoTextCarriesLeavesItsDirectiveOut) {
    // 18446744073709551621 is 2^64 + 5, and as a `limit` it must not shrink to 5. The same number
    // is accepted for `idle_timeout`, which is written as text. In the last case the number sits
    // in a child, but the whole `forward_proxy` goes, with port 80 as well: keeping the block
    // without its port list would change what it permits.
    const RuleCase cases[] = {
        left_out_case("lb_health_check_max_fails 9223372036854775808", "lb_health_check_max_fails",
                      "9223372036854775808"),
        left_out_case("proxy \"http://a\" limit=9223372036854775808", "proxy",
                      "9223372036854775808"),
        left_out_case("proxy \"t\" limit=18446744073709551621", "proxy", "18446744073709551621"),
        left_out_case("proxy_concurrent_conns 9223372036854775808", "proxy_concurrent_conns",
                      "9223372036854775808"),
        left_out_case("forward_proxy { allow_ports 80 9223372036854775808; }", "forward_proxy",
                      "9223372036854775808"),
    };
    check_rules(cases);
}

}  // namespace
}  // namespace kestal::test
