// What the converted tree holds that no text of the configuration language carries: directives
// with such values are left out, and match blocks with such names are renamed.

#include "writable.hpp"

#include <map>
#include <set>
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

// `for_each_statement` visits every statement of the list and of the blocks nested in it.
template <class Visit>
void for_each_statement(std::vector<Statement>& statements, Visit& visit) {
    // The visitor sees a statement before the statements nested in it. Kinds not tested below,
    // such as match blocks, are visited but not entered. The visitor may change a statement, but
    // must not add to or remove from the list being walked.
    for (Statement& statement : statements) {
        visit(statement);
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
        // The block of a directive is optional, so an empty box ends the descent here.
        if (nested != nullptr && nested->has_value()) {
            for_each_statement((*nested)->statements, visit);
        }
    }
}

// The name that an `if` or `if_not` directive refers to.
std::string* condition_reference(Statement& statement) {
    // Returns a pointer into the tree, so that `rename_conditions` can read the name in its first
    // pass and overwrite it in its second. Null stands for every other statement.
    auto* directive = std::get_if<Directive>(&statement);
    if (directive == nullptr || (directive->name != "if" && directive->name != "if_not") ||
        directive->values.empty()) {
        return nullptr;
    }
    // Only the first value counts, and only when it is a plain string.
    auto* name = std::get_if<Value::String>(&directive->values.front().kind);
    return name == nullptr ? nullptr : &name->text;
}

}  // namespace

void leave_out_unwritable(Block& block, ConversionContext& context) {
    std::erase_if(block.statements, [&](Statement& statement) {
        auto* directive = std::get_if<Directive>(&statement);
        if (directive == nullptr) {
            return false;
        }
        // The directive's own values are tested before its block. When one fails, the whole
        // directive goes with everything nested in it, and a single report is made.
        if (const auto value = kestalconf::unwritable_value(directive->values)) {
            report_left_out(context, directive->name, *value);
            return true;
        }
        if (directive->block) {
            leave_out_unwritable(*directive->block, context);
        }
        return false;
    });
}

// Works in two passes: the first gathers all names in the document, the second writes the new
// ones. Choosing names during the first pass could clash with a name that appears later.
void rename_conditions(ConfigDocument& document, ConversionContext& context) {
    std::set<std::string, std::less<>> taken;
    std::vector<std::string> unwritable;  // in the order first met
    auto collect = [&](Statement& statement) {
        // Referenced names are reserved even if no match block bears them, so that a generated
        // name cannot give such a reference a new meaning.
        if (const std::string* reference = condition_reference(statement)) {
            taken.insert(*reference);
        }
        const auto* match = std::get_if<MatchBlock>(&statement);
        if (match == nullptr) {
            return;
        }
        if (kestalconf::is_identifier(match->name)) {
            // Several blocks may share one bad name; it is listed once, so they all get the same
            // new name and one note.
            taken.insert(match->name);
        } else if (std::ranges::find(unwritable, match->name) == unwritable.end()) {
            unwritable.push_back(match->name);
        }
    };
    for_each_statement(document.statements, collect);
    if (unwritable.empty()) {
        return;
    }
    std::map<std::string, std::string, std::less<>> renamed;
    std::size_t number = 0;
    for (const std::string& old_name : unwritable) {
        std::string name;
        // The counter runs on across names, so no two generated names are equal. If
        // "kestal2__condition_1" is taken, the first bad name gets number 2 and the next starts at
        // 3.
        do {
            name = "kestal2__condition_" + std::to_string(++number);
        } while (taken.contains(name));
        add_todo(context, "Condition '" + old_name + "' is named '" + name +
                              "' in Kestal 3, as match blocks must be named by identifiers.");
        // `name` is moved from here, so the note above has to be written first.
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
        // Names that were fine are not in the map and stay untouched.
        if (const auto it = renamed.find(*name); it != renamed.end()) {
            *name = it->second;
        }
    };
    for_each_statement(document.statements, rename);
}

}  // namespace kestal::kdl2kestal
