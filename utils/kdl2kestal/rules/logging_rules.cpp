// Rules of the logging and observability directives. They fill the block's three observability
// blocks; the block translator emits each one only when it names a `provider`.

#include <string>
#include <utility>
#include <vector>

#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

// Each file log names its provider again, so every path comes with its own pair.
template <Destination To, Name Out>
DirectiveResult file_log(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                         ConversionContext&) {
    const auto path = entry_string(node);
    if (!path) {
        return skipped(path.error());
    }
    std::vector<Statement>& block = To(translation);
    block.emplace_back(make_directive("provider", {string_value("file")}));
    block.emplace_back(make_directive(Out.str(), {string_value(*path)}));
    return {};
}

// Formats apply to the access log and to exported logs alike.
void append_to_access_and_otlp(BlockTranslation& translation, const Directive& directive) {
    access_log(translation).emplace_back(directive);
    otlp(translation).emplace_back(directive);
}

// The date format is taken as it stands now; a later `log_date_format` does not change it.
DirectiveResult log_format(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                           ConversionContext&) {
    const auto format = entry_string(node);
    if (!format) {
        return skipped(format.error());
    }
    const std::string converted = convert_log_format(*format, translation.date_format);
    append_to_access_and_otlp(translation, make_directive("format", {string_value(converted)}));
    return {};
}

DirectiveResult log_date_format(const KdlNode& node, BlockTranslation& translation,
                                const SnippetMap&, ConversionContext&) {
    const auto format = entry_string(node);
    if (!format) {
        return skipped(format.error());
    }
    translation.date_format = std::string(*format);
    return {};
}

// Only the properties count, so `log_json false` turns JSON on as well.
DirectiveResult log_json(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                         ConversionContext&) {
    append_to_access_and_otlp(translation, make_directive("format", {string_value("json")}));
    for (const KdlEntry& entry : node.entries) {
        const std::string* text = entry.value.string_if();
        if (entry.name && text != nullptr) {
            append_to_access_and_otlp(
                translation,
                make_directive("field", {string_value(*entry.name), string_value(*text)}));
        }
    }
    return {};
}

// An endpoint with its protocol and authorization; the OpenTelemetry block gets one provider.
template <Name Out>
DirectiveResult otlp_endpoint(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                              ConversionContext&) {
    const auto endpoint = entry_string(node);
    if (!endpoint) {
        return skipped(endpoint.error());
    }
    Block settings;
    for (const std::string_view name : {"protocol", "authorization"}) {
        const KdlEntry* property = find_property(node, name);
        if (property == nullptr) {
            continue;
        }
        if (const std::string* text = property->value.string_if()) {
            settings.statements.emplace_back(
                make_directive(std::string(name), {string_value(*text)}));
        }
    }
    std::vector<Statement>& block = otlp(translation);
    if (!has_provider(block)) {
        block.emplace_back(make_directive("provider", {string_value("otlp")}));
    }
    block.emplace_back(make_directive(Out.str(), {string_value(*endpoint)}, std::move(settings)));
    return {};
}

}  // namespace

std::span<const DirectiveRuleEntry> logging_rules() {
    static constexpr DirectiveRuleEntry table[] = {
        {"log", file_log<access_log, "access_log">},
        {"error_log", file_log<error_log, "error_log">},
        {"log_format", log_format},
        {"log_date_format", log_date_format},
        {"log_json", log_json},
        {"log_rotate_size", single_value<"access_log_rotate_size", access_log, first_integer>},
        {"log_rotate_keep", single_value<"access_log_rotate_keep", access_log, first_integer>},
        {"error_log_rotate_size", single_value<"error_log_rotate_size", error_log, first_integer>},
        {"error_log_rotate_keep", single_value<"error_log_rotate_keep", error_log, first_integer>},
        {"otlp_logs", otlp_endpoint<"logs">},
        {"otlp_metrics", otlp_endpoint<"metrics">},
        {"otlp_traces", otlp_endpoint<"traces">},
        {"otlp_service_name", single_value<"service_name", otlp, string_or_flag>},
        {"otlp_no_verification", single_value<"no_verification", otlp, string_or_flag>},
    };
    return table;
}

}  // namespace kestal::kdl2kestal::rules
