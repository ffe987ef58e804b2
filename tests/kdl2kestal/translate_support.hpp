#pragma once

// Helpers for tests of the translator: KDL text in, printed statements and findings out.

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_translator.hpp"
#include "document.hpp"
#include "kdl/kdl.hpp"
#include "kestalconf/printer.hpp"
#include "run_state.hpp"
#include "support/tree_compare.hpp"

namespace kestal::test {

// `kdl_nodes` parses KDL text that the test expects to be well-formed.
inline std::vector<KdlNode> kdl_nodes(std::string_view text) {
    auto nodes = parse_kdl_document(text);
    EXPECT_TRUE(nodes) << nodes.error();
    return nodes ? std::move(*nodes) : std::vector<KdlNode>{};
}

// `print_statements` prints statements as the translator's output does, one blank line apart.
inline std::string print_statements(std::span<const kestalconf::Statement> statements) {
    std::string text;
    for (const kestalconf::Statement& statement : statements) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += kestalconf::print_statement(statement);
    }
    return text;
}

// Generated match-block names are random; `without_random_names` writes them as `..._ID`.
inline std::string without_random_names(std::string text) {
    for (const std::string_view prefix : {"kestal2__location_", "kestal2__wwwredirect_"}) {
        for (std::size_t at = text.find(prefix); at != std::string::npos;
             at = text.find(prefix, at)) {
            at += prefix.size();
            const std::size_t end = text.find_first_not_of("0123456789abcdef", at);
            text.replace(at, (end == std::string::npos ? text.size() : end) - at, "ID");
        }
    }
    return text;
}

// `left_out_finding` is the TODO note, or with `warning` the warning, for a directive left out
// because no text carries its value `value`.
inline std::string left_out_finding(std::string_view directive, std::string_view value,
                                    bool warning = false) {
    std::string text = "Directive '";
    text.append(directive).append(warning ? "' was ignored because" : "' was left out, as");
    text.append(" its value ").append(value).append(" cannot be written in Kestal 3.");
    return text;
}

// `expect_reads_back` requires `text`, the printing of `written`, to read back as `written`.
// Every translator test checks its output here.
inline void expect_reads_back(std::string_view text,
                              std::span<const kestalconf::Statement> written) {
    if (const auto difference = kestalconf::test::reads_back(text, written)) {
        ADD_FAILURE() << *difference;
    }
}

// `expect_block_reads_back` checks the statements of one block, written as a global block.
inline void expect_block_reads_back(const kestalconf::Block& block) {
    const kestalconf::Statement global = kestalconf::GlobalBlock{block};
    expect_reads_back(kestalconf::print_statement(global), std::span(&global, 1));
}

// `expect_output_reads_back` checks an output file's text: its TODO notes, then the statements.
inline void expect_output_reads_back(std::string_view output,
                                     std::span<const kestalconf::Statement> written) {
    while (output.starts_with('#')) {
        const std::size_t end = output.find('\n');
        output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    }
    if (output.starts_with('\n')) {
        output.remove_prefix(1);
    }
    expect_reads_back(output, written);
}

// What translating one block left: its statements, printed one per entry, or the error, and
// the findings in the order they were added.
struct Translated {
    std::vector<std::string> statements;
    std::optional<std::string> error;
    std::vector<std::string> todos;
    std::vector<std::string> warnings;
};

// `translate_kdl` translates `text` as the nodes of one block by `rules`, with `snippets` to use.
inline Translated translate_kdl(std::string_view text, const kdl2kestal::DirectiveRules& rules,
                                const kdl2kestal::SnippetMap& snippets = {}) {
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
    result.todos = std::move(context.todos);
    result.warnings = std::move(context.warnings);
    return result;
}

// `convert_kdl` converts `text` as a whole document by `rules` and prints it as the output file's
// body.
inline std::string convert_kdl(std::string_view text, const kdl2kestal::DirectiveRules& rules,
                               kdl2kestal::ConversionContext& context) {
    const std::vector<KdlNode> nodes = kdl_nodes(text);
    kdl2kestal::SnippetMap snippets;
    auto document = kdl2kestal::convert_document(nodes, rules, snippets, context);
    if (!document) {
        return "error: " + document.error();
    }
    std::string printed = print_statements(document->statements);
    expect_reads_back(printed, document->statements);
    return printed;
}

}  // namespace kestal::test
