// Rules of the protocol, network and runtime directives. The default ports stay in place; the
// rest gathers in the `http`, `tcp` and `runtime` sub-blocks. Most of them end the whole
// translation when their value does not fit, rather than dropping the setting.

#include <array>

#include "rules/rule_tables.hpp"
#include "rules/rules_common_1.hpp"

namespace kestal::kdl2kestal {
namespace {

using rules::first_integer_value;
using rules::first_string_value;
using rules::flag_or_false;
using rules::main_list;
using rules::required_value;
using rules::single_value;

constexpr auto to_http = &rules::sub_block<"http">;
constexpr auto to_tcp = &rules::sub_block<"tcp">;
constexpr auto to_runtime = &rules::sub_block<"runtime">;

// A port that is not an integer turns the default port off.
ValueRead port_or_false(const KdlNode& node, ConversionContext& context) {
    auto port = entry_integer_read(node, 0, context);
    if (!port && port.error() == NoValue::absent) {
        return boolean_value(false);
    }
    return port;
}

DirectiveResult protocols(const KdlNode& node, BlockTranslation& translation,
                          const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    to_http(translation)
        .emplace_back(make_directive("protocols", collect_string_entry_values(node.entries)));
    return {};
}

std::optional<Value> timeout_value(const KdlNode& node) {
    const KdlEntry* first = entry_at(node);
    return first != nullptr ? convert_timeout_value(first->value) : std::nullopt;
}

constexpr rules::Name h2_error = "HTTP/2 integer directive must have integer value";
constexpr rules::Name buffer_error = "Invalid value for buffer size";

constexpr std::array network_table = std::to_array<DirectiveRuleEntry>({
    {"default_http_port", single_value<"default_http_port", main_list, port_or_false>},
    {"default_https_port", single_value<"default_https_port", main_list, port_or_false>},
    {"protocols", protocols},
    {"timeout", required_value<"timeout", to_http, timeout_value,
                               "timeout directive must have timeout duration">},
    {"h2_initial_window_size",
     required_value<"h2_initial_window_size", to_http, first_integer_value, h2_error>},
    {"h2_max_frame_size",
     required_value<"h2_max_frame_size", to_http, first_integer_value, h2_error>},
    {"h2_max_concurrent_streams",
     required_value<"h2_max_concurrent_streams", to_http, first_integer_value, h2_error>},
    {"h2_max_header_list_size",
     required_value<"h2_max_header_list_size", to_http, first_integer_value, h2_error>},
    {"h2_enable_connect_protocol", flag_or_false<"h2_enable_connect_protocol", to_http>},
    {"protocol_proxy", flag_or_false<"protocol_proxy", to_http>},
    {"buffer_request",
     required_value<"buffer_request", to_http, first_integer_value, buffer_error>},
    {"buffer_response",
     required_value<"buffer_response", to_http, first_integer_value, buffer_error>},
    {"listen_ip", required_value<"listen_ip", to_tcp, first_string_value,
                                 "listen_ip directive must have a string value">},
    {"tcp_send_buffer", required_value<"send_buf", to_tcp, first_integer_value,
                                       "tcp_send_buffer directive must have a buffer size">},
    {"tcp_recv_buffer", required_value<"recv_buf", to_tcp, first_integer_value,
                                       "tcp_recv_buffer directive must have a buffer size">},
    {"io_uring", flag_or_false<"io_uring", to_runtime>},
});

}  // namespace

std::span<const DirectiveRuleEntry> rules::network_rules() {
    return network_table;
}

}  // namespace kestal::kdl2kestal
