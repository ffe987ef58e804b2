// The rules of the protocol, network and runtime directives.

#include <gtest/gtest.h>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

// The cases sort protocol, network and runtime directives into their places: default ports go to
// the main list, and the others into shared `http`, `tcp` and `runtime` blocks. Values that do not
// fit are treated in two ways. A default port falls back to `false`, whereas the directives of the
// second test end the whole translation with an error. A number that cannot be written is a third
// case, which drops just its directive with a finding.
TEST(NetworkRules, MainListAndSubBlocks) {
    // An integer `timeout` counts milliseconds and is cut to whole seconds towards zero: 5000
    // gives "5s", 1999 gives "1s" and -5000 gives "-5s", while a text such as "30s" is kept.
    // Without a value, `h2_enable_connect_protocol` and `io_uring` mean `false`, but a value that
    // is no boolean means `true`. The main list precedes the `http` block, although
    // `default_http_port` stands between its directives in the input.
    const RuleCase cases[] = {
        {"default_http_port 8080; default_http_port; default_http_port \"8080\"; "
         "default_https_port 443",
         "default_http_port 8080\ndefault_http_port false\ndefault_http_port false\n"
         "default_https_port 443"},
        {"timeout 5000; protocols \"h1\" 2 \"h2\"; default_http_port 80; "
         "h2_max_concurrent_streams 100; protocols",
         "default_http_port 80\n"
         "http {\n    timeout \"5s\"\n    protocols \"h1\" \"h2\"\n"
         "    h2_max_concurrent_streams 100\n    protocols\n}"},
        {"timeout 1999; timeout -5000; timeout \"30s\"",
         "http {\n    timeout \"1s\"\n    timeout \"-5s\"\n    timeout \"30s\"\n}"},
        {"h2_initial_window_size 65535; h2_max_frame_size 16384; h2_max_header_list_size 1; "
         "h2_enable_connect_protocol; protocol_proxy #false; protocol_proxy \"x\"",
         "http {\n    h2_initial_window_size 65535\n    h2_max_frame_size 16384\n"
         "    h2_max_header_list_size 1\n    h2_enable_connect_protocol false\n"
         "    protocol_proxy false\n    protocol_proxy true\n}"},
        {"buffer_request -5; buffer_response 4096",
         "http {\n    buffer_request -5\n    buffer_response 4096\n}"},
        {"listen_ip \"::\"; io_uring; tcp_send_buffer 65536; tcp_recv_buffer 1; io_uring \"x\"",
         "tcp {\n    listen_ip \"::\"\n    send_buf 65536\n    recv_buf 1\n}\n"
         "runtime {\n    io_uring false\n    io_uring true\n}"},
    };
    check_rules(cases);
}

TEST(NetworkRules, UnfittingValuesEndTheTranslation) {
    // A missing value and one of the wrong kind give the same message. The HTTP/2 integers share
    // one text and the two buffer directives another, so neither names its directive. `timeout
    // 1.5` is refused, not rounded.
    const RuleCase cases[] = {
        {"timeout 1.5", "error: timeout directive must have timeout duration"},
        {"timeout #true", "error: timeout directive must have timeout duration"},
        {"timeout", "error: timeout directive must have timeout duration"},
        {"h2_max_frame_size \"16k\"", "error: HTTP/2 integer directive must have integer value"},
        {"h2_initial_window_size", "error: HTTP/2 integer directive must have integer value"},
        {"buffer_request \"1k\"", "error: Invalid value for buffer size"},
        {"buffer_response", "error: Invalid value for buffer size"},
        {"listen_ip 1", "error: listen_ip directive must have a string value"},
        {"tcp_send_buffer \"64k\"", "error: tcp_send_buffer directive must have a buffer size"},
        {"tcp_recv_buffer", "error: tcp_recv_buffer directive must have a buffer size"},
    };
    check_rules(cases);
}

// A number that no text carries leaves its directive out even where a value that does not fit
// would end the translation.
TEST(NetworkRules, ANumberThatNoTextCarriesLeavesItsDirectiveOut) {
    // The limits are not symmetric: -9223372036854775808 fits a signed 64-bit integer and is still
    // left out, while -9223372036854775807 is written. 27670116110564327424 is 2^64 + 2^63, and
    // -9223372036854775809 cut to 64 bits would turn into the largest positive value.
    // `buffer_request` shows the precedence, as the text "1k" would end the translation but an
    // oversized integer only drops the directive.
    const RuleCase cases[] = {
        left_out_case("buffer_request 9223372036854775808", "buffer_request",
                      "9223372036854775808"),
        left_out_case("h2_max_frame_size 27670116110564327424", "h2_max_frame_size",
                      "27670116110564327424"),
        left_out_case("default_http_port -9223372036854775808", "default_http_port",
                      "-9223372036854775808"),
        // An integer beyond 64 bits is never written as its low bits (80, 1, -1).
        left_out_case("default_http_port 18446744073709551696", "default_http_port",
                      "18446744073709551696"),
        left_out_case("buffer_request 18446744073709551617", "buffer_request",
                      "18446744073709551617"),
        left_out_case("buffer_response 18446744073709551615", "buffer_response",
                      "18446744073709551615"),
        left_out_case("tcp_send_buffer -9223372036854775809", "tcp_send_buffer",
                      "-9223372036854775809"),
        // The neighbours of the limits are written.
        {"buffer_request -9223372036854775807; buffer_response 9223372036854775807",
         "http {\n    buffer_request -9223372036854775807\n"
         "    buffer_response 9223372036854775807\n}"},
    };
    check_rules(cases);
}

}  // namespace
}  // namespace kestal::test
