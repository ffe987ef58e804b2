// The block translator: dispatch of each node to the rule of its directive, and the order in
// which a block's statements, sub-blocks and observability blocks are emitted.

#include "block_translator.hpp"

#include <algorithm>
#include <utility>

#include "nesting.hpp"
#include "support_routines.hpp"

namespace kestal::kdl2kestal {
namespace {

void report_unsupported(const KdlNode& node, ConversionContext& context) {
    add_todo(context, "Unsupported directive: " + node.name);
    add_warning(context, "Directive '" + node.name + "' is not supported and was ignored.");
}

void report_skipped(const KdlNode& node, const Unfit& why, ConversionContext& context) {
    add_warning(context, "Directive '" + node.name + "' was ignored because " + why.reason + ".");
}

}  // namespace

DirectiveResult skipped(Unfit why) {
    return std::optional<Unfit>(std::move(why));
}

DirectiveResult skipped(NoValue why) {
    return std::move(why.unfit);
}

// Looks at the given statements alone, not inside their blocks; an empty span gives false.
bool has_provider(std::span<const Statement> statements) {
    return std::ranges::any_of(statements, [](const Statement& statement) {
        const auto* directive = std::get_if<Directive>(&statement);
        return directive != nullptr && directive->name == "provider";
    });
}

// `try_emplace` leaves an existing entry as it is, which is what lets the first row of a name win.
// The keys are views, so the text of the names must outlive this object.
DirectiveRules::DirectiveRules(std::span<const std::span<const DirectiveRuleEntry>> tables) {
    for (const std::span<const DirectiveRuleEntry> table : tables) {
        for (const DirectiveRuleEntry& entry : table) {
            lookup_.try_emplace(entry.name, entry.rule);
        }
    }
}

DirectiveRule DirectiveRules::find(std::string_view name) const {
    const auto it = lookup_.find(name);
    return it == lookup_.end() ? nullptr : it->second;
}

std::expected<Block, std::string> translate_block(std::span<const KdlNode> nodes,
                                                  const DirectiveRules& rules,
                                                  const SnippetMap& snippets,
                                                  ConversionContext& context) {
    const NestingLevel level(context);
    if (!level.entered()) {
        return std::unexpected(nesting_error());
    }
    BlockTranslation translation(rules);
    for (const KdlNode& node : nodes) {
        const DirectiveRule rule = rules.find(node.name);
        if (rule == nullptr) {
            report_unsupported(node, context);
            continue;
        }
        auto done = rule(node, translation, snippets, context);
        if (!done) {
            return std::unexpected(std::move(done.error()));
        }
        if (*done) {
            report_skipped(node, **done, context);
        }
    }
    std::vector<Statement>& statements = translation.statements;
    for (auto& [name, block] : translation.named_blocks) {
        statements.emplace_back(make_directive(name, {}, std::move(block)));
    }
    for (Block* block :
         {&translation.access_log_block, &translation.error_log_block, &translation.otlp_block}) {
        if (has_provider(block->statements)) {
            statements.emplace_back(make_directive("observability", {}, std::move(*block)));
        }
    }
    return make_block(std::move(statements));
}

}  // namespace kestal::kdl2kestal
