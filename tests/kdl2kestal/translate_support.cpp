/*
 * Carries KDL text through parsing, translation and printing, and reduces the outcome to strings
 * and findings that a test can compare. `check_rule_cases` runs its rows through `translate_kdl`,
 * which translates one block, while `convert_kdl` takes a whole document. Both start at
 * `kdl_nodes` and read successful output back. `translate_kdl` uses a fresh context and moves its
 * findings into the result, whereas `convert_kdl` leaves them in the caller's context, where they
 * add up over calls that share it.
 */
#include "translate_support.hpp"

#include <gtest/gtest.h>

#include <utility>

#include "document.hpp"
#include "kestalconf/printer.hpp"
#include "output_oracle.hpp"
#include "support/tree_compare.hpp"

namespace kestal::test {
namespace {

// The printed statements of a translated block, one after another, or the error.
std::string output_of(const Translated& result) {
    if (result.error) {
        return "error: " + *result.error;
    }
    std::string text;
    for (const std::string& statement : result.statements) {
        text += text.empty() ? "" : "\n";
        text += statement;
    }
    // Names are masked in the joined text only; an error has already returned as it stands.
    return without_random_names(text);
}

}  // namespace

std::vector<KdlNode> kdl_nodes(std::string_view text) {
    auto nodes = parse_kdl_document(text);
    EXPECT_TRUE(nodes) << nodes.error();
    // A failed parse marks the test as failed but does not stop it, so the caller goes on with no
    // nodes.
    return nodes ? std::move(*nodes) : std::vector<KdlNode>{};
}

std::string print_statements(std::span<const kestalconf::Statement> statements) {
    std::string text;
    for (const kestalconf::Statement& statement : statements) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += kestalconf::print_statement(statement);
    }
    return text;
}

std::string without_random_names(std::string text) {
    for (const std::string_view prefix : {"kestal2__location_", "kestal2__wwwredirect_"}) {
        for (std::size_t at = text.find(prefix); at != std::string::npos;
             at = text.find(prefix, at)) {
            // Stepping past the prefix lets the next search start behind it, so the same name is
            // not found again and the loop ends.
            at += prefix.size();
            const std::size_t end = text.find_first_not_of("0123456789abcdef", at);
            // In "kestal2__location_3f9a {" the digits run from 18 to 22 and become "ID". A name
            // that ends the text has no `end`, so the rest of the text is replaced.
            text.replace(at, (end == std::string::npos ? text.size() : end) - at, "ID");
        }
    }
    return text;
}

// The value goes in as given, so a caller that expects quotes must pass them.
std::string left_out_finding(std::string_view directive, std::string_view value, bool warning) {
    std::string text = "Directive '";
    text.append(directive).append(warning ? "' was ignored because" : "' was left out, as");
    text.append(" its value ").append(value).append(" cannot be written in Kestal 3.");
    return text;
}

// The reason is a clause without its full stop, which is added here.
std::string ignored(std::string_view directive, std::string_view reason) {
    std::string text = "Directive '";
    text.append(directive).append("' was ignored because ").append(reason).append(".");
    return text;
}

std::string left_out_property(std::string_view property, std::string_view directive, bool warning) {
    std::string text = "Property '";
    text.append(property).append("' of directive '").append(directive).append("' was ");
    text.append(warning ? "ignored because it is not an identifier."
                        : "left out, as it would name a statement in Kestal 3, and statement "
                          "names must be identifiers.");
    return text;
}

std::string doubling_snippets(std::string_view prefix, std::string_view nodes, int levels) {
    const std::string name(prefix);
    std::string text = "snippet \"" + name + "0\" { " + std::string(nodes) + " }\n";
    // With `levels` at 2, "s1" uses "s0" twice and "s2" uses "s1" twice, giving four copies. The
    // text grows by one line per level while the expansion doubles; at 0 only the first snippet is
    // written.
    for (int level = 1; level <= levels; ++level) {
        const std::string before = name + std::to_string(level - 1);
        text += "snippet \"" + name + std::to_string(level) + "\" { use \"" + before +
                "\"; use \"" + before + "\"; }\n";
    }
    return text;
}

void expect_reads_back(std::string_view text, std::span<const kestalconf::Statement> written) {
    if (const auto difference = kestalconf::test::reads_back(text, written)) {
        ADD_FAILURE() << *difference;
    }
}

void expect_block_reads_back(const kestalconf::Block& block) {
    // The same one-statement tree is printed and compared, so the text and its expectation cannot
    // drift apart.
    const kestalconf::Statement global = kestalconf::GlobalBlock{block};
    expect_reads_back(kestalconf::print_statement(global), std::span(&global, 1));
}

void expect_output_reads_back(std::string_view output,
                              std::span<const kestalconf::Statement> written) {
    // The tree comes first here, the reverse of `reads_back`.
    if (const auto failure = output_failure(written, output)) {
        ADD_FAILURE() << *failure;
    }
}

Translated translate_kdl(std::string_view text, const kdl2kestal::DirectiveRules& rules,
                         const kdl2kestal::SnippetMap& snippets) {
    const std::vector<KdlNode> nodes = kdl_nodes(text);
    kdl2kestal::ConversionContext context;
    auto block = kdl2kestal::translate_block(nodes, rules, snippets, context);
    Translated result;
    if (block) {
        for (const kestalconf::Statement& statement : block->statements) {
            result.statements.push_back(kestalconf::print_statement(statement));
        }
        expect_block_reads_back(*block);
    } else {
        result.error = block.error();
    }
    // Findings are moved out after either outcome, so those added before an error can still be
    // checked.
    result.todos = std::move(context.todos);
    result.warnings = std::move(context.warnings);
    return result;
}

void check_rule_cases(std::span<const RuleCase> cases, const kdl2kestal::DirectiveRules& rules,
                      const kdl2kestal::SnippetMap& snippets) {
    for (const RuleCase& c : cases) {
        // Names the row's input in a failure message, and since the expectations are not fatal the
        // later rows still run.
        SCOPED_TRACE(c.input);
        const Translated result = translate_kdl(c.input, rules, snippets);
        EXPECT_EQ(output_of(result), c.output);
        EXPECT_EQ(result.todos, c.todos);
        EXPECT_EQ(result.warnings, c.warnings);
    }
}

std::string convert_kdl(std::string_view text, const kdl2kestal::DirectiveRules& rules,
                        kdl2kestal::ConversionContext& context) {
    const std::vector<KdlNode> nodes = kdl_nodes(text);
    kdl2kestal::SnippetMap snippets;
    auto document = kdl2kestal::convert_document(nodes, rules, snippets, context);
    if (!document) {
        return "error: " + document.error();
    }
    std::string printed = print_statements(document->statements);
    // Generated names are still random in this text, so a test that compares it must mask them
    // with `without_random_names`.
    expect_reads_back(printed, document->statements);
    return printed;
}

}  // namespace kestal::test
