// Rules of the control-flow directives: named conditions and their tests, conditional and
// error blocks, locations, snippets used inside a block, and the redirect to www. What the new
// language cannot say directly is simulated by a generated match block and an `if` block.

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <deque>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "nesting.hpp"
#include "rules/rule_shapes.hpp"
#include "rules/rule_tables.hpp"

namespace kestal::kdl2kestal::rules {
namespace {

using std::string_literals::operator""s;

// `generated_name` is `prefix` and a fresh random number in hexadecimal. One generator, seeded
// by the system, serves the whole run.
std::string generated_name(std::string_view prefix) {
    // The device gives 32 bits a call, so two calls are joined into one 64-bit seed. The static is
    // set up on the first call, and later names continue the same sequence.
    static std::mt19937_64 generator{[] {
        std::random_device device;
        return (std::uint64_t{device()} << 32U) | device();
    }()};
    // Sixteen hexadecimal digits hold any 64-bit number, so the conversion cannot run out of room.
    // There is no zero padding: 255 would give "ff".
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, generator(), 16).ptr;
    return std::string(prefix) + std::string(digits, end);
}

Statement match_block(std::string name, Condition condition) {
    return MatchBlock{.name = std::move(name), .conditions = {std::move(condition)}};
}

// Translates the children of a node that needs them, with the rules of the node's block;
// `missing` is the error without them.
std::expected<Block, std::string> translate_children(const KdlNode& node,
                                                     const BlockTranslation& translation,
                                                     const SnippetMap& snippets,
                                                     ConversionContext& context,
                                                     std::string_view missing) {
    // Only a node with no child list at all is an error; an empty list is translated like any
    // other.
    if (!node.children) {
        return std::unexpected(std::string(missing));
    }
    return translate_block(*node.children, translation.rules, snippets, context);
}

// ---------------------------------------------------------------------------------------------
// Tests of a condition

// An entry passed through the placeholder conversion, as an operand.
std::optional<Operand> converted_operand(const KdlNode& node, std::size_t index,
                                         ConversionContext& context) {
    // A missing entry and a non-string one both give nothing, which `comparison` turns into its
    // error for that side.
    const auto text = entry_string(node, index);
    if (!text) {
        return std::nullopt;
    }
    return value_to_operand(convert_placeholders(*text, context));
}

bool is_word_byte(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// "\b(?:a|b)\b" of the escaped string entries. A "\b" next to a colon never matches, so an
// address that starts or ends with one (such as ::1) would never match; then the pattern is
// bounded by the start or end of the text or by a character that no address holds instead.
Operand address_pattern(const KdlNode& node) {
    const std::vector<std::string> addresses = collect_escaped_string_entries(node.entries);
    const bool word_edges = std::all_of(addresses.begin(), addresses.end(), [](const auto& a) {
        return !a.empty() && is_word_byte(a.front()) && is_word_byte(a.back());
    });
    std::string pattern = word_edges ? "\\b(?:" : "(?:^|[^0-9A-Za-z_:.])(?:";
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        pattern += i == 0 ? "" : "|";
        pattern += addresses[i];
    }
    // The closing edge must match the opening one chosen above, so both depend on the same flag.
    pattern += word_edges ? ")\\b" : ")(?:$|[^0-9A-Za-z_:.])";
    return string_operand(pattern);
}

// A property counts as set only when it holds the boolean true.
bool holds_true(const KdlEntry* property) {
    // `get_if` gives null for any other kind, so a property holding the string "true" does not
    // count.
    const bool* flag = property == nullptr ? nullptr : std::get_if<bool>(&property->value.data);
    return flag != nullptr && *flag;
}

bool case_insensitive(const KdlNode& node) {
    EntryCursor cursor{node.entries};
    return holds_true(find_case_insensitive_property(cursor));
}

std::expected<Condition, std::string> comparison(const KdlNode& test, ConditionOperator op,
                                                 ConversionContext& context) {
    auto left = converted_operand(test, 0, context);
    if (!left) {
        return std::unexpected("left operand is not a string"s);
    }
    // The two regex operators read their right side differently: it skips the placeholder
    // conversion and carries the case flag instead.
    const bool regex = op == ConditionOperator::Regex || op == ConditionOperator::NotRegex;
    std::optional<Operand> right;
    // With a regex operator and no second entry neither branch sets `right`, and the check below
    // reports it.
    if (!regex) {
        right = converted_operand(test, 1, context);
    } else if (const KdlEntry* entry = entry_at(test, 1)) {
        right = regex_operand_from_kdl(entry->value, case_insensitive(test));
    }
    if (!right) {
        return std::unexpected("right operand is not a string"s);
    }
    // The pattern is looked at only when the operand is a literal string. Backtracking syntax adds
    // a note, and the condition is still built.
    const auto* pattern = std::get_if<Operand::String>(&right->kind);
    if (regex && pattern != nullptr && uses_backtracking_regex(pattern->text)) {
        add_todo(context, op == ConditionOperator::Regex
                              ? "Condition 'if_regex' may not work correctly, as it uses "
                                "backtracking regex syntax."
                              : "Condition 'if_not_regex' may not work correctly, as it uses "
                                "backtracking regex syntax.");
    }
    return Condition{.left = std::move(*left), .op = op, .right = std::move(*right)};
}

// The pattern covers all addresses of the node at once, so a test with several addresses stays one
// condition: `Regex` holds if one of them is found, `NotRegex` if none is.
Condition address_test(std::string_view variable, ConditionOperator op, const KdlNode& test) {
    return Condition{.left = variable_operand(variable), .op = op, .right = address_pattern(test)};
}

// The condition of one test node; nothing for a name that is no test.
std::expected<std::optional<Condition>, std::string> test_condition(const KdlNode& test,
                                                                    ConversionContext& context) {
    using enum ConditionOperator;
    // There are three outcomes: an error ends the whole condition, a value is one more test for
    // the block, and an empty optional adds nothing.
    const std::string_view name = test.name;
    if (name == "is_equal" || name == "is_not_equal" || name == "is_regex" ||
        name == "is_not_regex") {
        const ConditionOperator op = name == "is_equal"       ? Eq
                                     : name == "is_not_equal" ? Neq
                                     : name == "is_regex"     ? Regex
                                                              : NotRegex;
        return comparison(test, op, context);
    }
    if (name == "is_remote_ip" || name == "is_not_remote_ip") {
        return address_test("remote.ip", name == "is_remote_ip" ? Regex : NotRegex, test);
    }
    if (name == "is_forwarded_for" || name == "is_not_forwarded_for") {
        return address_test("request.header.x_forwarded_for",
                            name == "is_forwarded_for" ? Regex : NotRegex, test);
    }
    if (name == "is_language") {
        // The sides are swapped compared with the other tests: the language is on the left and the
        // header is what it is looked for in.
        const KdlEntry* entry = entry_at(test);
        auto language = entry == nullptr ? std::nullopt : string_operand_from_kdl(entry->value);
        if (!language) {
            return std::unexpected("right operand is not a string"s);
        }
        return Condition{.left = std::move(*language),
                         .op = In,
                         .right = variable_operand("request.header.accept_language")};
    }
    // These two leave a note and then fall through to the empty result, so the rest of the
    // condition is still translated.
    if (name == "is_rego" || name == "set_constant") {
        add_todo(context,
                 "Directive '" + test.name + "' was ignored as it is a no-op in Kestal 3.");
    }
    return std::nullopt;
}

// A test waiting in a condition's queue, with the snippet expansion it came from.
struct QueuedTest {
    // Not owned: it points into the condition's children or into a snippet.
    const KdlNode* node;
    // An index into the list of expansions, or `own_child` for a test written in the condition
    // itself.
    std::size_t origin;
};

// One `use` met in a condition: the snippet's name, the expansion that `use` came from, and how
// many uses it is nested in, itself included.
struct Expansion {
    // Views the key in the snippet map, not the text of the `use` node.
    std::string_view snippet;
    // Links to the enclosing expansion, so the records form chains that end at `own_child`.
    std::size_t origin;
    std::size_t uses;
};

// The largest `size_t`, which no index into the expansions reaches.
constexpr std::size_t own_child = static_cast<std::size_t>(-1);

// A snippet used again inside its own expansion would fill the queue without end.
bool expanding(const std::vector<Expansion>& expansions, std::size_t origin,
               std::string_view snippet) {
    // Walks from the innermost expansion outwards and looks only at enclosing ones, so using a
    // snippet twice side by side is allowed. If a uses b and b uses a, the second `use` of a comes
    // from b's record, whose origin is a's record, and the name is found there. Each origin was
    // recorded earlier than the record that holds it, so the walk ends.
    for (; origin != own_child; origin = expansions[origin].origin) {
        if (expansions[origin].snippet == snippet) {
            return true;
        }
    }
    return false;
}

DirectiveResult condition(const KdlNode& node, BlockTranslation& translation,
                          const SnippetMap& snippets, ConversionContext& context) {
    const auto name = entry_string(node);
    if (!name) {
        return std::unexpected("condition must be a string name"s);
    }
    // Built locally and added to the output only at the end, so an error on the way leaves no
    // partial match block behind.
    MatchBlock block{.name = std::string(*name)};
    // Snippets are neither copied nor changed while the block is translated, so the queue
    // points into them and into the children.
    std::deque<QueuedTest> queue;
    if (node.children) {
        for (const KdlNode& child : *node.children) {
            queue.push_back({&child, own_child});
        }
    }
    std::vector<Expansion> expansions;
    while (!queue.empty()) {
        // Copied out before the pop, as a reference to the front would dangle after it.
        const QueuedTest test = queue.front();
        queue.pop_front();
        // Tests become conditions at once; a `use` is replaced in the queue by the nodes of its
        // snippet, so nested uses need no recursion.
        if (test.node->name != "use") {
            auto added = test_condition(*test.node, context);
            if (!added) {
                return std::unexpected(std::move(added.error()));
            }
            if (*added) {
                block.conditions.push_back(std::move(**added));
            }
            continue;
        }
        const auto snippet_name = entry_string(*test.node);
        if (!snippet_name) {
            return std::unexpected("use directive must have a snippet name"s);
        }
        const auto snippet = snippets.find(*snippet_name);
        if (snippet == snippets.end()) {
            return std::unexpected(std::string("snippet not found: ").append(*snippet_name));
        }
        // Checked before anything is counted or queued, so a snippet inside itself gets its own
        // error and not the one for the size limit.
        if (expanding(expansions, test.origin, *snippet_name)) {
            return std::unexpected(
                std::string("snippet is used inside itself: ").append(*snippet_name));
        }
        // A `use` written in the condition has depth 1, and one met inside that snippet has depth
        // 2. The uses already open around the condition are added for the count, so ten nodes at
        // depth 2 within one open use add 10 * 3 = 30.
        const std::size_t uses = (test.origin == own_child ? 0 : expansions[test.origin].uses) + 1;
        if (!count_expansion(context, snippet->second, context.open_snippet_uses + uses)) {
            return std::unexpected(expansion_error());
        }
        // Recorded before its nodes are queued, because they carry the index of this record as
        // their origin.
        expansions.push_back({snippet->first, test.origin, uses});
        const std::size_t origin = expansions.size() - 1;
        // Pushing to the front in reverse keeps the written order: with c waiting, a snippet of a
        // and b pushes b, then a, and the queue reads a, b, c.
        for (auto it = snippet->second.rbegin(); it != snippet->second.rend(); ++it) {
            queue.push_front({&*it, origin});
        }
    }
    main_list(translation).emplace_back(std::move(block));
    return {};
}

// ---------------------------------------------------------------------------------------------
// Blocks

// `if` and `if_not` keep their names.
DirectiveResult conditional(const KdlNode& node, BlockTranslation& translation,
                            const SnippetMap& snippets, ConversionContext& context) {
    const auto name = entry_string(node);
    if (!name) {
        return std::unexpected(node.name + " condition must be a string name");
    }
    // The children come back as a separate block, and the directive is added only after they
    // succeed, so a failure here adds no directive.
    auto block = translate_children(node, translation, snippets, context,
                                    node.name + " block must have children");
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    main_list(translation)
        .emplace_back(make_directive(node.name, {string_value(*name)}, std::move(*block)));
    return {};
}

DirectiveResult error_config(const KdlNode& node, BlockTranslation& translation,
                             const SnippetMap& snippets, ConversionContext& context) {
    // Stays empty when the first entry is missing or is no integer, and `handle_error` is then
    // written without a code.
    std::vector<Value> values;
    if (auto code = entry_integer_read(node, 0, context)) {
        values.push_back(std::move(*code));
    } else if (code.error().is_left_out()) {
        // The number was already reported as left out, so the directive is dropped without failing
        // the conversion.
        return {};
    }
    auto block = translate_children(node, translation, snippets, context,
                                    "error_config block must have children");
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    main_list(translation)
        .emplace_back(make_directive("handle_error", std::move(values), std::move(*block)));
    return {};
}

bool removes_base(const KdlNode& node) {
    // Without the property, or with anything but true in it, the answer is false and `location`
    // takes the simulated form.
    EntryCursor cursor{node.entries};
    return holds_true(find_remove_base_property(cursor));
}

// A location that keeps the base of the path is an `if` on a match of the path prefix.
DirectiveResult location(const KdlNode& node, BlockTranslation& translation,
                         const SnippetMap& snippets, ConversionContext& context) {
    const auto path = entry_string(node);
    if (!path) {
        return std::unexpected("location condition must be a string name"s);
    }
    constexpr std::string_view missing_children = "location block must have children";
    // Only this form maps to a real `location` directive; the code after it builds a match block
    // and an `if` that refers to it by name.
    if (removes_base(node)) {
        auto block = translate_children(node, translation, snippets, context, missing_children);
        if (!block) {
            return std::unexpected(std::move(block.error()));
        }
        main_list(translation)
            .emplace_back(make_directive("location", {string_value(*path)}, std::move(*block)));
        return {};
    }
    add_todo(context, std::string("'location ").append(*path) +
                          "' (with remove_base: false) is simulated using 'if' and 'match' "
                          "blocks in Kestal 3.");
    // The name ties the two statements together. It is random so that several such locations in
    // one output do not share a match block.
    std::string name = generated_name("kestal2__location_");
    std::string pattern = "^";
    // The path is taken literally, and the group after it demands the end of the text or a slash:
    // /api matches /api and /api/x, but not /apix.
    pattern += escape_regex(trim_trailing_slashes(*path));
    pattern += "(?:$|/)";
    // `name` is passed as a copy, since the `if` below needs it again.
    main_list(translation)
        .emplace_back(match_block(name, Condition{.left = variable_operand("request.uri.path"),
                                                  .op = ConditionOperator::Regex,
                                                  .right = string_operand(pattern)}));
    auto block = translate_children(node, translation, snippets, context, missing_children);
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    main_list(translation)
        .emplace_back(make_directive("if", {string_value(std::move(name))}, std::move(*block)));
    return {};
}

DirectiveResult use(const KdlNode& node, BlockTranslation& translation, const SnippetMap& snippets,
                    ConversionContext& context) {
    const auto snippet = used_snippet(node, snippets);
    if (!snippet) {
        return std::unexpected(snippet.error());
    }
    // Must stay alive through `translate_block`: uses met inside the snippet read the open count
    // that it raised, and its destructor lowers the count on every way out.
    const SnippetUse expansion(context, **snippet);
    if (!expansion.within_bound()) {
        return std::unexpected(expansion_error());
    }
    // The snippet is translated afresh at each use with the rules of the surrounding block, so its
    // nodes mean what they would mean if written there.
    auto block = translate_block(**snippet, translation.rules, snippets, context);
    if (!block) {
        return std::unexpected(std::move(block.error()));
    }
    // The statements go straight into the surrounding list, in order and without a block of their
    // own.
    for (Statement& statement : block->statements) {
        main_list(translation).emplace_back(std::move(statement));
    }
    return {};
}

InterpolationPart variable_part(std::string_view dotted) {
    // The dotted name is stored as segments, so "request.host" becomes "request" and "host".
    return InterpolationPart{.kind = InterpolationPart::Variable{split_variable_path(dotted)}};
}

DirectiveResult wwwredirect(const KdlNode& node, BlockTranslation& translation, const SnippetMap&,
                            ConversionContext& context) {
    // Only an explicit false turns the redirect off; a bare node or an entry of another kind
    // leaves it on.
    if (const auto flag = entry_bool(node); flag && !*flag) {
        return {};
    }
    add_todo(context, "'wwwredirect' is simulated using 'if' and 'status 301' blocks in Kestal 3.");
    std::string name = generated_name("kestal2__wwwredirect_");
    main_list(translation)
        .emplace_back(match_block(name, Condition{.left = variable_operand("request.host"),
                                                  .op = ConditionOperator::NotRegex,
                                                  .right = string_operand("^www\\.")}));
    const Value target{.kind = Value::InterpolatedString{{
                           variable_part("request.scheme"),
                           InterpolationPart{.kind = InterpolationPart::Literal{"://www."}},
                           variable_part("request.host"),
                           variable_part("request.uri"),
                       }}};
    // Here `location` is a directive with a value inside the status block and gives the redirect's
    // target; it is not the path block that the `location` rule builds.
    Directive redirect = make_directive("status", {integer_value(301)},
                                        make_block({make_directive("location", {target})}));
    main_list(translation)
        .emplace_back(make_directive("if", {string_value(std::move(name))},
                                     make_block({std::move(redirect)})));
    return {};
}

}  // namespace

std::span<const DirectiveRuleEntry> condition_rules() {
    // Static, so the returned span stays valid after the call. "if" and "if_not" share one
    // function, which takes the output name from the node; a new rule needs an entry here to be
    // found through this table.
    static constexpr DirectiveRuleEntry table[] = {
        {"condition", condition},       {"if", conditional},    {"if_not", conditional},
        {"error_config", error_config}, {"location", location}, {"use", use},
        {"wwwredirect", wwwredirect},
    };
    return table;
}

}  // namespace kestal::kdl2kestal::rules
