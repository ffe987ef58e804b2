// What the converted tree holds that no text of the configuration language carries: directives
// with such values are left out, and match blocks with such names are renamed.

#include "writable.hpp"

#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "kestalconf/printer.hpp"
#include "kestalconf/text.hpp"
#include "node_reading.hpp"
#include "support_routines.hpp"

namespace kestal::kdl2kestal {
namespace {

using kestalconf::GlobalBlock;
using kestalconf::HostBlock;
using kestalconf::SnippetBlock;

// The block nested in a statement, or nullptr.
Block* nested_block(Statement& statement) {
    kestalconf::Box<Block>* nested = nullptr;
    if (auto* directive = std::get_if<Directive>(&statement)) {
        nested = &directive->block;
    } else if (auto* host_block = std::get_if<HostBlock>(&statement)) {
        nested = &host_block->block;
    } else if (auto* global = std::get_if<GlobalBlock>(&statement)) {
        nested = &global->block;
    } else if (auto* snippet = std::get_if<SnippetBlock>(&statement)) {
        nested = &snippet->block;
    }
    return nested != nullptr && nested->has_value() ? &**nested : nullptr;
}

// `for_each_statement` visits every statement of the list and of the blocks nested in it.
template <class Visit>
void for_each_statement(std::vector<Statement>& statements, Visit& visit) {
    for (Statement& statement : statements) {
        visit(statement);
        if (Block* nested = nested_block(statement)) {
            for_each_statement(nested->statements, visit);
        }
    }
}

// `erase_directives` removes, at any depth, every directive that `leaves_out` reports as left
// out.
template <class LeavesOut>
void erase_directives(std::vector<Statement>& statements, LeavesOut& leaves_out) {
    std::erase_if(statements, [&](Statement& statement) {
        if (auto* directive = std::get_if<Directive>(&statement);
            directive != nullptr && leaves_out(*directive)) {
            return true;
        }
        if (Block* nested = nested_block(statement)) {
            erase_directives(nested->statements, leaves_out);
        }
        return false;
    });
}

// The name that an `if` or `if_not` directive refers to: its one value.
std::string* condition_reference(Directive& directive) {
    if ((directive.name != "if" && directive.name != "if_not") || directive.values.size() != 1) {
        return nullptr;
    }
    auto* name = std::get_if<Value::String>(&directive.values.front().kind);
    return name == nullptr ? nullptr : &name->text;
}

std::string* condition_reference(Statement& statement) {
    auto* directive = std::get_if<Directive>(&statement);
    return directive == nullptr ? nullptr : condition_reference(*directive);
}

// `left_out` reports a directive whose values no text carries, and tells whether it is one.
bool left_out(const Directive& directive, ConversionContext& context) {
    const auto value = kestalconf::unwritable_value(directive.values);
    if (value) {
        report_left_out(context, directive.name, *value);
    }
    return value.has_value();
}

// `rename` gives each of the names `unwritable` a generated name that is not `taken`, in the
// match blocks and in every `if` and `if_not`, with a TODO note.
void rename(ConfigDocument& document, std::span<const std::string> unwritable,
            const std::set<std::string, std::less<>>& taken, ConversionContext& context) {
    std::map<std::string, std::string, std::less<>> renamed;
    std::size_t number = 0;
    for (const std::string& old_name : unwritable) {
        std::string name;
        do {
            name = "kestal2__condition_" + std::to_string(++number);
        } while (taken.contains(name));
        add_todo(context, "Condition '" + old_name + "' is named '" + name +
                              "' in Kestal 3, as match blocks must be named by identifiers.");
        renamed.emplace(old_name, std::move(name));
    }
    auto rename = [&](Statement& statement) {
        std::string* name = condition_reference(statement);
        if (auto* match = std::get_if<MatchBlock>(&statement)) {
            name = &match->name;
        }
        if (name == nullptr) {
            return;
        }
        if (const auto it = renamed.find(*name); it != renamed.end()) {
            *name = it->second;
        }
    };
    for_each_statement(document.statements, rename);
}

}  // namespace

void leave_out_unwritable(Block& block, ConversionContext& context) {
    auto leaves_out = [&](Directive& directive) {
        return condition_reference(directive) == nullptr && left_out(directive, context);
    };
    erase_directives(block.statements, leaves_out);
}

void rename_conditions(ConfigDocument& document, ConversionContext& context) {
    std::set<std::string, std::less<>> taken;
    std::vector<std::string> unwritable;  // in the order first met
    auto collect = [&](Statement& statement) {
        if (const std::string* reference = condition_reference(statement)) {
            taken.insert(*reference);
        }
        const auto* match = std::get_if<MatchBlock>(&statement);
        if (match == nullptr) {
            return;
        }
        if (kestalconf::is_identifier(match->name)) {
            taken.insert(match->name);
        } else if (std::ranges::find(unwritable, match->name) == unwritable.end()) {
            unwritable.push_back(match->name);
        }
    };
    for_each_statement(document.statements, collect);
    if (!unwritable.empty()) {
        rename(document, unwritable, taken, context);
    }
    // A name that no text carries and no match block has stays unwritable.
    auto leaves_out = [&](Directive& directive) {
        return condition_reference(directive) != nullptr && left_out(directive, context);
    };
    erase_directives(document.statements, leaves_out);
}

}  // namespace kestal::kdl2kestal
