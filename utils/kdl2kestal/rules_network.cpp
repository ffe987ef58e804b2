// Rules of the protocol, network and runtime directives. The default ports stay in place; the
// rest gathers in the `http`, `tcp` and `runtime` sub-blocks. Most of them end the whole
// translation when their value does not fit, rather than dropping the setting.

#include <array>

#include "rules_common_1.hpp"
#include "translate.hpp"

namespace kestal::kdl2kestal {
namespace {

using rules::flag_or_false;
using rules::required_integer;
using rules::required_string;

// These are constexpr function pointers so that they can be passed as template arguments in the
// table below, where they choose the sub-block a rule writes to.
constexpr auto to_http = &rules::sub_block<"http">;
constexpr auto to_tcp = &rules::sub_block<"tcp">;
constexpr auto to_runtime = &rules::sub_block<"runtime">;

// A port that is not an integer turns the default port off.
template <rules::Name Out>
DirectiveResult default_port(const KdlNode& node, BlockTranslation& translation,
                             const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    // `default_http_port 8080` gives 8080, while a bare node, a string or a boolean leaves `port`
    // empty and gives false. This rule therefore never returns an error.
    const auto port = entry_integer(node);
    translation.statements.emplace_back(make_directive(
        Out.str(), {port ? integer_value(low_64_bits(*port)) : boolean_value(false)}));
    return {};
}

// Gathers every string entry into a single directive and skips other kinds. With no string entries
// the directive is still emitted, without values.
DirectiveResult protocols(const KdlNode& node, BlockTranslation& translation,
                          const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    to_http(translation)
        .emplace_back(make_directive("protocols", collect_string_entry_values(node.entries)));
    return {};
}

DirectiveResult timeout(const KdlNode& node, BlockTranslation& translation,
                        const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    const KdlEntry* first = entry_at(node);
    // The null check covers a node without entries, so a missing duration and one that cannot be
    // converted reach the same error below. A number is read as milliseconds: 30000 becomes "30s".
    std::optional<Value> duration = first ? convert_timeout_value(first->value) : std::nullopt;
    if (!duration) {
        return std::unexpected(std::string("timeout directive must have timeout duration"));
    }
    // Reached only with a converted duration, so dereferencing the optional here is valid; the
    // value is moved because it is not used again.
    to_http(translation).emplace_back(make_directive("timeout", {std::move(*duration)}));
    return {};
}

// Named constants let several rows share one message as a template argument, so the wording stays
// the same for all of them.
constexpr rules::Name h2_error = "HTTP/2 integer directive must have integer value";
constexpr rules::Name buffer_error = "Invalid value for buffer size";

// The template arguments of a row give the output name, the target sub-block and, for required
// values, the error text. The output name can differ from the input name: `tcp_send_buffer` is
// written as `send_buf` and `tcp_recv_buffer` as `recv_buf`. The flag rows carry no error text.
constexpr std::array network_table = std::to_array<DirectiveRuleEntry>({
    {"default_http_port", default_port<"default_http_port">},
    {"default_https_port", default_port<"default_https_port">},
    {"protocols", protocols},
    {"timeout", timeout},
    {"h2_initial_window_size", required_integer<"h2_initial_window_size", to_http, h2_error>},
    {"h2_max_frame_size", required_integer<"h2_max_frame_size", to_http, h2_error>},
    {"h2_max_concurrent_streams", required_integer<"h2_max_concurrent_streams", to_http, h2_error>},
    {"h2_max_header_list_size", required_integer<"h2_max_header_list_size", to_http, h2_error>},
    {"h2_enable_connect_protocol", flag_or_false<"h2_enable_connect_protocol", to_http>},
    {"protocol_proxy", flag_or_false<"protocol_proxy", to_http>},
    {"buffer_request", required_integer<"buffer_request", to_http, buffer_error>},
    {"buffer_response", required_integer<"buffer_response", to_http, buffer_error>},
    {"listen_ip",
     required_string<"listen_ip", to_tcp, "listen_ip directive must have a string value">},
    {"tcp_send_buffer",
     required_integer<"send_buf", to_tcp, "tcp_send_buffer directive must have a buffer size">},
    {"tcp_recv_buffer",
     required_integer<"recv_buf", to_tcp, "tcp_recv_buffer directive must have a buffer size">},
    {"io_uring", flag_or_false<"io_uring", to_runtime>},
});

}  // namespace

// Converts the static array to a span; nothing is copied and the view stays valid throughout the
// run.
std::span<const DirectiveRuleEntry> network_rules() {
    return network_table;
}

}  // namespace kestal::kdl2kestal
