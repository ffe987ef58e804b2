// Rules of the protocol, network and runtime directives. The default ports stay in place; the
// rest gathers in the `http`, `tcp` and `runtime` sub-blocks. Most of them end the whole
// translation when their value does not fit, rather than dropping the setting.

#include <optional>
#include <utility>

#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

// These are constant function pointers, so they can stand as template arguments in the table
// below. Naming one there does not touch a sub-block; that happens only when a rule calls it to
// append.
constexpr Destination to_http = sub_block<"http">;
constexpr Destination to_tcp = sub_block<"tcp">;
constexpr Destination to_runtime = sub_block<"runtime">;

// A port that is not an integer turns the default port off.
ValueRead port_or_false(const KdlNode& node, ConversionContext& context) {
    auto port = entry_integer_read(node, 0, context);
    if (!port && !port.error().is_left_out()) {
        return boolean_value(false);
    }
    return port;
}

ValueRead timeout_value(const KdlNode& node, ConversionContext&) {
    const KdlEntry* first = entry_at(node);
    auto timeout = first != nullptr ? convert_timeout_value(first->value) : std::nullopt;
    if (!timeout) {
        return std::unexpected(NoValue{unfit_entry(node, 0, "an integer or a string")});
    }
    return std::move(*timeout);
}

// A `Name` constant lets several rows share one message as a template argument.
constexpr Name h2_error = "HTTP/2 integer directive must have integer value";
constexpr Name buffer_error = "Invalid value for buffer size";

}  // namespace

std::span<const DirectiveRuleEntry> network_rules() {
    // `required_value` rows end the translation on a value of the wrong type, so
    // `h2_max_frame_size "big"` stops with `h2_error`; an integer that no text carries only drops
    // its statement. The `flag_or_false` rows always write a statement, with false for a node
    // without entries. The TCP buffer rows also rename: `tcp_send_buffer 65536` becomes `send_buf
    // 65536` under `tcp`.
    static constexpr DirectiveRuleEntry table[] = {
        {"default_http_port", single_value<"default_http_port", main_list, port_or_false>},
        {"default_https_port", single_value<"default_https_port", main_list, port_or_false>},
        {"protocols", string_entries<"protocols", to_http>},
        {"timeout", required_value<"timeout", to_http, timeout_value,
                                   "timeout directive must have timeout duration">},
        {"h2_initial_window_size",
         required_value<"h2_initial_window_size", to_http, first_integer, h2_error>},
        {"h2_max_frame_size",
         required_value<"h2_max_frame_size", to_http, first_integer, h2_error>},
        {"h2_max_concurrent_streams",
         required_value<"h2_max_concurrent_streams", to_http, first_integer, h2_error>},
        {"h2_max_header_list_size",
         required_value<"h2_max_header_list_size", to_http, first_integer, h2_error>},
        {"h2_enable_connect_protocol",
         single_value<"h2_enable_connect_protocol", to_http, flag_or_false>},
        {"protocol_proxy", single_value<"protocol_proxy", to_http, flag_or_false>},
        {"buffer_request", required_value<"buffer_request", to_http, first_integer, buffer_error>},
        {"buffer_response",
         required_value<"buffer_response", to_http, first_integer, buffer_error>},
        {"listen_ip", required_value<"listen_ip", to_tcp, first_string,
                                     "listen_ip directive must have a string value">},
        {"tcp_send_buffer", required_value<"send_buf", to_tcp, first_integer,
                                           "tcp_send_buffer directive must have a buffer size">},
        {"tcp_recv_buffer", required_value<"recv_buf", to_tcp, first_integer,
                                           "tcp_recv_buffer directive must have a buffer size">},
        {"io_uring", single_value<"io_uring", to_runtime, flag_or_false>},
    };
    // The span refers to the table itself, which must stay `static` to outlive this call.
    return table;
}

}  // namespace kestal::kdl2kestal::rules
