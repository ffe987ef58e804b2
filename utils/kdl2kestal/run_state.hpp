#pragma once

// The state of a run: what it reports besides its output, its snippets, and the working state of
// one block translation.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kdl/kdl.hpp"
#include "output_builders.hpp"

namespace kestal::kdl2kestal {

// `ConversionContext` collects what a run reports besides its output; it is only appended to.
struct ConversionContext {
    std::vector<std::string> warnings;
    std::vector<std::string> todos;
    // How many block translations and document conversions are open; bounds the nesting that
    // a snippet using itself or a file including itself would otherwise make endless.
    std::size_t nesting_depth = 0;
    // How many snippet uses are open, and the size of what they have expanded to; bounds the
    // snippets that use others many times over, whose expansion would otherwise grow without end.
    std::size_t open_snippet_uses = 0;
    std::size_t expanded_nodes = 0;
};

// `SnippetMap` maps a snippet's name to a copy of its nodes; one map serves a whole run.
using SnippetMap = std::map<std::string, std::vector<KdlNode>, std::less<>>;

// `SubBlockMap` maps the name of a sub-block to the block collected under it, in the order in
// which the names were first used, so that the output is the same on every run. References to
// its blocks stay valid while further names are added.
class SubBlockMap {
  public:
    using Entry = std::pair<std::string, Block>;

    [[nodiscard]] Block* find(std::string_view name);
    [[nodiscard]] const Block* find(std::string_view name) const;
    // Adds an empty block under a name that is not present yet.
    Block& add(std::string name);

    [[nodiscard]] auto begin() const { return entries_.begin(); }
    [[nodiscard]] auto end() const { return entries_.end(); }
    [[nodiscard]] auto begin() { return entries_.begin(); }
    [[nodiscard]] auto end() { return entries_.end(); }
    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] bool empty() const { return entries_.empty(); }

  private:
    std::deque<Entry> entries_;
};

class DirectiveRules;

// `BlockTranslation` is the working state of one `translate_block` call.
struct BlockTranslation {
    explicit BlockTranslation(const DirectiveRules& block_rules) : rules(block_rules) {}

    // The rules of the block's directives, which its nested blocks are translated with too.
    const DirectiveRules& rules;
    // Statements that stand where their node stood, in input order.
    std::vector<Statement> statements;
    // Emitted after `statements`, in the order of first use.
    SubBlockMap named_blocks;
    // Emitted last, each as `observability`, only when it holds a `provider` directive.
    Block access_log_block;
    Block error_log_block;
    Block otlp_block;
    // The date format of the last `log_date_format` of this block.
    std::optional<std::string> date_format;
};

// `get_named_block` gives the sub-block of `name`, adding an empty one when it is absent.
Block& get_named_block(SubBlockMap& blocks, std::string_view name);
Block& get_named_block(BlockTranslation& translation, std::string_view name);

}  // namespace kestal::kdl2kestal
