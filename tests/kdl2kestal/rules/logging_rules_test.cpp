// The rules of the logging and observability directives.

#include <gtest/gtest.h>

#include "rule_cases.hpp"

namespace kestal::test {
namespace {

// The cases follow how single logging directives are gathered into at most three `observability`
// blocks, for the access log, the error log and OpenTelemetry. Settings of one kind share a block
// and keep their input order there, while the order of the blocks is fixed. A block is written
// only if some directive gave it a provider, so settings alone produce nothing. Log formats reach
// both the access and the OpenTelemetry block.
TEST(LoggingRules, FileLogs) {
    // Each `log` adds its own `provider` line to the shared access block. Settings may precede
    // their log: `error_log_rotate_keep 3` stays ahead of the provider that arrives later. In the
    // same case `log_rotate_keep 2` disappears without a warning, because no `log` gives the
    // access block a provider.
    const RuleCase cases[] = {
        {"log \"a.log\"", "observability {\n    provider \"file\"\n    access_log \"a.log\"\n}"},
        {"log \"a.log\"; log \"b.log\"; log 5; log_rotate_size 1000; log_rotate_size \"10M\"",
         "observability {\n    provider \"file\"\n    access_log \"a.log\"\n"
         "    provider \"file\"\n    access_log \"b.log\"\n    access_log_rotate_size 1000\n}",
         {},
         {ignored("log", "its first value is not a string"),
          ignored("log_rotate_size", "its first value is not an integer")}},
        {"error_log_rotate_keep 3; error_log \"e.log\"; log_rotate_keep 2",
         "observability {\n    error_log_rotate_keep 3\n    provider \"file\"\n"
         "    error_log \"e.log\"\n}"},
        // Without a provider the observability blocks are dropped.
        {"log_format \"{path}\"; log_json; log_rotate_size 1; error_log_rotate_size 1", ""},
        // A number that no text carries leaves the directive out.
        left_out_case("log_rotate_size 9223372036854775808", "log_rotate_size",
                      "9223372036854775808"),
    };
    check_rules(cases);
}

TEST(LoggingRules, FormatsGoToAccessAndOpenTelemetryBlocks) {
    // `log_json` turns only properties with a string value into fields, so `port=80` and the
    // positional "pos" are left out, and `#false` does not switch the format off. The
    // OpenTelemetry block receives the format although `otlp_logs` comes after it. An unknown
    // placeholder is removed from a log format, which leaves the space before `{nope}` in place.
    // The refused `log_date_format 1` does not reset the date format, so the last `log_format`
    // still uses `%d`.
    const RuleCase cases[] = {
        {"log \"a.log\"; log_json host=\"h\" port=80 \"pos\"; otlp_logs \"http://c\"",
         "observability {\n    provider \"file\"\n    access_log \"a.log\"\n"
         "    format \"json\"\n    field \"host\" \"h\"\n}\n"
         "observability {\n    format \"json\"\n    field \"host\" \"h\"\n"
         "    provider \"otlp\"\n    logs \"http://c\" {\n    }\n}"},
        {"log \"a\"; log_json #false",
         "observability {\n    provider \"file\"\n"
         "    access_log \"a\"\n    format \"json\"\n}"},
        // The date format in force when the format is met counts, not a later one.
        {"log \"a\"; log_format \"[{timestamp}]\"; log_date_format \"%d\"; "
         "log_format \"[{timestamp}] {nope}\"; log_date_format 1; log_format \"{timestamp}\"",
         "observability {\n    provider \"file\"\n    access_log \"a\"\n    format \"[%t]\"\n"
         "    format \"[%{%d}t] \"\n    format \"%{%d}t\"\n}",
         {},
         {ignored("log_date_format", "its first value is not a string")}},
    };
    check_rules(cases);
}

TEST(LoggingRules, OpenTelemetry) {
    // Unlike file logs, several OpenTelemetry endpoints share one `provider` line, written before
    // the first of them. The endpoint is the directive's first value, even if it belongs to a
    // property: `authorization="Bearer t"` alone serves as endpoint and as authorization. Inside
    // an endpoint `protocol` comes before `authorization`, whatever the input order.
    const RuleCase cases[] = {
        {"otlp_logs \"http://c\" authorization=\"Bearer t\" protocol=\"grpc\"\n"
         "otlp_logs \"http://d\" protocol=5 protocol=\"http\"; otlp_metrics 1",
         "observability {\n    provider \"otlp\"\n"
         "    logs \"http://c\" {\n        protocol \"grpc\"\n"
         "        authorization \"Bearer t\"\n    }\n"
         "    logs \"http://d\" {\n    }\n}",
         {},
         {ignored("otlp_metrics", "its first value is not a string")}},
        {"otlp_traces authorization=\"Bearer t\"",
         "observability {\n    provider \"otlp\"\n"
         "    traces \"Bearer t\" {\n        authorization \"Bearer t\"\n    }\n}"},
        {"otlp_service_name 5; otlp_no_verification #false; otlp_service_name; "
         "otlp_metrics \"m\"",
         "observability {\n    service_name true\n    no_verification false\n"
         "    provider \"otlp\"\n    metrics \"m\" {\n    }\n}",
         {},
         {ignored("otlp_service_name", "it has no value")}},
        // Access log first, error log second, OpenTelemetry last, whatever the input order.
        {"otlp_logs \"o\"; error_log \"e\"; log \"a\"",
         "observability {\n    provider \"file\"\n    access_log \"a\"\n}\n"
         "observability {\n    provider \"file\"\n    error_log \"e\"\n}\n"
         "observability {\n    provider \"otlp\"\n    logs \"o\" {\n    }\n}"},
    };
    check_rules(cases);
}

}  // namespace
}  // namespace kestal::test
