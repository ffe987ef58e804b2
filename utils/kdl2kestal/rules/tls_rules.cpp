// Rules of the TLS and certificate directives. Only a manual `tls` pair stays in place; every
// other setting gathers in the block's `tls` sub-block.

#include <array>

#include "rules/rule_tables.hpp"
#include "rules/rules_common_1.hpp"

namespace kestal::kdl2kestal {
namespace {

using rules::first_string;
using rules::single_value;
using rules::string_or_flag_rule;
using rules::string_pair;

constexpr auto to_tls = &rules::sub_block<"tls">;

constexpr std::string_view letsencrypt_production =
    "https://acme-v02.api.letsencrypt.org/directory";
constexpr std::string_view letsencrypt_staging =
    "https://acme-staging-v02.api.letsencrypt.org/directory";

void append_tls(BlockTranslation& translation, Directive directive) {
    to_tls(translation).emplace_back(std::move(directive));
}

// An incomplete certificate and key pair still gives a `tls` statement in place, left empty.
DirectiveResult manual_tls(const KdlNode& node, BlockTranslation& translation,
                           const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    Block block;
    const auto cert = entry_string(node, 0);
    const auto key = entry_string(node, 1);
    if (cert && key) {
        block.statements.emplace_back(make_directive("provider", {string_value("manual")}));
        block.statements.emplace_back(make_directive("cert", {string_value(*cert)}));
        block.statements.emplace_back(make_directive("key", {string_value(*key)}));
    }
    translation.statements.emplace_back(make_directive("tls", {}, std::move(block)));
    return {};
}

DirectiveResult auto_tls(const KdlNode& node, BlockTranslation& translation,
                         const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    if (node_flag(node)) {
        append_tls(translation, make_directive("provider", {string_value("acme")}));
    }
    return {};
}

// A boolean picks the Let's Encrypt production or staging directory; a text names another one.
std::optional<Value> acme_directory(const KdlNode& node) {
    if (const auto url = entry_string(node)) {
        return string_value(*url);
    }
    if (const auto production = entry_bool(node)) {
        return string_value(*production ? letsencrypt_production : letsencrypt_staging);
    }
    return std::nullopt;
}

DirectiveResult client_certificate(const KdlNode& node, BlockTranslation& translation,
                                   const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    if (const auto ca_file = entry_string(node)) {
        append_tls(translation, make_directive("client_auth_ca", {string_value(*ca_file)}));
    } else if (const auto enabled = entry_bool(node)) {
        append_tls(translation, make_directive("client_auth", {boolean_value(*enabled)}));
    }
    return {};
}

DirectiveResult ocsp_stapling(const KdlNode& node, BlockTranslation& translation,
                              const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    Block block = make_block();
    block.statements.emplace_back(make_directive("enabled", {boolean_value(node_flag(node))}));
    append_tls(translation, make_directive("ocsp", {}, std::move(block)));
    return {};
}

// Only turns tickets on: the node's key files are not carried over.
DirectiveResult session_tickets(const KdlNode& node, BlockTranslation& translation,
                                const SnippetMap& /*snippets*/, ConversionContext& /*context*/) {
    if (node_flag(node)) {
        append_tls(translation, make_directive("ticket_keys", {}, make_block()));
    }
    return {};
}

constexpr std::array tls_table = std::to_array<DirectiveRuleEntry>({
    {"tls", manual_tls},
    {"auto_tls", auto_tls},
    {"auto_tls_cache", first_string<"cache", to_tls>},
    {"auto_tls_letsencrypt_production", single_value<"directory", to_tls, acme_directory>},
    {"auto_tls_directory", single_value<"directory", to_tls, acme_directory>},
    {"auto_tls_challenge", first_string<"challenge", to_tls>},
    {"auto_tls_no_verification", string_or_flag_rule<"no_verification", to_tls>},
    {"auto_tls_on_demand", string_or_flag_rule<"on_demand", to_tls>},
    {"auto_tls_on_demand_ask", string_or_flag_rule<"on_demand_ask", to_tls>},
    {"auto_tls_on_demand_ask_no_verification",
     string_or_flag_rule<"on_demand_ask_no_verification", to_tls>},
    {"auto_tls_eab", string_pair<"eab", to_tls>},
    {"auto_tls_save_data", string_pair<"save", to_tls>},
    {"auto_tls_post_obtain_command", first_string<"post_obtain_command", to_tls>},
    {"auto_tls_contact", first_string<"contact", to_tls>},
    {"auto_tls_profile", string_or_flag_rule<"profile", to_tls>},
    {"tls_ecdh_curve", first_string<"ecdh_curve", to_tls>},
    {"tls_min_version", first_string<"min_version", to_tls>},
    {"tls_max_version", first_string<"max_version", to_tls>},
    {"tls_cipher_suite", first_string<"cipher_suite", to_tls>},
    {"tls_client_certificate", client_certificate},
    {"ocsp_stapling", ocsp_stapling},
    {"session_tickets", session_tickets},
});

}  // namespace

std::span<const DirectiveRuleEntry> rules::tls_rules() {
    return tls_table;
}

}  // namespace kestal::kdl2kestal
