// The rules of the gateway, access and status directives.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

// Each test lists KDL inputs next to the configuration text they must become, and `check_rules`
// translates every input with the rules of all families, not just the gateway ones. A case holds
// the input, the expected statements, the notes and the warnings, in that order; a list left out
// is empty. Where the expected text begins with `error: `, the directive ends the translation, and
// that message stands in place of all statements. The cases separate three outcomes for unfitting
// values: an entry that is passed over, a directive that is dropped with a warning, and an error
// that stops everything.
TEST(GatewayRules, GatewayInterfaces) {
    // Directives of one interface are not merged: each one opens its own block, and `cgi #false`
    // opens none. The backend is the first value even when that value belongs to a property. So
    // `fcgi pass="no" pass=#false` takes "no" as its backend, and since the first `pass` is no
    // boolean, the later `#false` does not count and `pass true` is written.
    const RuleCase cases[] = {
        {"cgi; cgi #true; cgi #false", "cgi {\n}\ncgi {\n}"},
        {"cgi; cgi_extension \".cgi\" 5 \".pl\"",
         "cgi {\n}\ncgi {\n    extension \".cgi\"\n    extension \".pl\"\n}"},
        {"cgi_extension 5; fcgi_extension",
         "",
         {},
         {ignored("cgi_extension", "it has no string value"),
          ignored("fcgi_extension", "it has no string value")}},
        {"cgi_interpreter \".pl\" #true \"perl\"; cgi_interpreter",
         "cgi {\n    interpreter \".pl\" false \"perl\"\n    interpreter\n}"},
        {"cgi_environment \"A\" \"1\" \"x\"; scgi_environment \"B\" \"2\"",
         "cgi {\n    environment \"A\" \"1\"\n}\nscgi {\n    environment \"B\" \"2\"\n}"},
        {"cgi_environment \"A\"; fcgi_environment 1 \"x\"",
         "",
         {},
         {"Directive 'cgi_environment' was ignored because it is missing a name or value.",
          "Directive 'fcgi_environment' was ignored because it is missing a name or value."}},
        {"scgi \"127.0.0.1:4000\"; scgi 4000; fcgi_php \"unix:/php.sock\"; fcgi_php",
         "scgi \"127.0.0.1:4000\"\nfcgi_php \"unix:/php.sock\"",
         {},
         {ignored("scgi", "its first value is not a string"),
          ignored("fcgi_php", "it has no value")}},
        {"fcgi \"127.0.0.1:9000\" pass=#false; fcgi; fcgi pass=\"no\" pass=#false; "
         "fcgi_extension \".php\"",
         "fcgi {\n    backend \"127.0.0.1:9000\"\n    pass false\n}\n"
         "fcgi {\n    pass true\n}\n"
         "fcgi {\n    backend \"no\"\n    pass true\n}\n"
         "fcgi {\n    extension \".php\"\n}"},
    };
    check_rules(cases);
}

// A name that is no identifier would not read back, or would add statements; dropping the user
// could leave a site without authentication.
std::string refused_user(std::string_view name) {
    // The name goes into the message exactly as given, so a caller passes it in the form the
    // message shows, with escapes still spelled out.
    std::string message = "error: user '";
    message.append(name).append(
        "' cannot be written in the configuration language: user names must be identifiers");
    return message;
}

TEST(GatewayRules, AccessControl) {
    // The cases below pick these messages by index, so the two lists must keep the same order. In
    // the second name the C++ text holds a backslash and an `n`, not a line break: KDL turns the
    // pair into a line break in the name, and the message must show it escaped again. The array
    // lives until the checks are over, so a case may refer to its strings.
    const std::string refused[] = {refused_user("john doe"), refused_user("a\\n}\\nroot /etc"),
                                   refused_user("true"), refused_user("john.doe"),
                                   refused_user("alice@example.com")};
    // For `limit` the first property of a name counts and the output order is fixed: `rate=2.5
    // rate=7` writes 2.5, and `rate` precedes `burst` even when given after it. A text such as
    // `rate="10"` is passed over, which leaves an empty block. The `user` errors show the order of
    // the checks: first a name that is a string, then a hash that is a string, then the name's
    // form. That is why `john.doe` without a hash is told about the hash, and with one about the
    // name.
    const RuleCase cases[] = {
        {"trust_x_forwarded_for; trust_x_forwarded_for #false",
         "client_ip_from_header \"x-forwarded-for\" {\n    trusted_proxy \"0.0.0.0/0\"\n}"},
        {"block \"a\" 5 \"b\"; allow \"10.0.0.0/8\"; block 1",
         "block \"a\"\nblock \"b\"\nallow \"10.0.0.0/8\"",
         {},
         {ignored("block", "it has no string value")}},
        {"abort; abort #false; abort \"x\"", "abort true\nabort false\nabort true"},
        {"limit burst=5 rate=10", "rate_limit {\n    rate 10\n    burst 5\n}"},
        {"limit rate=2.5 rate=7 burst=\"x\"", "rate_limit {\n    rate 2.5\n}"},
        {"limit rate=\"10\"", "rate_limit {\n}"},
        {"limit #false rate=1", "rate_limit false"},
        {"user \"ann\" \"$argon2id$a\"; user \"bob\" \"$argon2id$b\"",
         "basic_auth {\n    users {\n        ann \"$argon2id$a\"\n    }\n"
         "    users {\n        bob \"$argon2id$b\"\n    }\n}"},
        // A user without a name or a hash would leave the site open.
        {"user \"ann\" \"$argon2id$a\"; user \"bob\"",
         "error: user 'bob' must have a password hash: it has no second value"},
        {"user \"eve\" 5",
         "error: user 'eve' must have a password hash: its second value is not a string"},
        {"user \"a\\nb\" #null",
         "error: user 'a\\nb' must have a password hash: its second value is not a string"},
        {"user \"john.doe\"",
         "error: user 'john.doe' must have a password hash: it has no second value"},
        {"user", "error: user must have a name: it has no value"},
        {"user 5 \"$h\"", "error: user must have a name: its first value is not a string"},
        {"user \"john doe\" \"$h\"", refused[0]},
        {"user \"a\\n}\\nroot /etc\" \"$h\"", refused[1]},
        {"user \"true\" \"$h\"", refused[2]},
        {"user \"john.doe\" \"$argon2id$h\"", refused[3]},
        {"user \"alice@example.com\" \"$h\"", refused[4]},
    };
    check_rules(cases);
}

TEST(GatewayRules, Status) {
    // Only the pattern with a lookahead calls for this note. The plain `^/a$` beside it adds none,
    // so one note is expected for two `regex` statements.
    const std::string backtracking =
        "Directive 'status' may not work correctly, as it uses backtracking regex syntax.";
    // Code 401 is settled before its properties are looked at for notes: its lookahead pattern
    // brings no backtracking note, and no statement is written. In the last case the error also
    // discards the `block "a"` that was already translated.
    const RuleCase cases[] = {
        {"status 404 location=\"/x\" body=\"gone\" url=\"/old\" other=\"y\" url=1",
         "status 404 {\n    location \"/x\"\n    body \"gone\"\n    url \"/old\"\n}"},
        {"status 403", "status 403 {\n}"},
        {"status 404 regex=\"^(?!api)\" regex=\"^/a$\"",
         "status 404 {\n    regex \"^(?!api)\"\n    regex \"^/a$\"\n}",
         {backtracking}},
        {"status 301 location=\"/new/{path}\"",
         "status 301 {\n    location \"/new/{{request.uri.path}}\"\n}"},
        {"status 302 location=\"/{nope}\"",
         "status 302 {\n    location \"/{nope}\"\n}",
         {"Unknown placeholder {nope} was ignored or kept as-is. Please verify manual "
          "conversion."}},
        {"status 401 body=\"x\" regex=\"(?=a)\"",
         "",
         {"Manual review recommended for 'status 401' (Basic Auth). Kestal 3 uses a different "
          "approach for authentication."},
         {"Directive 'status 401' was detected but automatic conversion is incomplete. Manual "
          "configuration is required."}},
        {"status \"404\"", "error: status code must be an integer"},
        {"status", "error: status code must be an integer"},
        {"status 4.5", "error: status code must be an integer"},
        {"block \"a\"; status code=\"404\"; block \"b\"", "error: status code must be an integer"},
    };
    check_rules(cases);
}

// Integers outside the signed 64-bit range or the smallest one, and floats without a decimal
// text, leave their directive out, whether it would have failed without a value or been skipped;
// the enclosing statement is not built.
TEST(GatewayRules, ANumberThatNoTextCarriesLeavesItsDirectiveOut) {
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds.
    // 18446744073709551816 is 2^64 + 200 and 18446744073709552017 is 2^64 + 401, so cutting them
    // to 64 bits would give a valid status code. One such number drops the whole directive:
    // `rate=1` is lost together with `burst=#-inf`. The float 9.2e18 still lies below 2^63 and is
    // written as a plain integer, without an exponent.
    const RuleCase cases[] = {
        left_out_case("status 9223372036854775808 body=\"x\"", "status", "9223372036854775808"),
        // Beyond 64 bits, never the low bits: 200, or the 401 of basic authentication.
        left_out_case("status 18446744073709551816 url=\"/a\"", "status", "18446744073709551816"),
        left_out_case("status 18446744073709552017", "status", "18446744073709552017"),
        left_out_case("limit rate=1e19 burst=5", "limit", "1e+19"),
        left_out_case("limit burst=#nan", "limit", "#nan"),
        left_out_case("limit rate=1 burst=#-inf", "limit", "#-inf"),
        left_out_case("limit rate=170141183460469231731687303715884105727", "limit",
                      "170141183460469231731687303715884105727"),
        // The neighbour of the limit is written.
        {"limit rate=9.2e18", "rate_limit {\n    rate 9200000000000000000\n}"},
    };
    check_rules(cases);
}

}  // namespace
}  // namespace kestal::test
