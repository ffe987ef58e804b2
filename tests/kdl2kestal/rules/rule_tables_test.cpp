// The rule tables of the directive families: no directive stands in two of them, and the rules of
// a run select each one's rule.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "block_translator.hpp"
#include "rule_cases.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal {
namespace {

using test::ignored;

// The tests walk the rule tables themselves, so a newly added directive is covered without a case
// of its own. The first compares every table entry with the combined lookup of a run, and the
// second pins the reason given when a directive is skipped. The last sends each directive through
// the translator with several kinds of entries and demands a visible effect. They rely on
// `family_tables()` listing the same entries that `directive_rules()` looks up.
TEST(RuleTables, NoDirectiveStandsInTwoTables) {
    // The set holds views, so the names stay owned by the tables, which must outlive it.
    std::set<std::string_view> names;
    for (const std::span<const DirectiveRuleEntry> table : rules::family_tables()) {
        for (const DirectiveRuleEntry& entry : table) {
            // Without this check, a null rule would match a lookup that also answered null two
            // lines below.
            EXPECT_NE(entry.rule, nullptr) << entry.name;
            // `insert` reports false for a name already seen, so a repetition within one table
            // fails here too.
            EXPECT_TRUE(names.insert(entry.name).second) << entry.name << " is in two tables";
            // Comparing the rules themselves shows that the combined lookup leads to this entry's
            // rule and not to that of another directive.
            EXPECT_EQ(rules::directive_rules().find(entry.name), entry.rule) << entry.name;
        }
    }
    // Every directive of the old configurations has its rule.
    EXPECT_EQ(names.size(), 127U);
}

// A directive skipped because an entry is missing or of the wrong kind is reported by name, with
// why, and adds nothing.
TEST(RuleTables, ASkippedDirectiveIsReportedWithWhy) {
    struct Case {
        std::string_view input;
        std::string_view directive;
        std::string_view reason;
    };
    constexpr std::string_view none = "it has no value";
    constexpr std::string_view no_second = "it has no second value";
    constexpr std::string_view not_string = "its first value is not a string";
    constexpr std::string_view not_integer = "its first value is not an integer";
    constexpr std::string_view second_not_string = "its second value is not a string";
    // The first value is judged before the second: `error_page "/e.html"` is told about its first
    // value, not about the missing second one. `#null` counts as a value that is present but of
    // the wrong kind, and the unquoted `1.3` is a number, not a string.
    const Case cases[] = {
        {"log", "log", none},
        {"error_log 5", "error_log", not_string},
        {"log_format #true", "log_format", not_string},
        {"log_date_format", "log_date_format", none},
        {"log_rotate_keep \"3\"", "log_rotate_keep", not_integer},
        {"error_log_rotate_size", "error_log_rotate_size", none},
        {"otlp_traces 1", "otlp_traces", not_string},
        {"otlp_no_verification", "otlp_no_verification", none},
        {"error_page \"/e.html\"", "error_page", not_integer},
        {"error_page 404", "error_page", no_second},
        {"error_page 404 5", "error_page", second_not_string},
        {"mime_type \".x\"", "mime_type", no_second},
        {"rewrite", "rewrite", none},
        {"rewrite \"^/a\" 1", "rewrite", second_not_string},
        {"lb_algorithm 5", "lb_algorithm", not_string},
        {"header_remove", "header_remove", none},
        {"proxy_request_header \"X-A\"", "proxy_request_header", no_second},
        {"proxy_request_header_replace \"X-A\" #null", "proxy_request_header_replace",
         second_not_string},
        {"proxy_request_header_remove", "proxy_request_header_remove", none},
        {"cache_max_entries \"100\"", "cache_max_entries", not_integer},
        {"replace \"a\"", "replace", no_second},
        {"scgi", "scgi", none},
        {"proxy_srv", "proxy_srv", none},
        {"proxy_proxy_header 2", "proxy_proxy_header", not_string},
        {"auth_to_concurrent_conns \"4\"", "auth_to_concurrent_conns", not_integer},
        {"lb_health_check_window \"1s\"", "lb_health_check_window", not_integer},
        {"allow", "allow", "it has no string value"},
        {"fcgi_extension 1 #true", "fcgi_extension", "it has no string value"},
        {"auto_tls_save_data \"a\" 1", "auto_tls_save_data", second_not_string},
        {"auto_tls_challenge", "auto_tls_challenge", none},
        {"auto_tls_directory 1", "auto_tls_directory",
         "its first value is not a string or a boolean"},
        {"auto_tls_profile", "auto_tls_profile", none},
        {"tls_max_version 1.3", "tls_max_version", not_string},
        {"server_administrator_email", "server_administrator_email", none},
        {"file_cache_control #false", "file_cache_control", not_string},
        // The directives whose own words say why.
        {"root 1", "root", "it is missing a path"},
        {"header \"X\"", "header", "it is missing a name or value"},
        {"scgi_environment \"A\"", "scgi_environment", "it is missing a name or value"},
    };
    for (const Case& c : cases) {
        // Empty statements, no notes and exactly one warning: the skipped directive must leave no
        // other trace.
        const test::RuleCase rule_case{c.input, "", {}, {ignored(c.directive, c.reason)}};
        // The case is a named variable because the span only points to it, here as a range of one
        // element.
        test::check_rules({&rule_case, 1});
    }
}

// No directive vanishes in silence: whatever its entries, each one adds a statement, ends the
// translation, or is reported. Logs give the observability blocks their providers, and a final
// format shows a date format.
TEST(RuleTables, NoDirectiveVanishesInSilence) {
    // Without these logs, a setting such as `log_rotate_size 5` would land in a block that has no
    // provider and is dropped, and the test would take it for a directive that vanished.
    constexpr std::string_view before = "log \"a\"; error_log \"e\"; otlp_logs \"o\"\n";
    // The leading line break ends the directive under test. The format stands after it because a
    // `log_date_format` affects only the formats that follow.
    constexpr std::string_view after = "\nlog_format \"{timestamp}\"";
    // This is the result without any directive under test. `before` already ends in a line break,
    // so the one that starts `after` is cut off.
    const test::Translated alone =
        test::translate_kdl(std::string(before).append(after.substr(1)), rules::directive_rules());
    for (const std::span<const DirectiveRuleEntry> table : rules::family_tables()) {
        for (const DirectiveRuleEntry& entry : table) {
            // Each text begins with a space to part it from the name, and the empty one tests the
            // bare directive. Booleans are absent for a reason that matters when extending the
            // list: `cgi #false` and `forward_proxy #false` rightly add nothing and report
            // nothing, so they would fail here.
            for (const std::string_view entries :
                 {"", " 5", " \"x\"", " 1.5", " #null", " \"x\" 5", " 5 \"x\"", " k=\"x\""}) {
                const std::string node = std::string(entry.name).append(entries);
                // The trace names the directive and its entries in a failure message, which the
                // condition below would not reveal by itself.
                SCOPED_TRACE(node);
                const test::Translated result = test::translate_kdl(
                    std::string(before).append(node).append(after), rules::directive_rules());
                // Statements are compared for any difference, not for added ones, since
                // `log_date_format "x"` merely alters the format that is already there. Warnings
                // are counted against the result without the directive, so one caused by the
                // surrounding lines would not hide a silent directive.
                EXPECT_TRUE(result.error || result.statements != alone.statements ||
                            result.warnings.size() > alone.warnings.size());
            }
        }
    }
}

}  // namespace
}  // namespace kestal::kdl2kestal
