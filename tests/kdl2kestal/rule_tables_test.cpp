// The rule tables of the directive families: each, once filled, holds exactly its names, and
// no name stands in two tables.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "block_translator.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal {
namespace {

// Ties one rule table to the names it must hold. The label appears only in failure messages, to
// tell which family differs.
struct Family {
    std::string_view label;
    // Holding the function rather than its result means that a table is asked for when the test
    // runs, not while the static array below is being initialised.
    std::span<const DirectiveRuleEntry> (*table)();
    // A set silently drops a name listed twice, so a repeated name within one family here goes
    // unnoticed. A repeat in the real table is caught by the multiset comparison in the test.
    std::set<std::string_view> names;
};

// The expected names are written out by hand rather than taken from the tables, so a directive
// that is added, renamed or dropped in a table fails until this list is changed as well. The order
// within a family does not matter.
const Family families[] = {
    {"tls",
     rules::tls_rules,
     {"tls",
      "auto_tls",
      "auto_tls_cache",
      "auto_tls_letsencrypt_production",
      "auto_tls_directory",
      "auto_tls_challenge",
      "auto_tls_no_verification",
      "auto_tls_on_demand",
      "auto_tls_on_demand_ask",
      "auto_tls_on_demand_ask_no_verification",
      "auto_tls_eab",
      "auto_tls_save_data",
      "auto_tls_post_obtain_command",
      "auto_tls_contact",
      "auto_tls_profile",
      "tls_ecdh_curve",
      "tls_min_version",
      "tls_max_version",
      "tls_cipher_suite",
      "tls_client_certificate",
      "ocsp_stapling",
      "session_tickets"}},
    {"gateway",
     rules::gateway_rules,
     {"cgi", "cgi_extension", "cgi_interpreter", "cgi_environment", "scgi", "scgi_environment",
      "fcgi", "fcgi_extension", "fcgi_environment", "fcgi_php", "trust_x_forwarded_for", "status",
      "block", "allow", "abort", "limit", "user"}},
    {"logging",
     rules::logging_rules,
     {"log", "error_log", "log_format", "log_date_format", "log_json", "log_rotate_size",
      "log_rotate_keep", "error_log_rotate_size", "error_log_rotate_keep", "otlp_logs",
      "otlp_metrics", "otlp_traces", "otlp_service_name", "otlp_no_verification"}},
    {"network",
     rules::network_rules,
     {"default_http_port", "default_https_port", "protocols", "timeout", "h2_initial_window_size",
      "h2_max_frame_size", "h2_max_concurrent_streams", "h2_max_header_list_size",
      "h2_enable_connect_protocol", "protocol_proxy", "buffer_request", "buffer_response",
      "listen_ip", "tcp_send_buffer", "tcp_recv_buffer", "io_uring"}},
    {"proxy",
     rules::proxy_rules,
     {"proxy",
      "lb_health_check",
      "lb_health_check_max_fails",
      "lb_health_check_window",
      "lb_retry_connection",
      "lb_algorithm",
      "proxy_no_verification",
      "proxy_intercept_errors",
      "proxy_keepalive",
      "proxy_http2",
      "proxy_http2_only",
      "proxy_proxy_header",
      "proxy_srv",
      "proxy_concurrent_conns",
      "auth_to_concurrent_conns",
      "proxy_request_header",
      "proxy_request_header_replace",
      "proxy_request_header_remove",
      "forward_proxy",
      "forward_proxy_auth",
      "auth_to",
      "auth_to_no_verification",
      "auth_to_copy"}},
    {"files",
     rules::file_rules,
     {"root", "etag", "compressed", "precompressed", "directory_listing", "dynamic_compressed",
      "mime_type", "index", "cache", "cache_max_entries", "cache_max_response_size", "cache_vary",
      "cache_ignore", "file_cache_control", "replace", "replace_last_modified",
      "replace_filter_types"}},
    {"conditions",
     rules::condition_rules,
     {"condition", "if", "if_not", "error_config", "location", "use", "wwwredirect"}},
    {"headers",
     rules::header_rules,
     {"header", "header_remove", "header_replace", "server_administrator_email", "error_page",
      "allow_double_slashes", "no_redirect_to_https", "no_trailing_redirect",
      "disable_url_sanitizer", "rewrite", "rewrite_log"}},
};

TEST(RuleTables, EachFilledTableHoldsExactlyItsNames) {
    std::set<std::string_view> all;
    for (const Family& family : families) {
        // The names are collected before the check for an empty table, so the total at the end
        // covers a family even when its table has no entries yet.
        all.insert(family.names.begin(), family.names.end());
        const auto table = family.table();
        // An empty table passes without comparison, so this test alone does not show that a family
        // is translated at all.
        if (table.empty()) {
            continue;  // not built yet
        }
        // A multiset keeps repeats: a table that lists "if" twice gives two elements against the
        // one expected, and the comparison fails. A plain set would hide the second entry.
        std::multiset<std::string_view> names;
        for (const DirectiveRuleEntry& entry : table) {
            names.insert(entry.name);
            // A name without a rule function would satisfy the comparison of names, so each
            // entry's rule is checked separately.
            EXPECT_NE(entry.rule, nullptr) << entry.name;
        }
        EXPECT_EQ(names, std::multiset<std::string_view>(family.names.begin(), family.names.end()))
            << family.label;
    }
    // The families are disjoint, so no name can be in two tables.
    EXPECT_EQ(all.size(), 127U);
}

}  // namespace
}  // namespace kestal::kdl2kestal
