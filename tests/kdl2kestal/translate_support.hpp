#pragma once

// Helpers for tests of the translator: KDL text in, printed statements and findings out.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kdl.hpp"
#include "kestalconf/printer.hpp"
#include "translate.hpp"

namespace kestal::test {

// `kdl_nodes` parses KDL text that the test expects to be well-formed.
inline std::vector<KdlNode> kdl_nodes(std::string_view text) {
    auto nodes = parse_kdl_document(text);
    EXPECT_TRUE(nodes) << nodes.error();
    return nodes ? std::move(*nodes) : std::vector<KdlNode>{};
}

// `print_statements` prints statements as the translator's output does, one blank line apart.
inline std::string print_statements(const std::vector<kestalconf::Statement>& statements) {
    std::string text;
    for (const kestalconf::Statement& statement : statements) {
        if (!text.empty()) {
            text += "\n\n";
        }
        text += kestalconf::print_statement(statement);
    }
    return text;
}

// What translating one block left: its statements, printed one per entry, or the error, and
// the findings in the order they were added.
struct Translated {
    std::vector<std::string> statements;
    std::optional<std::string> error;
    std::vector<std::string> todos;
    std::vector<std::string> warnings;
};

// `translate_kdl` translates `text` as the nodes of one block, with `snippets` to use.
inline Translated translate_kdl(std::string_view text,
                                const kdl2kestal::SnippetMap& snippets = {}) {
    const std::vector<KdlNode> nodes = kdl_nodes(text);
    kdl2kestal::ConversionContext context;
    auto block = kdl2kestal::translate_block(nodes, snippets, context);
    Translated result;
    if (block) {
        for (const kestalconf::Statement& statement : block->statements) {
            result.statements.push_back(kestalconf::print_statement(statement));
        }
    } else {
        result.error = block.error();
    }
    result.todos = std::move(context.todos);
    result.warnings = std::move(context.warnings);
    return result;
}

// `convert_kdl` converts `text` as a whole document and prints it as the output file's body.
inline std::string convert_kdl(std::string_view text, kdl2kestal::ConversionContext& context) {
    const std::vector<KdlNode> nodes = kdl_nodes(text);
    kdl2kestal::SnippetMap snippets;
    auto document = kdl2kestal::convert_document(nodes, snippets, context);
    if (!document) {
        return "error: " + document.error();
    }
    return print_statements(document->statements);
}

}  // namespace kestal::test
