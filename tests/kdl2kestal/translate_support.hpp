#pragma once

// The harness of the translator's tests: KDL text in, printed statements and findings out, and
// every output read back as the tree that was written.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "block_translator.hpp"
#include "kdl/kdl.hpp"
#include "kestalconf/ast.hpp"
#include "run_state.hpp"

namespace kestal::test {

// `kdl_nodes` parses KDL text that the test expects to be well-formed.
[[nodiscard]] std::vector<KdlNode> kdl_nodes(std::string_view text);

// `print_statements` prints statements as the translator's output does, one blank line apart.
[[nodiscard]] std::string print_statements(std::span<const kestalconf::Statement> statements);

// Generated match-block names are random; `without_random_names` writes them as `..._ID`.
[[nodiscard]] std::string without_random_names(std::string text);

// `left_out_finding` is the TODO note, or with `warning` the warning, for a directive left out
// because no text carries its value `value`.
[[nodiscard]] std::string left_out_finding(std::string_view directive, std::string_view value,
                                           bool warning = false);

// `ignored` is the warning for a directive skipped because its entries do not fit, as `reason`
// says ("its first value is not a string").
[[nodiscard]] std::string ignored(std::string_view directive, std::string_view reason);

// `left_out_property` is the TODO note, or with `warning` the warning, for a property of
// `directive` that would name a statement but is no identifier.
[[nodiscard]] std::string left_out_property(std::string_view property, std::string_view directive,
                                            bool warning = false);

// `doubling_snippets` is the KDL text of the snippets PREFIX0 to PREFIX`levels`: the first holds
// `nodes`, and each further one uses the one before twice, so that the last expands to 2^`levels`
// copies of them.
[[nodiscard]] std::string doubling_snippets(std::string_view prefix, std::string_view nodes,
                                            int levels);

// `expect_reads_back` requires `text`, the printing of `written`, to read back as `written`.
// Every translator test checks its output here.
void expect_reads_back(std::string_view text, std::span<const kestalconf::Statement> written);

// `expect_block_reads_back` checks the statements of one block, written as a global block.
void expect_block_reads_back(const kestalconf::Block& block);

// `expect_output_reads_back` checks an output file's text with `output_failure`: its TODO notes,
// the statements, and kestal-fmt keeping it.
void expect_output_reads_back(std::string_view output,
                              std::span<const kestalconf::Statement> written);

// What translating one block left: its statements, printed one per entry, or the error, and
// the findings in the order they were added.
struct Translated {
    std::vector<std::string> statements;
    std::optional<std::string> error;
    std::vector<std::string> todos;
    std::vector<std::string> warnings;
};

// `translate_kdl` translates `text` as the nodes of one block by `rules`, with `snippets` to use,
// and checks that the block reads back.
[[nodiscard]] Translated translate_kdl(std::string_view text,
                                       const kdl2kestal::DirectiveRules& rules,
                                       const kdl2kestal::SnippetMap& snippets = {});

// `RuleCase` is one row of a table of directive rules: KDL text in, the printed statements one
// after another (or "error: " and the message) and the findings out.
struct RuleCase {
    std::string_view input;
    std::string_view output;
    std::vector<std::string> todos = {};
    std::vector<std::string> warnings = {};
};

// `check_rule_cases` translates each case as one block by `rules` through `translate_kdl`, so
// that every output is read back too, and compares the output, with generated names written as
// `..._ID`, and the findings.
void check_rule_cases(std::span<const RuleCase> cases, const kdl2kestal::DirectiveRules& rules,
                      const kdl2kestal::SnippetMap& snippets = {});

// `convert_kdl` converts `text` as a whole document by `rules` and prints it as the output file's
// body, or "error: " and the message.
[[nodiscard]] std::string convert_kdl(std::string_view text,
                                      const kdl2kestal::DirectiveRules& rules,
                                      kdl2kestal::ConversionContext& context);

}  // namespace kestal::test
