// Rules of the gateway, access and status directives: CGI, SCGI and FastCGI, client addresses,
// blocking and allowing, aborting, rate limits, basic-authentication users and fixed statuses.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "kestalconf/lexer.hpp"
#include "rules_common_1.hpp"
#include "translate.hpp"

namespace kestal::kdl2kestal {
namespace {

using rules::each_string_entry;
using rules::first_string;
using rules::main_list;

constexpr auto to_cgi = &rules::sub_block<"cgi">;
constexpr auto to_scgi = &rules::sub_block<"scgi">;
constexpr auto to_fcgi = &rules::sub_block<"fcgi">;

DirectiveResult cgi(const KdlNode& node, BlockTranslation& translation,
                    const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    if (node_flag(node)) {
        translation.statements.emplace_back(make_directive("cgi", {}, make_block()));
    }
    return {};
}

// Entries that are not texts keep their place as false, so the values stay aligned.
DirectiveResult cgi_interpreter(const KdlNode& node, BlockTranslation& translation,
                                const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    std::vector<Value> values;
    values.reserve(node.entries.size());
    for (const KdlEntry& entry : node.entries) {
        const std::string* text = entry.value.string_if();
        values.push_back(text != nullptr ? string_value(*text) : boolean_value(false));
    }
    to_cgi(translation).emplace_back(make_directive("interpreter", std::move(values)));
    return {};
}

// A variable needs both its name and its value; a node without them is dropped with a warning.
template <rules::Destination To>
DirectiveResult environment(const KdlNode& node, BlockTranslation& translation,
                            const SnippetMap& /*snippets*/, ConversionContext& context) {
    const auto name = entry_string(node, 0);
    const auto value = entry_string(node, 1);
    if (!name || !value) {
        add_warning(context, "Directive '" + node.name +
                                 "' was ignored because it is missing a name or value.");
        return {};
    }
    To(translation)
        .emplace_back(make_directive("environment", {string_value(*name), string_value(*value)}));
    return {};
}

DirectiveResult fcgi(const KdlNode& node, BlockTranslation& translation,
                     const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    Block block;
    if (const auto backend = entry_string(node)) {
        block.statements.emplace_back(make_directive("backend", {string_value(*backend)}));
    }
    bool pass = true;
    if (const KdlEntry* property = find_property(node, "pass")) {
        if (const bool* flag = std::get_if<bool>(&property->value.data)) {
            pass = *flag;
        }
    }
    block.statements.emplace_back(make_directive("pass", {boolean_value(pass)}));
    translation.statements.emplace_back(make_directive("fcgi", {}, std::move(block)));
    return {};
}

DirectiveResult trust_x_forwarded_for(const KdlNode& node, BlockTranslation& translation,
                                      const SnippetMap& /*snippets*/,
                                      ConversionContext& /*context*/) {
    if (node_flag(node)) {
        Block block;
        block.statements.emplace_back(make_directive("trusted_proxy", {string_value("0.0.0.0/0")}));
        translation.statements.emplace_back(make_directive(
            "client_ip_from_header", {string_value("x-forwarded-for")}, std::move(block)));
    }
    return {};
}

// A status with a location, body or URL pattern; 401 stood for basic authentication, which the
// new configuration expresses differently, so it is left to the user.
DirectiveResult status(const KdlNode& node, BlockTranslation& translation,
                       const SnippetMap& /*snippets*/, ConversionContext& context) {
    const auto code = entry_integer(node);
    if (!code) {
        return std::unexpected(std::string("status code must be an integer"));
    }
    const std::int64_t status_code = low_64_bits(*code);
    if (status_code == 401) {
        add_todo(context,
                 "Manual review recommended for 'status 401' (Basic Auth). Kestal 3 uses a "
                 "different approach for authentication.");
        add_warning(context,
                    "Directive 'status 401' was detected but automatic conversion is incomplete. "
                    "Manual configuration is required.");
        return {};
    }
    Block block;
    for (const KdlEntry& entry : std::span(node.entries).subspan(1)) {
        const std::string* text = entry.value.string_if();
        if (!entry.name || text == nullptr) {
            continue;
        }
        const std::string& name = *entry.name;
        if (name == "url" || name == "body") {
            block.statements.emplace_back(make_directive(name, {string_value(*text)}));
        } else if (name == "regex") {
            if (uses_backtracking_regex(*text)) {
                add_todo(context,
                         "Directive 'status' may not work correctly, as it uses backtracking "
                         "regex syntax.");
            }
            block.statements.emplace_back(make_directive(name, {string_value(*text)}));
        } else if (name == "location") {
            block.statements.emplace_back(
                make_directive(name, {convert_placeholders(*text, context)}));
        }
    }
    translation.statements.emplace_back(
        make_directive("status", {integer_value(status_code)}, std::move(block)));
    return {};
}

std::optional<Value> flag_value(const KdlNode& node) {
    return boolean_value(node_flag(node));
}

// A number property as a `Float`, from the first property of that name only.
std::optional<Value> number_property(const KdlNode& node, std::string_view name) {
    const KdlEntry* property = find_property(node, name);
    if (property == nullptr) {
        return std::nullopt;
    }
    if (const auto* integer = std::get_if<KdlInteger>(&property->value.data)) {
        return float_value(static_cast<double>(*integer));
    }
    if (const auto* number = std::get_if<double>(&property->value.data)) {
        return float_value(*number);
    }
    return std::nullopt;
}

DirectiveResult limit(const KdlNode& node, BlockTranslation& translation,
                      const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    if (entry_bool(node) == false) {
        translation.statements.emplace_back(make_directive("rate_limit", {boolean_value(false)}));
        return {};
    }
    Block block;
    for (const std::string_view name : {"rate", "burst"}) {
        if (auto value = number_property(node, name)) {
            block.statements.emplace_back(make_directive(std::string(name), {std::move(*value)}));
        }
    }
    translation.statements.emplace_back(make_directive("rate_limit", {}, std::move(block)));
    return {};
}

// A user name becomes a statement's name, which is written unquoted: only a name that reads
// back as one identifier keeps its meaning, and any other could add statements of its own.
bool reads_back_as_name(std::string_view name) {
    const auto tokens = kestalconf::tokenize(name);
    return tokens && tokens->tokens.size() == 2 &&
           tokens->tokens[0].kind == kestalconf::TokenKind::Identifier &&
           tokens->tokens[0].text == name;
}

// Each user gets a `users` statement of its own, named by the user with the hash as its value.
DirectiveResult user(const KdlNode& node, BlockTranslation& translation,
                     const SnippetMap& /*snippets*/, ConversionContext& context) {
    const auto name = entry_string(node, 0);
    const auto hash = entry_string(node, 1);
    if (name && hash && !reads_back_as_name(*name)) {
        add_todo(context, "User '" + std::string(*name) +
                              "' was dropped: a user name must be an identifier (letters, digits, "
                              "'-' and '_').");
        return {};
    }
    if (name && hash) {
        Block block;
        block.statements.emplace_back(make_directive(std::string(*name), {string_value(*hash)}));
        rules::sub_block<"basic_auth">(translation)
            .emplace_back(make_directive("users", {}, std::move(block)));
    }
    return {};
}

constexpr std::array gateway_table = std::to_array<DirectiveRuleEntry>({
    {"cgi", cgi},
    {"cgi_extension", each_string_entry<"extension", to_cgi>},
    {"cgi_interpreter", cgi_interpreter},
    {"cgi_environment", environment<to_cgi>},
    {"scgi", first_string<"scgi", main_list>},
    {"scgi_environment", environment<to_scgi>},
    {"fcgi", fcgi},
    {"fcgi_extension", each_string_entry<"extension", to_fcgi>},
    {"fcgi_environment", environment<to_fcgi>},
    {"fcgi_php", first_string<"fcgi_php", main_list>},
    {"trust_x_forwarded_for", trust_x_forwarded_for},
    {"status", status},
    {"block", each_string_entry<"block", main_list>},
    {"allow", each_string_entry<"allow", main_list>},
    {"abort", rules::single_value<"abort", main_list, flag_value>},
    {"limit", limit},
    {"user", user},
});

}  // namespace

std::span<const DirectiveRuleEntry> gateway_rules() {
    return gateway_table;
}

}  // namespace kestal::kdl2kestal
