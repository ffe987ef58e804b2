// Rules of the reverse-proxy, load-balancing, forward-proxy and upstream-authentication
// directives. Most of them collect into the `proxy` sub-block.

#include <algorithm>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

constexpr Destination to_proxy = sub_block<"proxy">;

// The new language has no upstream URL for a Unix socket: the URL only stands in, and the
// `unix` statement in its block names the socket.
constexpr std::string_view unix_upstream_url = "http://unix";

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
            auto limit = integer_read(node, *number, context);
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
    std::ranges::move(settings, std::back_inserter(to_proxy(translation)));
    return {};
}

// Settings of the health check go into the block of the first `circuit_breaker` of the
// sub-block, which is added without values when there is none yet.
std::vector<Statement>& to_circuit_breaker(BlockTranslation& translation) {
    std::vector<Statement>& proxy = to_proxy(translation);
    StatementCursor cursor{proxy};
    Directive* breaker = find_circuit_breaker_directive(cursor);
    if (breaker == nullptr) {
        breaker = &std::get<Directive>(proxy.emplace_back(make_directive("circuit_breaker")));
    }
    if (!breaker->block) {
        breaker->block = make_block();
    }
    return breaker->block->statements;
}

// An integer first entry as a `String` of whole milliseconds, written in full beyond 64 bits.
ValueRead milliseconds(const KdlNode& node, ConversionContext&) {
    const auto value = entry_integer(node);
    if (!value) {
        return std::unexpected(NoValue{value.error()});
    }
    return string_value(milliseconds_text(*value));
}

// The header value is converted whenever it is a string, so its TODO notes come even when the
// header name does not fit or the directive does not use the value.
std::expected<Value, Unfit> converted_header_value(const KdlNode& node,
                                                   ConversionContext& context) {
    const auto text = entry_string(node, 1);
    if (!text) {
        return std::unexpected(text.error());
    }
    return convert_placeholders(*text, context);
}

// `proxy_request_header` adds a value to the header, which "+" before its name says;
// `proxy_request_header_replace` sets the header.
DirectiveResult request_header(const KdlNode& node, BlockTranslation& translation,
                               const SnippetMap&, ConversionContext& context) {
    auto value = converted_header_value(node, context);
    const auto name = entry_string(node);
    if (!name) {
        return skipped(name.error());
    }
    if (!value) {
        return skipped(value.error());
    }
    std::string header = node.name == "proxy_request_header" ? "+" : "";
    header += *name;
    to_proxy(translation)
        .emplace_back(make_directive("request_header", {string_value(header), std::move(*value)}));
    return {};
}

DirectiveResult request_header_remove(const KdlNode& node, BlockTranslation& translation,
                                      const SnippetMap&, ConversionContext& context) {
    (void)converted_header_value(node, context);
    const auto name = entry_string(node);
    if (!name) {
        return skipped(name.error());
    }
    to_proxy(translation)
        .emplace_back(
            make_directive("request_header", {string_value(std::string("-").append(*name))}));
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
                const auto* number = std::get_if<KdlInteger>(&entry.value.data);
                if (number == nullptr) {
                    continue;
                }
                auto port = integer_read(node, *number, context);
                if (!port) {
                    return std::unexpected(NoValue::left_out());
                }
                ports.push_back(std::move(*port));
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
        main_list(translation).emplace_back(make_directive("forward_proxy", {}, std::move(*block)));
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
    main_list(translation).emplace_back(make_directive("basic_auth", {}, std::move(block)));
    return {};
}

}  // namespace

std::span<const DirectiveRuleEntry> proxy_rules() {
    static constexpr DirectiveRuleEntry table[] = {
        {"proxy", proxy},
        {"lb_health_check", single_value<"circuit_breaker", to_proxy, flag>},
        {"lb_health_check_max_fails", single_value<"max_fails", to_circuit_breaker, first_integer>},
        {"lb_health_check_window", single_value<"window", to_circuit_breaker, milliseconds>},
        {"lb_retry_connection", single_value<"retry_connection", to_proxy, flag>},
        {"lb_algorithm", single_value<"algorithm", to_proxy, first_string>},
        {"proxy_no_verification", single_value<"no_verification", to_proxy, flag>},
        {"proxy_intercept_errors", single_value<"intercept_errors", to_proxy, flag>},
        {"proxy_keepalive", single_value<"keepalive", to_proxy, flag>},
        {"proxy_http2", single_value<"http2", to_proxy, flag>},
        {"proxy_http2_only", single_value<"http2_only", to_proxy, flag>},
        {"proxy_proxy_header", single_value<"proxy_header", to_proxy, first_string>},
        {"proxy_srv", single_value<"srv", wrapped_in<"proxy">, first_string>},
        {"proxy_concurrent_conns",
         single_value<"proxy_concurrent_conns", main_list, first_integer>},
        {"auth_to_concurrent_conns",
         single_value<"auth_to_concurrent_conns", main_list, first_integer>},
        {"proxy_request_header", request_header},
        {"proxy_request_header_replace", request_header},
        {"proxy_request_header_remove", request_header_remove},
        {"forward_proxy", forward_proxy},
        {"forward_proxy_auth", forward_proxy_auth},
        {"auth_to", single_value<"auth_to", main_list, first_string>},
        {"auth_to_no_verification", single_value<"no_verification", wrapped_in<"auth_to">, flag>},
        {"auth_to_copy", string_entries<"copy", wrapped_in<"auth_to">>},
    };
    return table;
}

}  // namespace kestal::kdl2kestal::rules
