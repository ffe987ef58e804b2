// The block translator with the stand-in rules of stand_in_rules.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_state.hpp"
#include "stand_in_rules.hpp"
#include "translate_support.hpp"

namespace kestal::kdl2kestal {
namespace {

using Lines = std::vector<std::string>;

// `translate_kdl` translates one block with the stand-in rules.
test::Translated translate_kdl(std::string_view text, const SnippetMap& snippets = {}) {
    return test::translate_kdl(text, stand_in_rules(), snippets);
}

std::string unsupported_todo(std::string_view name) {
    return "Unsupported directive: " + std::string(name);
}

std::string unsupported_warning(std::string_view name) {
    return "Directive '" + std::string(name) + "' is not supported and was ignored.";
}

TEST(TranslateBlock, EmptyBlock) {
    const auto result = translate_kdl("");
    EXPECT_FALSE(result.error);
    EXPECT_TRUE(result.statements.empty());
    EXPECT_TRUE(result.todos.empty());
    EXPECT_TRUE(result.warnings.empty());
}

TEST(TranslateBlock, UnsupportedNamesAreNotedAndDropped) {
    const auto result = translate_kdl(
        "TLS \"x\" { block a; }\nsnippet s { }\ninclude \"*.kdl\"\n"
        "globals { }\nblock \"kept\"\nauto_tls_ #true");
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.statements, (Lines{R"(block "kept")"}));
    EXPECT_EQ(result.todos, (Lines{unsupported_todo("TLS"), unsupported_todo("snippet"),
                                   unsupported_todo("include"), unsupported_todo("globals"),
                                   unsupported_todo("auto_tls_")}));
    EXPECT_EQ(result.warnings,
              (Lines{unsupported_warning("TLS"), unsupported_warning("snippet"),
                     unsupported_warning("include"), unsupported_warning("globals"),
                     unsupported_warning("auto_tls_")}));
}

TEST(TranslateBlock, SubBlocksFollowTheMainStatementsInOrderOfFirstUse) {
    const auto result = translate_kdl(
        "auto_tls #true\nproxy \"http://a\"\nblock \"10.0.0.1\"\ntls_min_version \"1.2\"\n"
        "tls_min_version \"1.3\"\nblock \"10.0.0.2\"\nauto_tls #false");
    EXPECT_EQ(result.statements, (Lines{R"(block "10.0.0.1")", R"(block "10.0.0.2")",
                                        "tls {\n    provider \"acme\"\n    min_version \"1.2\"\n"
                                        "    min_version \"1.3\"\n}",
                                        "proxy {\n    upstream \"http://a\"\n}"}));
}

TEST(TranslateBlock, ObservabilityBlocksComeLastWhenTheyHaveAProvider) {
    const auto ordered = translate_kdl(
        "otlp_logs \"http://otel\"\nerror_log \"e.log\"\nlog \"a.log\"\n"
        "auto_tls\nblock \"b\"");
    EXPECT_EQ(ordered.statements,
              (Lines{R"(block "b")", "tls {\n    provider \"acme\"\n}",
                     "observability {\n    provider \"file\"\n    access_log \"a.log\"\n}",
                     "observability {\n    provider \"file\"\n    error_log \"e.log\"\n}",
                     "observability {\n    provider \"otlp\"\n    logs \"http://otel\"\n}"}));

    // Without a provider the settings have nowhere to go and are dropped.
    EXPECT_EQ(translate_kdl("log_format \"{path}\"").statements, Lines{});
    EXPECT_EQ(translate_kdl("log_format \"{path}\"\nlog \"a.log\"").statements,
              (Lines{"observability {\n    format \"%path\"\n    provider \"file\"\n"
                     "    access_log \"a.log\"\n}"}));
}

TEST(TranslateBlock, NestedBlocksKeepTheirOwnSubBlocks) {
    const auto result = translate_kdl(
        "block \"a\"\nif \"c\" { auto_tls; log \"in.log\"; block \"x\"; }\n"
        "tls_min_version \"1.2\"");
    EXPECT_EQ(result.statements,
              (Lines{R"(block "a")",
                     "if \"c\" {\n    block \"x\"\n    tls {\n        provider \"acme\"\n    }\n"
                     "    observability {\n        provider \"file\"\n"
                     "        access_log \"in.log\"\n    }\n}",
                     "tls {\n    min_version \"1.2\"\n}"}));
}

TEST(TranslateBlock, SnippetUsedInABlockBringsItsOwnSubBlocksInPlace) {
    SnippetMap snippets;
    snippets["s"] = test::kdl_nodes("auto_tls\nheader \"X-A\" \"{nope}\"");
    const auto result =
        translate_kdl("block \"a\"\nuse \"s\"\ntls_min_version \"1.2\"\nblock \"b\"", snippets);
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.statements,
              (Lines{R"(block "a")", R"(header "X-A" "{nope}")", "tls {\n    provider \"acme\"\n}",
                     R"(block "b")", "tls {\n    min_version \"1.2\"\n}"}));
    EXPECT_EQ(result.todos.size(), 1U);
}

TEST(TranslateBlock, AnErrorEndsTheWholeTranslation) {
    const auto nested =
        translate_kdl("block \"a\"\nif \"c\" { unknown; status \"404\"; }\nunknown_after");
    EXPECT_EQ(nested.error, "status code must be an integer");
    EXPECT_TRUE(nested.statements.empty());
    // Findings made before the error stay; nothing after it is looked at.
    EXPECT_EQ(nested.todos, (Lines{unsupported_todo("unknown")}));

    SnippetMap snippets;
    snippets["s"] = test::kdl_nodes("use \"missing\"");
    EXPECT_EQ(translate_kdl("if \"c\" { use \"s\"; }", snippets).error,
              "snippet not found: missing");
}

TEST(TranslateBlock, ChildrenOfAPlainDirectiveAreIgnored) {
    const auto result = translate_kdl("block \"a\" { unknown; status \"x\"; }");
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.statements, (Lines{R"(block "a")"}));
    EXPECT_TRUE(result.todos.empty());
}

// A node that its rule skips is reported where it stood, naming its directive and why.
TEST(TranslateBlock, FindingsComeInTheOrderTheRulesRan) {
    const auto result = translate_kdl(
        "first\nheader \"X\"\nif \"c\" { second; header \"Y\" \"{a}\"; log 5; }\nthird\n"
        "error_log");
    EXPECT_EQ(result.todos,
              (Lines{unsupported_todo("first"), unsupported_todo("second"),
                     "Unknown placeholder {a} was ignored or kept as-is. Please verify manual "
                     "conversion.",
                     unsupported_todo("third")}));
    EXPECT_EQ(result.warnings,
              (Lines{unsupported_warning("first"),
                     "Directive 'header' was ignored because it is missing a name or value.",
                     unsupported_warning("second"),
                     "Directive 'log' was ignored because its first value is not a string.",
                     unsupported_warning("third"),
                     "Directive 'error_log' was ignored because it has no value."}));
}

TEST(TranslateBlock, ASnippetThatUsesItselfEndsWithAnError) {
    SnippetMap snippets;
    snippets["a"] = test::kdl_nodes("block \"x\"\nuse \"b\"");
    snippets["b"] = test::kdl_nodes("if \"c\" { use \"a\"; }");
    const auto result = translate_kdl("use \"a\"", snippets);
    ASSERT_TRUE(result.error);
    EXPECT_NE(result.error->find("nested deeper than 256 levels"), std::string::npos);
}

TEST(TranslateBlock, NestingIsBoundedAtTheReadersLimit) {
    std::string deep;
    for (int i = 0; i < 255; ++i) {
        deep += "if \"c\" {\n";
    }
    deep += "block \"x\"\n";
    for (int i = 0; i < 255; ++i) {
        deep += "}\n";
    }
    EXPECT_FALSE(translate_kdl(deep).error);
    EXPECT_TRUE(translate_kdl("if \"c\" {\n" + deep + "}").error);
}

}  // namespace
}  // namespace kestal::kdl2kestal
