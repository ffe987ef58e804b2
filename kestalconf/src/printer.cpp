/*
 * Writes statements back as text that the parser reads as the same kind of tree, and reports an
 * error where no such text exists. Values are planned as a whole list by plan_values, because the
 * parser can join neighbours into one value. The Printer keeps the first failure and ignores later
 * output, so its methods can write on without checking each step. The write_ functions each run a
 * fresh Printer on the caller's sink, and what was written before a failure stays in that sink.
 * Many rules here mirror the parser and have to change together with it.
 */
#include "kestalconf/printer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "kestalconf/host_text.hpp"
#include "kestalconf/overloaded.hpp"
#include "kestalconf/parser.hpp"
#include "kestalconf/text.hpp"

namespace kestalconf {
namespace {

constexpr std::string_view indent_unit = "    ";

// ---- Values

// What the reader joins onto a value from the one after it: "[" onto a string of one token,
// numbers and bare text onto a bracketed list.
enum class Join : std::uint8_t { none, bracket_after, number_after };

// `ValueForm` is one text of a value and how it meets its neighbours.
struct ValueForm {
    std::string text{};
    // The defaults describe a double-quoted text, so such forms set only what differs.
    TokenKind first = TokenKind::StringQuoted;
    Join join = Join::none;
    bool spans_lines = false;  // its last token starts on an earlier line than it ends on
    bool needs_end = false;    // a list that only the end of the text closes
    unsigned cost = 0;         // double quotes first, then raw strings, then lists
};

// Mirrors join_brackets in the parser. A quoted a before [b] would be read as the one string a[b],
// and a closed list before 80 would take the number as its port.
bool joined(const ValueForm& before, const ValueForm& after) noexcept {
    switch (before.join) {
        case Join::bracket_after:
            return after.first == TokenKind::LBracket;
        case Join::number_after:
            return after.first == TokenKind::Number || after.first == TokenKind::StringBare;
        case Join::none:
            break;
    }
    return false;
}

void add_string_forms(std::string_view text, std::vector<ValueForm>& forms) {
    // Raw quoting is tried only where double quotes do not read back. If neither works and there
    // is no bracket form, no entry is added and plan_values reports the value as having no text.
    if (reads_back_quoted(text)) {
        forms.push_back({.text = double_quoted(text), .join = Join::bracket_after});
    } else if (reads_back_raw(text)) {
        forms.push_back({.text = raw_quoted(text),
                         .first = TokenKind::StringRaw,
                         .join = Join::bracket_after,
                         .spans_lines = text.find('\n') != std::string_view::npos,
                         .cost = 1});
    }
    // The bracket form comes in addition to the quoted one. It costs more, so it is chosen only
    // where the cheaper form would join its neighbour or does not exist.
    if (const auto form = bracket_form(text)) {
        TokenKind first = TokenKind::LBracket;
        // Text before the bracket is written as a string token of its own, and that token is then
        // what the previous value meets.
        if (!form->head.empty()) {
            first = reads_back_quoted(form->head) ? TokenKind::StringQuoted : TokenKind::StringRaw;
        }
        // After a list the parser takes on numbers and bare text but not another '[', so two lists
        // can stand side by side.
        ValueForm bracketed{
            .first = first, .join = Join::number_after, .needs_end = !form->closed, .cost = 2};
        append_bracket_form(bracketed.text, *form);
        forms.push_back(std::move(bracketed));
    }
}

void add_interpolation_forms(std::span<const InterpolationPart> parts,
                             std::vector<ValueForm>& forms) {
    // "{{}}" in double quotes names one empty variable; unquoted it names the empty path.
    if (is_bare_interpolation(parts)) {
        forms.push_back({.text = "{{}}", .first = TokenKind::InterpStart});
        return;
    }
    const std::vector<InterpolationPart> merged = merged_parts(parts);
    const bool has_variable = std::ranges::any_of(merged, [](const InterpolationPart& part) {
        return std::holds_alternative<InterpolationPart::Variable>(part.kind);
    });
    // Without a variable there is nothing to interpolate, so the literals are run together and
    // written like a plain string, with the same choice of forms.
    if (!has_variable) {
        std::string text;
        for (const InterpolationPart& part : merged) {
            text += std::get<InterpolationPart::Literal>(part.kind).text;
        }
        add_string_forms(text, forms);
        return;
    }
    if (auto quoted = quoted_interpolation(merged)) {
        // No join is set, because the parser does not look for a bracket after a string that holds
        // "{{".
        forms.push_back({.text = std::move(*quoted)});
    }
}

// Lists the possible texts of one value regardless of its neighbours. An empty list means the
// value cannot be written at all.
std::vector<ValueForm> value_forms(const Value& value) {
    std::vector<ValueForm> forms;
    const auto number = [&](std::optional<std::string> text) {
        // A number without a text that reads back adds no form, which ends as a ValueFailure.
        if (text) {
            forms.push_back({.text = std::move(*text), .first = TokenKind::Number});
        }
    };
    std::visit(
        Overloaded{
            [&](const Value::String& s) { add_string_forms(s.text, forms); },
            [&](const Value::Integer& i) { number(integer_text(i.value)); },
            [&](const Value::Float& f) { number(float_text(f.value)); },
            [&](const Value::Boolean& b) {
                forms.push_back({.text = b.value ? "true" : "false", .first = TokenKind::Boolean});
            },
            [&](const Value::InterpolatedString& s) { add_interpolation_forms(s.parts, forms); }},
        value.kind);
    return forms;
}

std::string shortest_text(double value) {
    // The shortest form of a double that reads back needs at most 24 characters, as in
    // -2.2250738585072014e-308, so to_chars cannot run out of room here. The result goes into
    // messages only; written values use float_text.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

// `describe` names a value for messages.
std::string describe(const Value& value) {
    // The text is for people, so strings are shown in double quotes even when that form would not
    // read back.
    return std::visit(
        Overloaded{
            [](const Value::String& s) { return std::string("string ") + double_quoted(s.text); },
            [](const Value::Integer& i) {
                return std::string("integer ") + std::to_string(i.value);
            },
            [](const Value::Float& f) { return std::string("float ") + shortest_text(f.value); },
            [](const Value::Boolean& b) {
                return std::string(b.value ? "boolean true" : "boolean false");
            },
            [](const Value::InterpolatedString& s) {
                std::string text;
                for (const InterpolationPart& part : s.parts) {
                    text += interpolation_part_to_text(part);
                }
                return std::string("interpolation ") + double_quoted(text);
            }},
        value.kind);
}

// The value that no text carries, or none that reads back where it stands among the others.
struct ValueFailure {
    std::size_t index = 0;
    // False when the value has no form at all, true when it has forms but none fits its place.
    bool has_text = false;
};

// `plan_values` picks the cheapest form of each value such that no value joins the next.
// `last_on_one_line`: a trailing comment follows the last value on its line; `at_end`: nothing
// follows the last value in the whole text.
std::expected<std::vector<ValueForm>, ValueFailure> plan_values(std::span<const Value> values,
                                                                bool last_on_one_line,
                                                                bool at_end) {
    constexpr unsigned unreachable = std::numeric_limits<unsigned>::max();
    // For value k in form f, cost holds the cheapest total of the values up to k, and from holds
    // the form of value k - 1 that leads to it. A greedy choice would not do, since a cheap form
    // can leave the next value without one that fits.
    std::vector<std::vector<ValueForm>> forms(values.size());
    std::vector<std::vector<unsigned>> cost(values.size());
    std::vector<std::vector<std::size_t>> from(values.size());
    for (std::size_t k = 0; k < values.size(); ++k) {
        forms[k] = value_forms(values[k]);
        if (forms[k].empty()) {
            return std::unexpected(ValueFailure{k, false});
        }
        const bool last = k + 1 == values.size();
        cost[k].assign(forms[k].size(), unreachable);
        from[k].assign(forms[k].size(), 0);
        bool any = false;
        for (std::size_t f = 0; f < forms[k].size(); ++f) {
            const ValueForm& form = forms[k][f];
            // An unclosed list would swallow whatever follows, so it may stand only at the very
            // end of the text. A form that spans lines cannot be the last one before a trailing
            // comment. Skipped forms stay unreachable.
            if ((form.needs_end && !(last && at_end)) ||
                (form.spans_lines && last && last_on_one_line)) {
                continue;
            }
            if (k == 0) {
                cost[k][f] = form.cost;
                any = true;
                continue;
            }
            for (std::size_t p = 0; p < forms[k - 1].size(); ++p) {
                // Unreachable totals are passed over before the addition below, which would
                // otherwise overflow the largest unsigned value.
                if (cost[k - 1][p] == unreachable || joined(forms[k - 1][p], form)) {
                    continue;
                }
                // Say the first string has a quoted form at cost 0 and a list at cost 2, and the
                // second has only a list at cost 2. Quoted before '[' would join, so that pair is
                // skipped; list before list gives 4, and from becomes 1. On equal totals the
                // earlier form stays.
                if (cost[k - 1][p] + form.cost < cost[k][f]) {
                    cost[k][f] = cost[k - 1][p] + form.cost;
                    from[k][f] = p;
                    any = true;
                }
            }
        }
        // Value k - 1 had at least one reachable form, or the loop would have returned already, so
        // value k is the one to name in the message.
        if (!any) {
            return std::unexpected(ValueFailure{k, true});
        }
    }
    std::vector<ValueForm> chosen(values.size());
    // Returns before cost.back() is used, which needs at least one value.
    if (values.empty()) {
        return chosen;
    }
    std::size_t best = 0;
    for (std::size_t f = 1; f < cost.back().size(); ++f) {
        if (cost.back()[f] < cost.back()[best]) {
            best = f;
        }
    }
    // Walks back from the best last form. Each step takes the form and then follows from to the
    // one before it; the test k-- > 0 lets an unsigned index end at 0.
    for (std::size_t k = values.size(); k-- > 0;) {
        chosen[k] = std::move(forms[k][best]);
        best = from[k][best];
    }
    return chosen;
}

std::string value_failure_message(std::span<const Value> values, const ValueFailure& failure) {
    std::string message = describe(values[failure.index]);
    message += failure.has_text ? " cannot be written where it stands among the values"
                                : " has no text that reads back";
    return message;
}

// ---- Top-level facts

// At the top level the reader takes a statement that starts with a word for a host header when
// it finds an opening brace before a double-quoted value, an unquoted "{{", a comment or
// another token that no header holds.
bool stops_header_scan(const Directive& directive, bool at_end) {
    const bool one_line = directive.trailing_comment && !directive.block;
    // The arguments have to match those in Printer::directive, since the answer depends on the
    // forms that will really be written.
    const auto plan =
        plan_values(directive.values, one_line, at_end && !directive.block && !one_line);
    if (!plan) {
        return true;  // the directive fails on its own
    }
    for (const ValueForm& form : *plan) {
        // Neither kind is a word to is_host_header, so its scan ends there. Raw strings, numbers
        // and booleans do count as words and let it run on.
        if (form.first == TokenKind::StringQuoted || form.first == TokenKind::InterpStart) {
            return true;
        }
    }
    // A trailing comment on the value line also ends the scan. With a block the comment comes
    // after the brace, too late to matter.
    return one_line;
}

// `first_token` is the kind of the first token of a statement written at a line start.
std::optional<TokenKind> first_token(const Statement& statement) {
    if (std::holds_alternative<GlobalBlock>(statement)) {
        return TokenKind::LBrace;
    }
    if (const auto* host_block = std::get_if<HostBlock>(&statement)) {
        // If the header cannot be written there is no kind to give, and host_block reports the
        // failure when its turn comes.
        if (auto header = write_host_list(host_block->hosts)) {
            return header->first;
        }
    }
    // The caller treats this as an identifier, which the parser's value loop does not take.
    return std::nullopt;
}

// A directive that ends without a block or a comment takes the next line's value tokens as
// values, and an opening brace there as its block; a ";" ends it.
bool needs_semicolon(const Statement& statement, const Statement& next) {
    const auto* directive = std::get_if<Directive>(&statement);
    if (directive == nullptr || directive->block || directive->trailing_comment) {
        return false;
    }
    // For a directive listen 80 before a host header that starts with a number, the parser would
    // go on collecting values and take the host as one. The brace case keeps a global block from
    // becoming the directive's own block.
    switch (first_token(next).value_or(TokenKind::Identifier)) {
        case TokenKind::LBrace:
        case TokenKind::Number:
        case TokenKind::StringBare:
        case TokenKind::Boolean:
        case TokenKind::LBracket:
            return true;
        default:
            return false;
    }
}

// ---- The printer

std::string quoted_name(std::string_view what, std::string_view name) {
    std::string out(what);
    out += ' ';
    out += double_quoted(name);
    return out;
}

// `Printer` writes to the sink until the first failure, which it keeps.
class Printer {
  public:
    // Keeps a reference, so the sink has to outlive the Printer.
    explicit Printer(TextSink& out) : out_(out) {}

    [[nodiscard]] WriteResult result() const {
        if (error_) {
            return std::unexpected(*error_);
        }
        return {};
    }

    void document(std::span<const Statement> statements) {
        // Whether a header scan that reaches statement j stops before any opening brace.
        std::vector<bool> scan_stops(statements.size() + 1, true);
        // Runs backwards because a directive without a block passes the question on to the next
        // statement. The extra last entry is true, as a scan past the final statement meets the
        // end of the text and no brace. For a 1, b 2 and then a host block, the host gives false,
        // and so do b and a.
        for (std::size_t j = statements.size(); j-- > 0;) {
            const bool at_end = j + 1 == statements.size();
            // A directive that has a block and no stopping value gives false, because the scan
            // then meets its own brace. Host and global blocks open with a header or a brace and
            // give false too; the remaining kinds start with a token that ends the scan.
            scan_stops[j] = std::visit(Overloaded{[&](const Directive& d) {
                                                      return stops_header_scan(d, at_end) ||
                                                             (!d.block && scan_stops[j + 1]);
                                                  },
                                                  [](const HostBlock&) { return false; },
                                                  [](const GlobalBlock&) { return false; },
                                                  [](const auto&) { return true; }},
                                       statements[j]);
        }
        for (std::size_t i = 0; i < statements.size() && !error_; ++i) {
            if (i > 0) {
                put("\n\n");
            }
            const bool last = i + 1 == statements.size();
            if (const auto* directive = std::get_if<Directive>(&statements[i])) {
                // Checked before the directive is written, so a refused one leaves no part of
                // itself in the output.
                if (!top_level_directive(*directive, last, scan_stops[i + 1])) {
                    return;
                }
            }
            statement(statements[i], 0, last);
            // The semicolon goes right behind the directive, ahead of the blank line that
            // separates it from the next statement.
            if (!last && needs_semicolon(statements[i], statements[i + 1])) {
                put(";");
            }
        }
    }

    // `statement` writes at the current column; `depth` is the number of enclosing blocks.
    void statement(const Statement& statement, std::size_t depth, bool at_end) {
        // Only a directive uses at_end, since its last value may be a list that the end of the
        // text closes. Block statements end in '}' or a comment.
        std::visit(Overloaded{[&](const Directive& d) { directive(d, depth, at_end); },
                              [&](const HostBlock& h) { host_block(h, depth); },
                              [&](const MatchBlock& m) { match_block(m, depth); },
                              [&](const GlobalBlock& g) { braced("{\n", g.block, depth); },
                              [&](const SnippetBlock& s) { snippet(s, depth); },
                              [&](const Comment& c) {
                                  if (valid_comment(c.text, "comment")) {
                                      put(c.text);
                                  }
                              }},
                   statement);
    }

    // `body` writes the statements of a block at `depth`, each on its own lines.
    void body(const Block* block, std::size_t depth) {
        // An absent block has no statements, so the braces around it stay empty.
        if (block == nullptr) {
            return;
        }
        const std::vector<Statement>& statements = block->statements;
        for (std::size_t i = 0; i < statements.size() && !error_; ++i) {
            // The parser looks for host headers at the top level only and would read this as a
            // directive or an error.
            if (std::holds_alternative<HostBlock>(statements[i])) {
                fail("a host block inside a block cannot be read back");
                return;
            }
            indent(depth);
            // The closing brace still follows, so nothing in a block stands at the end of the
            // text.
            statement(statements[i], depth, false);
            // Inside a block this matters for a global block after a directive, whose brace would
            // otherwise open the directive's own block.
            if (i + 1 < statements.size() && needs_semicolon(statements[i], statements[i + 1])) {
                put(";");
            }
            put("\n");
        }
    }

    void directive(const Directive& d, std::size_t depth, bool at_end) {
        if (!is_identifier(d.name)) {
            fail(quoted_name("directive name", d.name) + " is not an identifier");
            return;
        }
        // A trailing comment shares the line of the last value only when there is no block between
        // them. Keep this and the call below in step with stops_header_scan.
        const bool one_line = d.trailing_comment && !d.block;
        const auto plan = plan_values(d.values, one_line, at_end && !d.block && !one_line);
        if (!plan) {
            fail(quoted_name("directive", d.name) + ": " +
                 value_failure_message(d.values, plan.error()));
            return;
        }
        put(d.name);
        for (const ValueForm& form : *plan) {
            put(" ");
            put(form.text);
        }
        // Without a block no braces are written, so a missing block and an empty one stay
        // different for a directive. The other block statements write empty braces for both.
        if (d.block) {
            braced(" {\n", d.block, depth);
        }
        trailing(d.trailing_comment);
    }

    void host_block(const HostBlock& h, std::size_t depth) {
        const auto header = write_host_list(h.hosts);
        if (!header) {
            fail(header.error());
            return;
        }
        put(header->text);
        braced(" {\n", h.block, depth);
        trailing(h.trailing_comment);
    }

    void match_block(const MatchBlock& m, std::size_t depth) {
        if (!is_identifier(m.name)) {
            fail(quoted_name("match block name", m.name) + " is not an identifier");
            return;
        }
        put("match ");
        put(m.name);
        put(" {\n");
        for (std::size_t k = 0; k < m.conditions.size() && !error_; ++k) {
            indent(depth + 1);
            // The failure comes back as text and is not recorded at once, so that it can be
            // prefixed with the block's name and the condition's number, counted from 1.
            if (auto failure = condition(m.conditions[k], depth + 1)) {
                fail(quoted_name("match block", m.name) + ", condition " + std::to_string(k + 1) +
                     ": " + *failure);
                return;
            }
            put("\n");
        }
        // The braces are written here and not through braced, so a match block does not count
        // against the nesting limit.
        indent(depth);
        put("}");
        trailing(m.trailing_comment);
    }

    void snippet(const SnippetBlock& s, std::size_t depth) {
        if (!is_identifier(s.name)) {
            fail(quoted_name("snippet name", s.name) + " is not an identifier");
            return;
        }
        put("snippet ");
        put(s.name);
        braced(" {\n", s.block, depth);
        trailing(s.trailing_comment);
    }

    // On the operator's line a dotted path reads back as a string, so a variable on the right
    // goes on the next line, one level deeper.
    std::optional<std::string> condition(const Condition& c, std::size_t depth) {
        // Both operands are turned into text before the first put, so a condition that fails
        // leaves nothing half written. If both fail, the left one is reported.
        const auto left = operand_text(c.left);
        const auto right = operand_text(c.right);
        if (!left || !right) {
            return left ? right.error() : left.error();
        }
        put(*left);
        put(" ");
        put(operator_text(c.op));
        if (std::holds_alternative<Operand::Variable>(c.right.kind)) {
            put("\n");
            indent(depth + 1);
        } else {
            put(" ");
        }
        put(*right);
        return std::nullopt;
    }

    // Operands are never scanned for interpolations, so a double-quoted string always reads
    // back.
    static std::expected<std::string, std::string> operand_text(const Operand& operand) {
        // Joins the two outcomes of the number and path helpers: the text itself, or a message
        // that names the operand.
        const auto or_error = [](std::optional<std::string> text,
                                 std::string what) -> std::expected<std::string, std::string> {
            if (text) {
                return std::move(*text);
            }
            what += " has no text that reads back";
            return std::unexpected(std::move(what));
        };
        return std::visit(
            Overloaded{[&](const Operand::Variable& v) {
                           return or_error(variable_path_text(v.path),
                                           quoted_name("variable", join_dotted(v.path)));
                       },
                       [](const Operand::String& s) -> std::expected<std::string, std::string> {
                           return double_quoted(s.text);
                       },
                       [&](const Operand::Integer& i) {
                           return or_error(integer_text(i.value),
                                           std::string("integer ") + std::to_string(i.value));
                       },
                       [&](const Operand::Float& f) {
                           return or_error(float_text(f.value),
                                           std::string("float ") + shortest_text(f.value));
                       }},
            operand.kind);
    }

    void value(const Value& v) {
        // One value on its own has no neighbours to join. It is not taken to end the text, so a
        // list that only the end would close is refused.
        const auto plan = plan_values({&v, 1}, false, false);
        if (!plan) {
            fail(value_failure_message({&v, 1}, plan.error()));
            return;
        }
        put(plan->front().text);
    }

    void host_spec(const HostSpec& host) {
        const auto header = write_host_list({&host, 1});
        if (!header) {
            fail(header.error());
            return;
        }
        put(header->text);
    }

    void put(std::string_view text) {
        // This test is why callers can ignore failures: after the first one nothing more reaches
        // the sink.
        if (error_) {
            return;
        }
        if (auto written = out_.write(text); !written) {
            // A failing sink is recorded like a value that cannot be written and stops the output
            // in the same way.
            error_ = std::move(written.error());
        }
    }

    void fail(std::string message) {
        // The first failure wins; later ones are often only its consequence.
        if (!error_) {
            error_ = std::move(message);
        }
    }

  private:
    bool top_level_directive(const Directive& d, bool last, bool rest_stops) {
        // This is also true for a directive whose values cannot be planned. It passes here and
        // fails in directive, with a message about the value.
        if (stops_header_scan(d, last)) {
            return true;
        }
        // A directive a 1 with a block would be scanned as word, word, brace, which is what a host
        // header looks like.
        if (d.block) {
            fail(quoted_name("directive", d.name) +
                 " at the top level has a block and no double-quoted value, so it would be read "
                 "as a host block");
            return false;
        }
        // The directive has no brace itself, but the scan would run on through the next statements
        // to one.
        if (!rest_stops) {
            fail(quoted_name("directive", d.name) +
                 " at the top level has no double-quoted value, so it would be read with the "
                 "block after it as one host header");
            return false;
        }
        return true;
    }

    void indent(std::size_t depth) {
        for (std::size_t i = 0; i < depth; ++i) {
            put(indent_unit);
        }
    }

    // `braced` writes `open`, the block's body one level deeper and "}" at the owner's level;
    // an absent block is an empty one.
    void braced(std::string_view open, const Box<Block>& block, std::size_t depth) {
        // Same limit as in parse_block. The depth counts the blocks already open, so with a limit
        // of N a block at depth N - 1 is written and one at depth N is refused.
        if (depth >= max_nesting_depth) {
            fail(std::string("blocks nested more than ") + std::to_string(max_nesting_depth) +
                 " deep cannot be read back");
            return;
        }
        put(open);
        // The body is indented one level deeper than its owner, while the closing brace returns to
        // the owner's level.
        body(block ? &*block : nullptr, depth + 1);
        indent(depth);
        put("}");
    }

    // A comment runs to the end of its line, and the reader keeps no carriage return there.
    bool valid_comment(std::string_view text, std::string_view what) {
        const char* fault = nullptr;
        // Without the "#" the text would be read as ordinary tokens, and so would whatever came
        // after a line feed.
        if (!text.starts_with('#')) {
            fault = " does not start with \"#\"";
        } else if (text.find('\n') != std::string_view::npos) {
            fault = " holds a line feed";
        } else if (text.ends_with('\r')) {
            fault = " ends in a carriage return";
        }
        if (fault != nullptr) {
            fail(quoted_name(what, text) + fault);
            return false;
        }
        return true;
    }

    void trailing(const std::optional<std::string>& comment) {
        // An invalid comment has already been recorded as a failure by valid_comment, so nothing
        // more is needed here.
        if (comment && valid_comment(*comment, "trailing comment")) {
            put(" ");
            put(*comment);
        }
    }

    TextSink& out_;
    // Set once and never cleared, so a Printer that has failed writes nothing more.
    std::optional<std::string> error_;
};

template <class Write>
WriteResult print_with(TextSink& out, Write&& write) {
    // Each call has its own Printer, so a failure in one write does not block the next one on the
    // same sink.
    Printer printer(out);
    write(printer);
    return printer.result();
}

}  // namespace

WriteResult StringSink::write(std::string_view text) {
    out_ += text;
    return {};
}

WriteResult write_document(TextSink& out, std::span<const Statement> statements) {
    // The one entry point that checks how directives read at the top level, as that depends on the
    // statements after them.
    return print_with(out, [&](Printer& p) { p.document(statements); });
}

WriteResult write_statement(TextSink& out, const Statement& statement) {
    // Written without knowledge of its surroundings: there is no header-scan check and no
    // separating semicolon, so a caller that joins such texts has to see to both.
    return print_with(out, [&](Printer& p) { p.statement(statement, 0, false); });
}

WriteResult write_directive(TextSink& out, const Directive& directive) {
    return print_with(out, [&](Printer& p) { p.directive(directive, 0, false); });
}

WriteResult write_host_block(TextSink& out, const HostBlock& host_block) {
    return print_with(out, [&](Printer& p) { p.host_block(host_block, 0); });
}

WriteResult write_match_block(TextSink& out, const MatchBlock& match_block) {
    return print_with(out, [&](Printer& p) { p.match_block(match_block, 0); });
}

WriteResult write_snippet_block(TextSink& out, const SnippetBlock& snippet) {
    return print_with(out, [&](Printer& p) { p.snippet(snippet, 0); });
}

WriteResult write_block_body(TextSink& out, const Block& block) {
    // Writes the statements without the braces, indented by one level as they would stand in a
    // top-level block.
    return print_with(out, [&](Printer& p) { p.body(&block, 1); });
}

WriteResult write_condition(TextSink& out, const Condition& condition) {
    return print_with(out, [&](Printer& p) {
        // A failure is only returned by condition, so it has to be recorded here or the call would
        // report success.
        if (auto failure = p.condition(condition, 0)) {
            p.fail(std::move(*failure));
        }
    });
}

WriteResult write_operand(TextSink& out, const Operand& operand) {
    return print_with(out, [&](Printer& p) {
        const auto text = Printer::operand_text(operand);
        if (text) {
            p.put(*text);
        } else {
            p.fail(text.error());
        }
    });
}

WriteResult write_value(TextSink& out, const Value& value) {
    return print_with(out, [&](Printer& p) { p.value(value); });
}

WriteResult write_host_spec(TextSink& out, const HostSpec& host) {
    return print_with(out, [&](Printer& p) { p.host_spec(host); });
}

std::string interpolation_part_to_text(const InterpolationPart& part) {
    // A literal is copied without escaping. The path a, b becomes {{a.b}}, without spaces inside
    // the braces.
    return std::visit(
        Overloaded{[](const InterpolationPart::Literal& literal) { return literal.text; },
                   [](const InterpolationPart::Variable& variable) {
                       std::string text = "{{";
                       text += join_dotted(variable.path);
                       text += "}}";
                       return text;
                   }},
        part.kind);
}

std::optional<std::string> unwritable_value(std::span<const Value> values) {
    // Plans the list as if something followed it but no comment on its line. A list that only the
    // end of the text closes therefore counts as unwritable, and the first value that fails is the
    // one described.
    const auto plan = plan_values(values, false, false);
    if (plan) {
        return std::nullopt;
    }
    return describe(values[plan.error().index]);
}

std::expected<std::string, std::string> print_document(std::span<const Statement> statements) {
    std::string text;
    StringSink sink(text);
    // On failure the part already collected is dropped with the local string, so the caller gets
    // either the full text or the error.
    if (auto written = write_document(sink, statements); !written) {
        return std::unexpected(std::move(written.error()));
    }
    return text;
}

std::string print_statement(const Statement& statement) {
    std::string text;
    StringSink sink(text);
    if (auto written = write_statement(sink, statement); !written) {
        // Replaces whatever had been written before the failure. The result is then a note for
        // display and not text to parse, and the function has no other way to signal an error.
        text = "<unwritable: ";
        text += written.error();
        text += '>';
    }
    return text;
}

}  // namespace kestalconf
