// The rules of the TLS and certificate directives.

#include <gtest/gtest.h>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

// In the last row a complete `tls` pair becomes a block of its own, while `auto_tls` and both
// `tls_min_version` directives share one further block. That block comes last although `auto_tls`
// and the first version stand before the pair in the input. Inside it the settings keep source
// order, and "1.3" is added after "1.2" instead of replacing it.
TEST(TlsRules, ManualPairStaysInPlaceAndTheRestGathersAtTheEnd) {
    const RuleCase cases[] = {
        {"tls \"c.pem\" \"k.pem\"",
         "tls {\n    provider \"manual\"\n    cert \"c.pem\"\n    key \"k.pem\"\n}"},
        // An incomplete pair still gives its empty `tls` statement, with the warning.
        {"tls \"c.pem\"", "tls {\n}", {}, {ignored("tls", "it has no second value")}},
        {"tls 1 \"k.pem\"", "tls {\n}", {}, {ignored("tls", "its first value is not a string")}},
        {"auto_tls; tls_min_version \"1.2\"; tls \"c\" \"k\"; tls_min_version \"1.3\"",
         "tls {\n    provider \"manual\"\n    cert \"c\"\n    key \"k\"\n}\n"
         "tls {\n    provider \"acme\"\n    min_version \"1.2\"\n    min_version \"1.3\"\n}"},
    };
    check_rules(cases);
}

// Repeated directives append again and never overwrite: four `auto_tls` nodes give three
// `provider` lines, because only `#false` adds nothing and even the integer 3 counts as on.
TEST(TlsRules, SubBlockSettings) {
    // Booleans choose a value where the setting is not a plain switch:
    // `auto_tls_letsencrypt_production` gives the production directory for `#true` and the staging
    // one for `#false`. An entry that does not fit adds a warning and no statement, and the rest
    // of the row still translates. A named entry counts by its position, so `first="A" "B"` yields
    // "A". Surplus values are dropped without a warning, as "more" is after the `eab` pair.
    const RuleCase cases[] = {
        {"auto_tls; auto_tls \"x\"; auto_tls 3; auto_tls #false",
         "tls {\n    provider \"acme\"\n    provider \"acme\"\n    provider \"acme\"\n}"},
        {"auto_tls_letsencrypt_production #true; auto_tls_letsencrypt_production #false\n"
         "auto_tls_directory #true; auto_tls_directory \"https://ca/dir\"\n"
         "auto_tls_letsencrypt_production 1; auto_tls_directory",
         "tls {\n"
         "    directory \"https://acme-v02.api.letsencrypt.org/directory\"\n"
         "    directory \"https://acme-staging-v02.api.letsencrypt.org/directory\"\n"
         "    directory \"https://acme-v02.api.letsencrypt.org/directory\"\n"
         "    directory \"https://ca/dir\"\n"
         "}",
         {},
         {ignored("auto_tls_letsencrypt_production",
                  "its first value is not a string or a boolean"),
          ignored("auto_tls_directory", "it has no value")}},
        {"auto_tls_on_demand #false; auto_tls_on_demand 5; auto_tls_on_demand\n"
         "auto_tls_profile \"short\"; auto_tls_no_verification #null",
         "tls {\n    on_demand false\n    on_demand true\n    profile \"short\"\n"
         "    no_verification true\n}",
         {},
         {ignored("auto_tls_on_demand", "it has no value")}},
        {"auto_tls_eab \"id\"; auto_tls_eab \"id\" \"key\" \"more\"; auto_tls_save_data \"a\" "
         "\"b\"",
         "tls {\n    eab \"id\" \"key\"\n    save \"a\" \"b\"\n}",
         {},
         {ignored("auto_tls_eab", "it has no second value")}},
        {"auto_tls_cache 1; auto_tls_contact; auto_tls_post_obtain_command \"run\" \"arg\"\n"
         "tls_cipher_suite first=\"A\" \"B\"",
         "tls {\n    post_obtain_command \"run\"\n    cipher_suite \"A\"\n}",
         {},
         {ignored("auto_tls_cache", "its first value is not a string"),
          ignored("auto_tls_contact", "it has no value")}},
        {"tls_client_certificate \"ca.pem\"; tls_client_certificate #true; "
         "tls_client_certificate 7",
         "tls {\n    client_auth_ca \"ca.pem\"\n    client_auth true\n}",
         {},
         {ignored("tls_client_certificate", "its first value is not a string or a boolean")}},
        {"ocsp_stapling; ocsp_stapling #false",
         "tls {\n    ocsp {\n        enabled true\n    }\n    ocsp {\n        enabled false\n"
         "    }\n}"},
        {"session_tickets \"a.key\" \"b.key\"; session_tickets #false",
         "tls {\n    ticket_keys {\n    }\n}"},
        // Nothing appended, so no empty sub-block; switched off is no misfit.
        {"auto_tls #false; tls_min_version 2; session_tickets #false",
         "",
         {},
         {ignored("tls_min_version", "its first value is not a string")}},
    };
    check_rules(cases);
}

}  // namespace
}  // namespace kestal::test
