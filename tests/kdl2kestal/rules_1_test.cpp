// The TLS, gateway, logging and network directive rules, through the block translator: KDL text
// in, the printed block, its TODO notes and warnings, or the error out.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "block_translator.hpp"
#include "kdl/kdl.hpp"
#include "kestalconf/printer.hpp"
#include "rules/rule_tables.hpp"
#include "run_state.hpp"
#include "translate_support.hpp"

namespace kestal::kdl2kestal {
namespace {

// Feeds small KDL texts to the block translator with the rules from `directive_rules` and compares
// what comes out with literal expectations. `translate` parses the text, translates the nodes,
// prints the resulting statements and collects notes, warnings or the error into one value. Two
// table runners use it: `check` for input that must translate, and `check_errors` for input that
// must end with a given message. The tests are mostly tables, so new behaviour is normally covered
// by a new row. The snippet map and the conversion context are made anew for each call, so no row
// depends on the rows before it.
struct Translated {
    std::string text;  // the block's statements, printed one after another
    std::vector<std::string> todos;
    std::vector<std::string> warnings;
    std::string error;
};

// Malformed KDL is reported as a test failure and gives an empty result, so a typing slip in a row
// shows up as a KDL problem first. When the translation fails, `text` stays empty and `error` is
// set; otherwise `error` stays empty, which is what `check` tests first.
Translated translate(std::string_view kdl) {
    auto nodes = parse_kdl_document(kdl);
    if (!nodes) {
        // `ADD_FAILURE` records the failure without leaving the function. The fatal GoogleTest
        // macros return without a value and would not compile in a function that has to return
        // one.
        ADD_FAILURE() << "KDL: " << nodes.error();
        return {};
    }
    const SnippetMap snippets;
    ConversionContext context;
    Translated result;
    if (auto block = translate_block(*nodes, rules::directive_rules(), snippets, context)) {
        for (const Statement& statement : block->statements) {
            // The newline is added after every statement, so a non-empty expected text must end
            // with one, and a block without statements gives the empty string rather than a blank
            // line.
            result.text += kestalconf::print_statement(statement) + "\n";
        }
        // Runs for every block that translates, so a row's output has to satisfy this helper as
        // well as match its expected text.
        test::expect_block_reads_back(*block);
    } else {
        result.error = block.error();
    }
    // Moved out after both branches, because notes may have been recorded before an error ended
    // the translation.
    result.todos = std::move(context.todos);
    result.warnings = std::move(context.warnings);
    return result;
}

struct Case {
    const char* kdl;
    const char* printed;
    std::vector<std::string> todos = {};
    std::vector<std::string> warnings = {};
};

// Uses `EXPECT` so that one failing row does not hide the rows after it. The trace puts the row's
// KDL into the failure message; without it the rows of a table could hardly be told apart, as they
// share the same assertions.
void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kdl);
        const Translated result = translate(c.kdl);
        EXPECT_EQ(result.error, "");
        EXPECT_EQ(result.text, c.printed);
        EXPECT_EQ(result.todos, c.todos);
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

// `message` owns its text because some rows build it at run time, as the user name rows do with
// `refused`.
struct ErrorCase {
    const char* kdl;
    std::string message;
};

// Compares the message alone; notes and warnings recorded before the error are not looked at. A
// translation that succeeds leaves `error` empty and so fails the row.
void check_errors(const std::vector<ErrorCase>& cases) {
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.kdl);
        EXPECT_EQ(translate(c.kdl).error, c.message);
    }
}

// Two kinds of `tls` block come out. A certificate and key pair becomes a block of its own where
// it was written, while the other TLS directives collect in one block that follows the main
// statements. In the last row the pair is written third but printed first, and both `min_version`
// values survive in input order.
TEST(TlsRules, ManualPairStaysInPlaceAndTheRestGathersAtTheEnd) {
    check({
        {"tls \"c.pem\" \"k.pem\"",
         "tls {\n    provider \"manual\"\n    cert \"c.pem\"\n    key \"k.pem\"\n}\n"},
        {"tls \"c.pem\"", "tls {\n}\n"},
        {"tls 1 \"k.pem\"", "tls {\n}\n"},
        {"auto_tls; tls_min_version \"1.2\"; tls \"c\" \"k\"; tls_min_version \"1.3\"",
         "tls {\n    provider \"manual\"\n    cert \"c\"\n    key \"k\"\n}\n"
         "tls {\n    provider \"acme\"\n    min_version \"1.2\"\n    min_version \"1.3\"\n}\n"},
    });
}

// Settings that share the gathered `tls` block are appended, not merged, so a repeated directive
// gives a repeated statement. A value of the wrong kind usually skips the directive without a
// note: `auto_tls_eab` needs two strings and drops a third, and `auto_tls_cache 1` leaves no
// trace. In `tls_cipher_suite first="A" "B"` the property counts as the first entry, so `"A"` is
// the value.
TEST(TlsRules, SubBlockSettings) {
    check({
        {"auto_tls; auto_tls \"x\"; auto_tls 3; auto_tls #false",
         "tls {\n    provider \"acme\"\n    provider \"acme\"\n    provider \"acme\"\n}\n"},
        {"auto_tls_letsencrypt_production #true; auto_tls_letsencrypt_production #false\n"
         "auto_tls_directory #true; auto_tls_directory \"https://ca/dir\"\n"
         "auto_tls_letsencrypt_production 1; auto_tls_directory",
         "tls {\n"
         "    directory \"https://acme-v02.api.letsencrypt.org/directory\"\n"
         "    directory \"https://acme-staging-v02.api.letsencrypt.org/directory\"\n"
         "    directory \"https://acme-v02.api.letsencrypt.org/directory\"\n"
         "    directory \"https://ca/dir\"\n"
         "}\n"},
        {"auto_tls_on_demand #false; auto_tls_on_demand 5; auto_tls_on_demand\n"
         "auto_tls_profile \"short\"; auto_tls_no_verification #null",
         "tls {\n    on_demand false\n    on_demand true\n    profile \"short\"\n"
         "    no_verification true\n}\n"},
        {"auto_tls_eab \"id\"; auto_tls_eab \"id\" \"key\" \"more\"; auto_tls_save_data \"a\" "
         "\"b\"",
         "tls {\n    eab \"id\" \"key\"\n    save \"a\" \"b\"\n}\n"},
        {"auto_tls_cache 1; auto_tls_contact; auto_tls_post_obtain_command \"run\" \"arg\"\n"
         "tls_cipher_suite first=\"A\" \"B\"",
         "tls {\n    post_obtain_command \"run\"\n    cipher_suite \"A\"\n}\n"},
        {"tls_client_certificate \"ca.pem\"; tls_client_certificate #true; "
         "tls_client_certificate 7",
         "tls {\n    client_auth_ca \"ca.pem\"\n    client_auth true\n}\n"},
        {"ocsp_stapling; ocsp_stapling #false",
         "tls {\n    ocsp {\n        enabled true\n    }\n    ocsp {\n        enabled false\n"
         "    }\n}\n"},
        {"session_tickets \"a.key\" \"b.key\"; session_tickets #false",
         "tls {\n    ticket_keys {\n    }\n}\n"},
        // Nothing appended, so no empty sub-block.
        {"auto_tls #false; tls_min_version 2; session_tickets #false", ""},
    });
}

// A plain `cgi` gives a block of its own at its place, and `cgi #false` gives none. The `cgi_*`
// settings collect in a separate block after it, which is why `cgi; cgi_extension ".cgi"` prints
// two `cgi` blocks. That second block exists only once a setting is usable: `cgi_extension 5`
// holds no string and prints nothing.
TEST(GatewayRules, GatewayInterfaces) {
    // In `fcgi pass="no" pass=#false` the property is also the first entry, so `"no"` becomes the
    // backend, and `pass` stays at its default `true` because the first `pass` is no boolean. A
    // bare `fcgi` still gives a block, whereas `scgi 4000` and a bare `fcgi_php` give nothing.
    // Environment directives that lack a name or value are the ones here that warn.
    check({
        {"cgi; cgi #true; cgi #false", "cgi {\n}\ncgi {\n}\n"},
        {"cgi; cgi_extension \".cgi\" 5 \".pl\"",
         "cgi {\n}\ncgi {\n    extension \".cgi\"\n    extension \".pl\"\n}\n"},
        {"cgi_extension 5", ""},
        {"cgi_interpreter \".pl\" #true \"perl\"; cgi_interpreter",
         "cgi {\n    interpreter \".pl\" false \"perl\"\n    interpreter\n}\n"},
        {"cgi_environment \"A\" \"1\" \"x\"; scgi_environment \"B\" \"2\"",
         "cgi {\n    environment \"A\" \"1\"\n}\nscgi {\n    environment \"B\" \"2\"\n}\n"},
        {"cgi_environment \"A\"; fcgi_environment 1 \"x\"",
         "",
         {},
         {"Directive 'cgi_environment' was ignored because it is missing a name or value.",
          "Directive 'fcgi_environment' was ignored because it is missing a name or value."}},
        {"scgi \"127.0.0.1:4000\"; scgi 4000; fcgi_php \"unix:/php.sock\"; fcgi_php",
         "scgi \"127.0.0.1:4000\"\nfcgi_php \"unix:/php.sock\"\n"},
        {"fcgi \"127.0.0.1:9000\" pass=#false; fcgi; fcgi pass=\"no\" pass=#false; "
         "fcgi_extension \".php\"",
         "fcgi {\n    backend \"127.0.0.1:9000\"\n    pass false\n}\n"
         "fcgi {\n    pass true\n}\n"
         "fcgi {\n    backend \"no\"\n    pass true\n}\n"
         "fcgi {\n    extension \".php\"\n}\n"},
    });
}

// `limit` writes `rate` before `burst` whatever the input order, and the first property of a name
// counts: `rate=2.5 rate=7` gives 2.5. A string rate is dropped but the empty `rate_limit` block
// remains, while a leading `#false` replaces the block and its properties with `rate_limit false`.
// Users share one `basic_auth` block, with a `users` block for each.
TEST(GatewayRules, AccessControl) {
    check({
        {"trust_x_forwarded_for; trust_x_forwarded_for #false",
         "client_ip_from_header \"x-forwarded-for\" {\n    trusted_proxy \"0.0.0.0/0\"\n}\n"},
        {"block \"a\" 5 \"b\"; allow \"10.0.0.0/8\"; block 1",
         "block \"a\"\nblock \"b\"\nallow \"10.0.0.0/8\"\n"},
        {"abort; abort #false; abort \"x\"", "abort true\nabort false\nabort true\n"},
        {"limit burst=5 rate=10", "rate_limit {\n    rate 10\n    burst 5\n}\n"},
        {"limit rate=2.5 rate=7 burst=\"x\"", "rate_limit {\n    rate 2.5\n}\n"},
        {"limit rate=\"10\"", "rate_limit {\n}\n"},
        {"limit #false rate=1", "rate_limit false\n"},
        {"user \"ann\" \"$argon2id$a\"; user \"bob\" \"$argon2id$b\"; user \"eve\" 5",
         "basic_auth {\n    users {\n        ann \"$argon2id$a\"\n    }\n"
         "    users {\n        bob \"$argon2id$b\"\n    }\n}\n"},
    });
    // A name that is no identifier would not read back, or would add statements; dropping the
    // user could leave a site without authentication.
    const auto refused = [](std::string_view name) {
        // The name is quoted as the error shows it, in escaped form. For a name with line breaks
        // the row therefore passes a backslash and an `n`, not a real newline, and the message
        // stays on one line.
        std::string message = "user '";
        message.append(name).append(
            "' cannot be written in the configuration language: user names must be identifiers");
        return message;
    };
    // The names fail for different reasons: a space, line breaks with a brace, a dot, an at sign.
    // `true` consists of letters alone but is refused as well, so looking at the characters is not
    // enough.
    check_errors({
        {"user \"john doe\" \"$h\"", refused("john doe")},
        {"user \"a\\n}\\nroot /etc\" \"$h\"", refused("a\\n}\\nroot /etc")},
        {"user \"true\" \"$h\"", refused("true")},
        {"user \"john.doe\" \"$argon2id$h\"", refused("john.doe")},
        {"user \"alice@example.com\" \"$h\"", refused("alice@example.com")},
    });
}

TEST(GatewayRules, Status) {
    const std::string backtracking =
        "Directive 'status' may not work correctly, as it uses backtracking regex syntax.";
    check({
        {"status 404 location=\"/x\" body=\"gone\" url=\"/old\" other=\"y\" url=1",
         "status 404 {\n    location \"/x\"\n    body \"gone\"\n    url \"/old\"\n}\n"},
        {"status 403", "status 403 {\n}\n"},
        {"status 404 regex=\"^(?!api)\" regex=\"^/a$\"",
         "status 404 {\n    regex \"^(?!api)\"\n    regex \"^/a$\"\n}\n",
         {backtracking}},
        {"status 301 location=\"/new/{path}\"",
         "status 301 {\n    location \"/new/{{request.uri.path}}\"\n}\n"},
        {"status 302 location=\"/{nope}\"",
         "status 302 {\n    location \"/{nope}\"\n}\n",
         {"Unknown placeholder {nope} was ignored or kept as-is. Please verify manual "
          "conversion."}},
        {"status 401 body=\"x\" regex=\"(?=a)\"",
         "",
         {"Manual review recommended for 'status 401' (Basic Auth). Kestal 3 uses a different "
          "approach for authentication."},
         {"Directive 'status 401' was detected but automatic conversion is incomplete. Manual "
          "configuration is required."}},
    });
    // The code must be an integer as the first entry: `"404"` is not parsed and 4.5 is not
    // rounded. Unlike the values that other rules skip, this ends the whole translation, so the
    // valid `block` directives around the last row's `status` give no output either.
    check_errors({
        {"status \"404\"", "status code must be an integer"},
        {"status", "status code must be an integer"},
        {"status 4.5", "status code must be an integer"},
        {"block \"a\"; status code=\"404\"; block \"b\"", "status code must be an integer"},
    });
}

// Each usable `log` or `error_log` appends a `provider` and a path to its block, so two logs give
// two pairs in one block. Settings may come before the log they belong to: `error_log_rotate_keep
// 3` is printed ahead of the provider that follows it. In the same row `log_rotate_keep 2`
// disappears, because the access log block never gets a provider.
TEST(LoggingRules, FileLogs) {
    check({
        {"log \"a.log\"", "observability {\n    provider \"file\"\n    access_log \"a.log\"\n}\n"},
        {"log \"a.log\"; log \"b.log\"; log 5; log_rotate_size 1000; log_rotate_size \"10M\"",
         "observability {\n    provider \"file\"\n    access_log \"a.log\"\n"
         "    provider \"file\"\n    access_log \"b.log\"\n    access_log_rotate_size 1000\n}\n"},
        {"error_log_rotate_keep 3; error_log \"e.log\"; log_rotate_keep 2",
         "observability {\n    error_log_rotate_keep 3\n    provider \"file\"\n"
         "    error_log \"e.log\"\n}\n"},
        // Without a provider the observability blocks are dropped.
        {"log_format \"{path}\"; log_json; log_rotate_size 1; error_log_rotate_size 1", ""},
    });
}

// A format is added to the access log block and to the OpenTelemetry block, but a block is printed
// only when it has a provider. In the first row the format is met before `otlp_logs`, so it stands
// above `provider "otlp"`. Fields come from string properties: `host="h"` is kept, while `port=80`
// and the positional `"pos"` are dropped.
TEST(LoggingRules, FormatsGoToAccessAndOpenTelemetryBlocks) {
    check({
        {"log \"a.log\"; log_json host=\"h\" port=80 \"pos\"; otlp_logs \"http://c\"",
         "observability {\n    provider \"file\"\n    access_log \"a.log\"\n"
         "    format \"json\"\n    field \"host\" \"h\"\n}\n"
         "observability {\n    format \"json\"\n    field \"host\" \"h\"\n"
         "    provider \"otlp\"\n    logs \"http://c\" {\n    }\n}\n"},
        {"log \"a\"; log_json #false",
         "observability {\n    provider \"file\"\n"
         "    access_log \"a\"\n    format \"json\"\n}\n"},
        // The date format in force when the format is met counts, not a later one.
        {"log \"a\"; log_format \"[{timestamp}]\"; log_date_format \"%d\"; "
         "log_format \"[{timestamp}] {nope}\"; log_date_format 1; log_format \"{timestamp}\"",
         "observability {\n    provider \"file\"\n    access_log \"a\"\n    format \"[%t]\"\n"
         "    format \"[%{%d}t] \"\n    format \"%{%d}t\"\n}\n"},
    });
}

// Each endpoint appends a provider line and its own sub-block, so both can occur twice in one
// block. The first entry is the endpoint even when it is a property: `otlp_traces
// authorization="Bearer t"` uses the same string as endpoint and as authorization. `otlp_metrics
// 1` adds nothing.
TEST(LoggingRules, OpenTelemetry) {
    check({
        {"otlp_logs \"http://c\" authorization=\"Bearer t\" protocol=\"grpc\"\n"
         "otlp_logs \"http://d\" protocol=5 protocol=\"http\"; otlp_metrics 1",
         "observability {\n    provider \"otlp\"\n"
         "    logs \"http://c\" {\n        protocol \"grpc\"\n"
         "        authorization \"Bearer t\"\n    }\n"
         "    logs \"http://d\" {\n    }\n}\n"},
        {"otlp_traces authorization=\"Bearer t\"",
         "observability {\n    provider \"otlp\"\n"
         "    traces \"Bearer t\" {\n        authorization \"Bearer t\"\n    }\n}\n"},
        {"otlp_service_name 5; otlp_no_verification #false; otlp_service_name; "
         "otlp_metrics \"m\"",
         "observability {\n    service_name true\n    no_verification false\n"
         "    provider \"otlp\"\n    metrics \"m\" {\n    }\n}\n"},
        // Access log first, error log second, OpenTelemetry last, whatever the input order.
        {"otlp_logs \"o\"; error_log \"e\"; log \"a\"",
         "observability {\n    provider \"file\"\n    access_log \"a\"\n}\n"
         "observability {\n    provider \"file\"\n    error_log \"e\"\n}\n"
         "observability {\n    provider \"otlp\"\n    logs \"o\" {\n    }\n}\n"},
    });
}

// Port defaults stay in the main list, while the other settings go to the `http`, `tcp` and
// `runtime` blocks printed after it. A port that is no integer becomes `false` instead of being
// skipped. A bare `io_uring` gives `false`, unlike a bare `ocsp_stapling`, which switches on.
TEST(NetworkRules, MainListAndSubBlocks) {
    // An integer `timeout` is in milliseconds and is cut to whole seconds towards zero: 1999 gives
    // `"1s"` and -5000 gives `"-5s"`, while a string is copied unchanged. The port in the last row
    // is 2^64 + 80, so its low 64 bits are 80.
    check({
        {"default_http_port 8080; default_http_port; default_http_port \"8080\"; "
         "default_https_port 443",
         "default_http_port 8080\ndefault_http_port false\ndefault_http_port false\n"
         "default_https_port 443\n"},
        {"timeout 5000; protocols \"h1\" 2 \"h2\"; default_http_port 80; "
         "h2_max_concurrent_streams 100; protocols",
         "default_http_port 80\n"
         "http {\n    timeout \"5s\"\n    protocols \"h1\" \"h2\"\n"
         "    h2_max_concurrent_streams 100\n    protocols\n}\n"},
        {"timeout 1999; timeout -5000; timeout \"30s\"",
         "http {\n    timeout \"1s\"\n    timeout \"-5s\"\n    timeout \"30s\"\n}\n"},
        {"h2_initial_window_size 65535; h2_max_frame_size 16384; h2_max_header_list_size 1; "
         "h2_enable_connect_protocol; protocol_proxy #false; protocol_proxy \"x\"",
         "http {\n    h2_initial_window_size 65535\n    h2_max_frame_size 16384\n"
         "    h2_max_header_list_size 1\n    h2_enable_connect_protocol false\n"
         "    protocol_proxy false\n    protocol_proxy true\n}\n"},
        {"buffer_request -5; buffer_response 4096",
         "http {\n    buffer_request -5\n    buffer_response 4096\n}\n"},
        {"listen_ip \"::\"; io_uring; tcp_send_buffer 65536; tcp_recv_buffer 1; io_uring \"x\"",
         "tcp {\n    listen_ip \"::\"\n    send_buf 65536\n    recv_buf 1\n}\n"
         "runtime {\n    io_uring false\n    io_uring true\n}\n"},
        // Integers keep their low 64 bits.
        {"default_http_port 18446744073709551696", "default_http_port 80\n"},
    });
}

// These directives have no skip path: a missing value or one of the wrong type is an error for the
// whole block. The HTTP/2 integers share one message, as do the two buffer settings, so the
// message does not tell which directive was at fault.
TEST(NetworkRules, UnfittingValuesEndTheTranslation) {
    check_errors({
        {"timeout 1.5", "timeout directive must have timeout duration"},
        {"timeout #true", "timeout directive must have timeout duration"},
        {"timeout", "timeout directive must have timeout duration"},
        {"h2_max_frame_size \"16k\"", "HTTP/2 integer directive must have integer value"},
        {"h2_initial_window_size", "HTTP/2 integer directive must have integer value"},
        {"buffer_request \"1k\"", "Invalid value for buffer size"},
        {"buffer_response", "Invalid value for buffer size"},
        {"listen_ip 1", "listen_ip directive must have a string value"},
        {"tcp_send_buffer \"64k\"", "tcp_send_buffer directive must have a buffer size"},
        {"tcp_recv_buffer", "tcp_recv_buffer directive must have a buffer size"},
    });
}

// Integers whose low 64 bits are the smallest one, and floats without a decimal text, leave their
// directive out, whether it would have failed without a value or been skipped; the enclosing
// statement is not built.
TEST(Numbers, ANumberThatNoTextCarriesLeavesItsDirectiveOut) {
    // `value` is the number as the finding prints it, which can differ from the input: `1e19` is
    // shown as `1e+19`. 9223372036854775808 is 2^63 and 27670116110564327424 is 2^64 + 2^63; both
    // have low 64 bits that read as -2^63. The last `limit` value is 2^127 - 1, whose low bits
    // read as -1, so it is left out as a float and not by the low-bits rule.
    const struct {
        const char* kdl;
        const char* directive;
        const char* value;
    } cases[] = {
        {"buffer_request 9223372036854775808", "buffer_request", "9223372036854775808"},
        {"h2_max_frame_size 27670116110564327424", "h2_max_frame_size", "27670116110564327424"},
        {"default_http_port -9223372036854775808", "default_http_port", "-9223372036854775808"},
        {"log_rotate_size 9223372036854775808", "log_rotate_size", "9223372036854775808"},
        {"status 9223372036854775808 body=\"x\"", "status", "9223372036854775808"},
        {"limit rate=1e19 burst=5", "limit", "1e+19"},
        {"limit burst=#nan", "limit", "#nan"},
        {"limit rate=1 burst=#-inf", "limit", "#-inf"},
        {"limit rate=170141183460469231731687303715884105727", "limit",
         "170141183460469231731687303715884105727"},
    };
    for (const auto& c : cases) {
        check({{c.kdl,
                "",
                {test::left_out_finding(c.directive, c.value)},
                {test::left_out_finding(c.directive, c.value, true)}}});
    }
    // The neighbours of the limits are written; beyond 64 bits the low bits count.
    check({
        {"buffer_request -9223372036854775807; buffer_response 18446744073709551615; "
         "limit rate=9.2e18",
         "rate_limit {\n    rate 9200000000000000000\n}\n"
         "http {\n    buffer_request -9223372036854775807\n    buffer_response -1\n}\n"},
    });
}

}  // namespace
}  // namespace kestal::kdl2kestal
