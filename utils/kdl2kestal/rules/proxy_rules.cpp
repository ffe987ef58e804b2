// Rules of the reverse-proxy, load-balancing, forward-proxy and upstream-authentication
// directives. Most of them collect into the `proxy` sub-block.

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "rules/rule_tables.hpp"
#include "rules/rules_common_2.hpp"

namespace kestal::kdl2kestal {
namespace {

using namespace value_rules;

// The new language has no upstream URL for a Unix socket: the URL only stands in, and the
// `unix` statement in its block names the socket.
constexpr std::string_view unix_upstream_url = "http://unix";

void add_to_proxy(BlockTranslation& translation, Directive directive) {
    get_named_block(translation, "proxy").statements.emplace_back(std::move(directive));
}

std::string milliseconds_text(KdlInteger value) {
    return integer_text(value) + "ms";
}

// The settings are gathered first: a limit that no text carries leaves the whole node out.
DirectiveResult proxy(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                      ConversionContext& context) {
    std::vector<Statement> settings;
    if (const auto target = entry_string(node)) {
        settings.emplace_back(make_directive("upstream", {string_value(*target)}));
    } else {
        add_warning(context, "Directive 'proxy' was ignored because it is missing a target.");
    }
    for (std::size_t i = 1; i < node.entries.size(); ++i) {
        const KdlEntry& entry = node.entries[i];
        if (!entry.name) {
            continue;
        }
        const auto* number = std::get_if<KdlInteger>(&entry.value.data);
        const std::string* text = entry.value.string_if();
        if (*entry.name == "idle_timeout" && number != nullptr) {
            settings.emplace_back(
                make_directive("idle_timeout", {string_value(milliseconds_text(*number))}));
        } else if (*entry.name == "limit" && number != nullptr) {
            auto limit = integer_read(node, entry.value, context);
            if (!limit) {
                return {};
            }
            settings.emplace_back(make_directive("limit", {std::move(*limit)}));
        } else if (*entry.name == "unix" && text != nullptr) {
            settings.emplace_back(
                make_directive("upstream", {string_value(unix_upstream_url)},
                               make_block({make_directive("unix", {string_value(*text)})})));
        }
    }
    // The sub-block stays even when the target is missing.
    std::ranges::move(settings,
                      std::back_inserter(get_named_block(translation, "proxy").statements));
    return {};
}

// Settings of the health check go into the block of the first `circuit_breaker` of the
// sub-block, which is added without values when there is none yet.
void add_to_circuit_breaker(BlockTranslation& translation, Directive setting) {
    Block& proxy_block = get_named_block(translation, "proxy");
    StatementCursor cursor{proxy_block.statements};
    Directive* breaker = find_circuit_breaker_directive(cursor);
    if (breaker == nullptr) {
        breaker = &std::get<Directive>(
            proxy_block.statements.emplace_back(make_directive("circuit_breaker")));
    }
    if (!breaker->block) {
        breaker->block = make_block();
    }
    breaker->block->statements.emplace_back(std::move(setting));
}

DirectiveResult health_check_max_fails(const KdlNode& node, BlockTranslation& translation,
                                       const SnippetMap&, ConversionContext& context) {
    if (auto count = entry_integer_read(node, 0, context)) {
        add_to_circuit_breaker(translation, make_directive("max_fails", {std::move(*count)}));
    }
    return {};
}

DirectiveResult health_check_window(const KdlNode& node, BlockTranslation& translation,
                                    const SnippetMap&, ConversionContext&) {
    if (const auto window = entry_integer(node)) {
        add_to_circuit_breaker(
            translation, make_directive("window", {string_value(milliseconds_text(*window))}));
    }
    return {};
}

DirectiveResult proxy_srv(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                          ConversionContext&) {
    if (const auto service = entry_string(node)) {
        add_to_main(translation,
                    make_directive("proxy", {},
                                   make_block({make_directive("srv", {string_value(*service)})})));
    }
    return {};
}

// The header value is converted whenever it is a string, so its TODO notes come even when the
// header name does not fit or the directive does not use the value.
std::optional<Value> converted_header_value(const KdlNode& node, ConversionContext& context) {
    if (const auto text = entry_string(node, 1)) {
        return convert_placeholders(*text, context);
    }
    return std::nullopt;
}

// `proxy_request_header` adds a value to the header, which "+" before its name says;
// `proxy_request_header_replace` sets the header.
DirectiveResult request_header(const KdlNode& node, BlockTranslation& translation,
                               const SnippetMap&, ConversionContext& context) {
    auto value = converted_header_value(node, context);
    const auto name = entry_string(node);
    if (name && value) {
        std::string header = node.name == "proxy_request_header" ? "+" : "";
        header += *name;
        add_to_proxy(translation,
                     make_directive("request_header", {string_value(header), std::move(*value)}));
    }
    return {};
}

DirectiveResult request_header_remove(const KdlNode& node, BlockTranslation& translation,
                                      const SnippetMap&, ConversionContext& context) {
    (void)converted_header_value(node, context);
    if (const auto name = entry_string(node)) {
        add_to_proxy(translation, make_directive("request_header",
                                                 {string_value(std::string("-").append(*name))}));
    }
    return {};
}

// A port that no text carries leaves the whole forward proxy out, rather than opening it wider.
std::expected<Block, NoValue> forward_proxy_block(const KdlNode& node, ConversionContext& context) {
    Block block;
    if (!node.children) {
        return block;
    }
    for (const KdlNode& child : *node.children) {
        if (child.name == "allow_domains") {
            block.statements.emplace_back(
                make_directive("allow_domains", collect_string_entry_values(child.entries)));
        } else if (child.name == "allow_ports") {
            std::vector<Value> ports;
            for (const KdlEntry& entry : child.entries) {
                auto port = integer_read(node, entry.value, context);
                if (port) {
                    ports.push_back(std::move(*port));
                } else if (port.error() == NoValue::left_out) {
                    return std::unexpected(NoValue::left_out);
                }
            }
            block.statements.emplace_back(make_directive("allow_ports", std::move(ports)));
        }
    }
    return block;
}

// A disabled forward proxy gives nothing: a bare `forward_proxy` would read as enabling an
// open proxy, and off is the default.
DirectiveResult forward_proxy(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                              ConversionContext& context) {
    if (!node_flag(node)) {
        return {};
    }
    if (auto block = forward_proxy_block(node, context)) {
        add_to_main(translation, make_directive("forward_proxy", {}, std::move(*block)));
    }
    return {};
}

DirectiveResult forward_proxy_auth(const KdlNode& node, BlockTranslation& translation,
                                   const SnippetMap&, ConversionContext& context) {
    Block block;
    for (std::size_t i = 1; i < node.entries.size(); ++i) {
        const KdlEntry& entry = node.entries[i];
        const std::string* text = entry.value.string_if();
        if (entry.name && text != nullptr && names_statement(node, *entry.name, context)) {
            block.statements.emplace_back(make_directive(*entry.name, {string_value(*text)}));
        }
    }
    add_to_main(translation, make_directive("basic_auth", {}, std::move(block)));
    return {};
}

DirectiveResult auth_to_no_verification(const KdlNode& node, BlockTranslation& translation,
                                        const SnippetMap&, ConversionContext&) {
    add_to_main(
        translation,
        make_directive(
            "auth_to", {},
            make_block({make_directive("no_verification", {boolean_value(node_flag(node))})})));
    return {};
}

DirectiveResult auth_to_copy(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                             ConversionContext&) {
    add_to_main(
        translation,
        make_directive(
            "auth_to", {},
            make_block({make_directive("copy", collect_string_entry_values(node.entries))})));
    return {};
}

constexpr DirectiveRuleEntry table[] = {
    {"proxy", proxy},
    {"lb_health_check", flag_rule<"circuit_breaker", "proxy">},
    {"lb_health_check_max_fails", health_check_max_fails},
    {"lb_health_check_window", health_check_window},
    {"lb_retry_connection", flag_rule<"retry_connection", "proxy">},
    {"lb_algorithm", string_rule<"algorithm", "proxy">},
    {"proxy_no_verification", flag_rule<"no_verification", "proxy">},
    {"proxy_intercept_errors", flag_rule<"intercept_errors", "proxy">},
    {"proxy_keepalive", flag_rule<"keepalive", "proxy">},
    {"proxy_http2", flag_rule<"http2", "proxy">},
    {"proxy_http2_only", flag_rule<"http2_only", "proxy">},
    {"proxy_proxy_header", string_rule<"proxy_header", "proxy">},
    {"proxy_srv", proxy_srv},
    {"proxy_concurrent_conns", integer_rule<"proxy_concurrent_conns">},
    {"auth_to_concurrent_conns", integer_rule<"auth_to_concurrent_conns">},
    {"proxy_request_header", request_header},
    {"proxy_request_header_replace", request_header},
    {"proxy_request_header_remove", request_header_remove},
    {"forward_proxy", forward_proxy},
    {"forward_proxy_auth", forward_proxy_auth},
    {"auth_to", string_rule<"auth_to">},
    {"auth_to_no_verification", auth_to_no_verification},
    {"auth_to_copy", auth_to_copy},
};

}  // namespace

std::span<const DirectiveRuleEntry> rules::proxy_rules() {
    return table;
}

}  // namespace kestal::kdl2kestal
