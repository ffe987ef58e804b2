// Rules of the TLS and certificate directives. Only a manual `tls` pair stays in place; every
// other setting gathers in the block's `tls` sub-block.

#include <optional>
#include <utility>

#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

// Translates TLS and certificate directives into output statements, with one table that pairs each
// directive name with a rule function. The rules read the node's entries and append through
// `to_tls`, which finds or adds the `tls` sub-block of the translation they are handed;
// `manual_tls` appends to the main list instead. Calling `to_tls` is what creates the sub-block,
// so a rule calls it only once it has a statement to append; otherwise a skipped directive would
// leave an empty block behind.
constexpr Destination to_tls = sub_block<"tls">;

constexpr std::string_view letsencrypt_production =
    "https://acme-v02.api.letsencrypt.org/directory";
constexpr std::string_view letsencrypt_staging =
    "https://acme-staging-v02.api.letsencrypt.org/directory";

// An incomplete certificate and key pair still gives a `tls` statement in place, left empty,
// and the pair is reported as ignored.
DirectiveResult manual_tls(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                           ConversionContext&) {
    // Stays empty unless both texts are present: with a certificate alone not even `provider` is
    // written, so the block holds three statements or none.
    Block block;
    const auto cert = entry_string(node, 0);
    const auto key = entry_string(node, 1);
    if (cert && key) {
        block.statements.emplace_back(make_directive("provider", {string_value("manual")}));
        block.statements.emplace_back(make_directive("cert", {string_value(*cert)}));
        block.statements.emplace_back(make_directive("key", {string_value(*key)}));
    }
    main_list(translation).emplace_back(make_directive("tls", {}, std::move(block)));
    // The statement is already appended, so these returns only report the reason. The certificate
    // is checked first: a node with neither text reports the certificate's error alone.
    if (!cert) {
        return skipped(cert.error());
    }
    if (!key) {
        return skipped(key.error());
    }
    return {};
}

DirectiveResult auto_tls(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                         ConversionContext&) {
    if (node_flag(node)) {
        to_tls(translation).emplace_back(make_directive("provider", {string_value("acme")}));
    }
    return {};
}

constexpr std::string_view string_or_boolean = "a string or a boolean";

// A boolean picks the Let's Encrypt production or staging directory; a text names another one.
ValueRead acme_directory(const KdlNode& node, ConversionContext&) {
    if (const auto url = entry_string(node)) {
        return string_value(*url);
    }
    // The condition asks whether a boolean was read, and `*production` is its value: an entry of
    // false still enters the branch and picks the staging URL. Testing the value alone would send
    // false to the error below.
    if (const auto production = entry_bool(node)) {
        return string_value(*production ? letsencrypt_production : letsencrypt_staging);
    }
    return std::unexpected(NoValue{unfit_entry(node, 0, string_or_boolean)});
}

DirectiveResult client_certificate(const KdlNode& node, BlockTranslation& translation,
                                   const SnippetMap&, ConversionContext&) {
    // The kind of the entry chooses the statement: a text writes `client_auth_ca` with no
    // `client_auth` beside it, while a boolean writes `client_auth` alone, false included.
    if (const auto ca_file = entry_string(node)) {
        to_tls(translation)
            .emplace_back(make_directive("client_auth_ca", {string_value(*ca_file)}));
    } else if (const auto enabled = entry_bool(node)) {
        to_tls(translation).emplace_back(make_directive("client_auth", {boolean_value(*enabled)}));
    } else {
        return skipped(unfit_entry(node, 0, string_or_boolean));
    }
    return {};
}

DirectiveResult ocsp_stapling(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                              ConversionContext&) {
    Block block = make_block();
    // The flag is written as a value, so turning stapling off gives `enabled` false, whereas
    // `auto_tls` and `session_tickets` write nothing when their flag is off.
    block.statements.emplace_back(make_directive("enabled", {boolean_value(node_flag(node))}));
    to_tls(translation).emplace_back(make_directive("ocsp", {}, std::move(block)));
    return {};
}

// Only turns tickets on: the node's key files are not carried over.
DirectiveResult session_tickets(const KdlNode& node, BlockTranslation& translation,
                                const SnippetMap&, ConversionContext&) {
    if (node_flag(node)) {
        to_tls(translation).emplace_back(make_directive("ticket_keys", {}, make_block()));
    }
    return {};
}

}  // namespace

std::span<const DirectiveRuleEntry> tls_rules() {
    // Needs static storage: the function returns a span, which owns nothing, and a plain local
    // array would be gone once the call returned. Two input names share `acme_directory` and the
    // output name `directory`, so either accepts a text or a boolean.
    static constexpr DirectiveRuleEntry table[] = {
        {"tls", manual_tls},
        {"auto_tls", auto_tls},
        {"auto_tls_cache", single_value<"cache", to_tls, first_string>},
        {"auto_tls_letsencrypt_production", single_value<"directory", to_tls, acme_directory>},
        {"auto_tls_directory", single_value<"directory", to_tls, acme_directory>},
        {"auto_tls_challenge", single_value<"challenge", to_tls, first_string>},
        {"auto_tls_no_verification", single_value<"no_verification", to_tls, string_or_flag>},
        {"auto_tls_on_demand", single_value<"on_demand", to_tls, string_or_flag>},
        {"auto_tls_on_demand_ask", single_value<"on_demand_ask", to_tls, string_or_flag>},
        {"auto_tls_on_demand_ask_no_verification",
         single_value<"on_demand_ask_no_verification", to_tls, string_or_flag>},
        {"auto_tls_eab", string_pair<"eab", to_tls>},
        {"auto_tls_save_data", string_pair<"save", to_tls>},
        {"auto_tls_post_obtain_command", single_value<"post_obtain_command", to_tls, first_string>},
        {"auto_tls_contact", single_value<"contact", to_tls, first_string>},
        {"auto_tls_profile", single_value<"profile", to_tls, string_or_flag>},
        {"tls_ecdh_curve", single_value<"ecdh_curve", to_tls, first_string>},
        {"tls_min_version", single_value<"min_version", to_tls, first_string>},
        {"tls_max_version", single_value<"max_version", to_tls, first_string>},
        {"tls_cipher_suite", single_value<"cipher_suite", to_tls, first_string>},
        {"tls_client_certificate", client_certificate},
        {"ocsp_stapling", ocsp_stapling},
        {"session_tickets", session_tickets},
    };
    return table;
}

}  // namespace kestal::kdl2kestal::rules
