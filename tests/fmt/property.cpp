#include "property.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <sstream>
#include <variant>

#include "driver.hpp"
#include "kestalconf/lexer.hpp"
#include "kestalconf/parser.hpp"
#include "kestalconf/text.hpp"
#include "support/tree_dump.hpp"

namespace kestal::fmt::test {
namespace {

using namespace kestalconf;

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

std::expected<ConfigDocument, ParseError> parse_whole(std::string_view text) {
    auto tokens = tokenize(text);
    if (!tokens) {
        return std::unexpected(std::move(tokens.error()));
    }
    return parse_document(std::move(tokens->tokens), tokens->blank_lines);
}

std::optional<ConfigDocument> parse(std::string_view text) {
    auto document = parse_whole(text);
    if (!document) {
        return std::nullopt;
    }
    return std::move(*document);
}

// Compares two trees, the second read back from the formatted text; `where` names the place of
// the first difference.
class Comparison {
  public:
    explicit Comparison(bool sorted) : sorted_(sorted) {}

    std::optional<std::string> documents(const ConfigDocument& a, const ConfigDocument& b) {
        std::vector<std::size_t> order(a.statements.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        if (!statements(a.statements, a.trailing_comments, b.statements, b.trailing_comments, order,
                        "document")) {
            return where_;
        }
        return std::nullopt;
    }

  private:
    bool fail(const std::string& where) {
        where_ = where;
        return false;
    }

    // The formatter drops carriage returns at the end of a comment.
    static bool same_comment(std::string_view a, std::string_view b) {
        while (a.ends_with('\r')) {
            a.remove_suffix(1);
        }
        return a == b;
    }

    static std::string_view key(const Statement& s) {
        if (const auto* d = std::get_if<Directive>(&s)) {
            return d->name;
        }
        if (const auto* m = std::get_if<MatchBlock>(&s)) {
            return m->name;
        }
        if (const auto* n = std::get_if<SnippetBlock>(&s)) {
            return n->name;
        }
        return {};
    }

    bool block(const Block& a, const Block& b, const std::string& where) {
        std::vector<std::size_t> order(a.statements.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        if (sorted_) {
            std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
                return key(a.statements[x]) < key(a.statements[y]) ||
                       (key(a.statements[x]) == key(a.statements[y]) && x < y);
            });
        }
        return statements(a.statements, a.trailing_comments, b.statements, b.trailing_comments,
                          order, where);
    }

    bool boxed(const Box<Block>& a, const Box<Block>& b, const std::string& where) {
        if (a.has_value() != b.has_value()) {
            return fail(where + ": block present in one only");
        }
        return !a.has_value() || block(*a, *b, where);
    }

    bool statements(const std::vector<Statement>& a, const TrailingComments& ta,
                    const std::vector<Statement>& b, const TrailingComments& tb,
                    const std::vector<std::size_t>& order, const std::string& where) {
        if (a.size() != b.size()) {
            return fail(where + ": " + std::to_string(a.size()) + " statements became " +
                        std::to_string(b.size()));
        }
        for (std::size_t i = 0; i < b.size(); ++i) {
            const std::size_t j = order[i];
            const std::string here = where + "/" + std::to_string(j);
            const auto ca = ta.find(j);
            const auto cb = tb.find(i);
            const bool has_a = ca != ta.end();
            const bool has_b = cb != tb.end();
            if (has_a != has_b || (has_a && !same_comment(ca->second, cb->second))) {
                return fail(here + ": trailing comment differs");
            }
            if (!statement(a[j], b[i], here)) {
                return false;
            }
        }
        return true;
    }

    bool statement(const Statement& a, const Statement& b, const std::string& where) {
        if (a.index() != b.index()) {
            return fail(where + ": statement kind " + std::to_string(a.index()) + " became " +
                        std::to_string(b.index()));
        }
        return std::visit(
            Overloaded{[&](const Directive& x) {
                           const auto& y = std::get<Directive>(b);
                           if (x.name != y.name) {
                               return fail(where + ": name " + x.name + " became " + y.name);
                           }
                           if (x.values.size() != y.values.size()) {
                               return fail(where + ": value count differs in " + x.name);
                           }
                           for (std::size_t k = 0; k < x.values.size(); ++k) {
                               if (!value(x.values[k], y.values[k])) {
                                   return fail(where + ": value " + std::to_string(k) + " of " +
                                               x.name + " differs");
                               }
                           }
                           return boxed(x.block, y.block, where + "/" + x.name);
                       },
                       [&](const HostBlock& x) {
                           const auto& y = std::get<HostBlock>(b);
                           if (x.hosts.size() != y.hosts.size()) {
                               return fail(where + ": host count differs");
                           }
                           for (std::size_t k = 0; k < x.hosts.size(); ++k) {
                               if (!host(x.hosts[k], y.hosts[k])) {
                                   return fail(where + ": host " + std::to_string(k) + " differs");
                               }
                           }
                           return boxed(x.block, y.block, where + "/host");
                       },
                       [&](const MatchBlock& x) {
                           const auto& y = std::get<MatchBlock>(b);
                           if (x.name != y.name || x.conditions.size() != y.conditions.size()) {
                               return fail(where + ": match " + x.name + " differs");
                           }
                           for (std::size_t k = 0; k < x.conditions.size(); ++k) {
                               const Condition& p = x.conditions[k];
                               const Condition& q = y.conditions[k];
                               if (p.op != q.op || !operand(p.left, q.left) ||
                                   !operand(p.right, q.right)) {
                                   return fail(where + ": condition " + std::to_string(k) + " of " +
                                               x.name + " differs");
                               }
                           }
                           return true;
                       },
                       [&](const GlobalBlock& x) {
                           return boxed(x.block, std::get<GlobalBlock>(b).block, where + "/global");
                       },
                       [&](const SnippetBlock& x) {
                           const auto& y = std::get<SnippetBlock>(b);
                           if (x.name != y.name) {
                               return fail(where + ": snippet name differs");
                           }
                           return boxed(x.block, y.block, where + "/" + x.name);
                       },
                       [&](const Comment& x) {
                           return same_comment(x.text, std::get<Comment>(b).text) ||
                                  fail(where + ": comment differs");
                       }},
            a);
    }

    // A quoted text that spells a decimal may come back as that number, and an integral float
    // as an integer.
    static bool same_number(const std::string* text, std::optional<double> a, double b) {
        if (text != nullptr) {
            const auto number = read_number(*text);
            if (!number || !std::holds_alternative<double>(*number)) {
                return false;
            }
            a = std::get<double>(*number);
        }
        return a && *a == b;
    }

    static bool value(const Value& a, const Value& b) {
        const auto* sa = std::get_if<Value::String>(&a.kind);
        const auto* fa = std::get_if<Value::Float>(&a.kind);
        if (const auto* fb = std::get_if<Value::Float>(&b.kind)) {
            if (fa != nullptr) {
                return std::bit_cast<std::uint64_t>(fa->value) ==
                           std::bit_cast<std::uint64_t>(fb->value) ||
                       (std::isnan(fa->value) && std::isnan(fb->value));
            }
            return sa != nullptr && same_number(&sa->text, std::nullopt, fb->value);
        }
        if (const auto* ib = std::get_if<Value::Integer>(&b.kind); ib != nullptr && fa != nullptr) {
            return fa->value == static_cast<double>(ib->value) &&
                   std::fabs(fa->value) < 9223372036854775808.0;
        }
        if (a.kind.index() != b.kind.index()) {
            return false;
        }
        return std::visit(
            Overloaded{[&](const Value::String& x) {
                           return x.text == std::get<Value::String>(b.kind).text;
                       },
                       [&](const Value::Integer& x) {
                           return x.value == std::get<Value::Integer>(b.kind).value;
                       },
                       [&](const Value::Float&) { return false; },
                       [&](const Value::Boolean& x) {
                           return x.value == std::get<Value::Boolean>(b.kind).value;
                       },
                       [&](const Value::InterpolatedString& x) {
                           const auto& y = std::get<Value::InterpolatedString>(b.kind);
                           if (x.parts.size() != y.parts.size()) {
                               return false;
                           }
                           for (std::size_t i = 0; i < x.parts.size(); ++i) {
                               const auto& p = x.parts[i].kind;
                               const auto& q = y.parts[i].kind;
                               if (p.index() != q.index()) {
                                   return false;
                               }
                               if (const auto* l = std::get_if<InterpolationPart::Literal>(&p)) {
                                   if (l->text != std::get<InterpolationPart::Literal>(q).text) {
                                       return false;
                                   }
                               } else if (std::get<InterpolationPart::Variable>(p).path !=
                                          std::get<InterpolationPart::Variable>(q).path) {
                                   return false;
                               }
                           }
                           return true;
                       }},
            a.kind);
    }

    static bool operand(const Operand& a, const Operand& b) {
        const auto* sa = std::get_if<Operand::String>(&a.kind);
        const auto* fa = std::get_if<Operand::Float>(&a.kind);
        if (const auto* fb = std::get_if<Operand::Float>(&b.kind)) {
            if (fa != nullptr) {
                return std::bit_cast<std::uint64_t>(fa->value) ==
                       std::bit_cast<std::uint64_t>(fb->value);
            }
            return sa != nullptr && same_number(&sa->text, std::nullopt, fb->value);
        }
        if (const auto* ib = std::get_if<Operand::Integer>(&b.kind);
            ib != nullptr && fa != nullptr) {
            return fa->value == static_cast<double>(ib->value) &&
                   std::fabs(fa->value) < 9223372036854775808.0;
        }
        if (a.kind.index() != b.kind.index()) {
            return false;
        }
        return std::visit(Overloaded{[&](const Operand::Variable& x) {
                                         return x.path == std::get<Operand::Variable>(b.kind).path;
                                     },
                                     [&](const Operand::String& x) {
                                         return x.text == std::get<Operand::String>(b.kind).text;
                                     },
                                     [&](const Operand::Integer& x) {
                                         return x.value == std::get<Operand::Integer>(b.kind).value;
                                     },
                                     [&](const Operand::Float&) { return false; }},
                          a.kind);
    }

    static bool host(const HostSpec& a, const HostSpec& b) {
        if (a.prefix != b.prefix || a.port != b.port ||
            a.address.kind.index() != b.address.kind.index()) {
            return false;
        }
        if (const auto* d = std::get_if<HostAddress::Domain>(&a.address.kind)) {
            return d->labels == std::get<HostAddress::Domain>(b.address.kind).labels;
        }
        if (const auto* ip = std::get_if<HostAddress::Ip>(&a.address.kind)) {
            const auto& other = std::get<HostAddress::Ip>(b.address.kind);
            if (ip->address.index() != other.address.index()) {
                return false;
            }
            if (const auto* v4 = std::get_if<HostAddress::Ip::V4>(&ip->address)) {
                return v4->octets == std::get<HostAddress::Ip::V4>(other.address).octets;
            }
            return std::get<HostAddress::Ip::V6>(ip->address).octets ==
                   std::get<HostAddress::Ip::V6>(other.address).octets;
        }
        return true;
    }

    bool sorted_;
    std::string where_;
};

// A later word of an item replaces its prefix, and a bare colon and port make an item of no
// word; the tree keeps neither what was replaced nor a word, so the canonical layout may find no
// text for such a header where it stands.
bool has_replaced_prefix_or_no_word(const std::vector<Statement>& statements) {
    for (const Statement& statement : statements) {
        if (const auto* host_block = std::get_if<HostBlock>(&statement)) {
            for (const HostSpec& host : host_block->hosts) {
                const auto* domain = std::get_if<HostAddress::Domain>(&host.address.kind);
                if (host.prefix || (domain != nullptr && domain->labels.empty())) {
                    return true;
                }
            }
        }
    }
    return false;
}

}  // namespace

std::vector<NamedOptions> all_option_sets() {
    std::vector<NamedOptions> sets;
    for (unsigned bits = 0; bits < 128; ++bits) {
        FormatOptions options;
        options.quote_style = (bits & 1U) != 0 ? QuoteStyle::AlwaysDouble : QuoteStyle::Auto;
        options.normalize_quotes = (bits & 2U) == 0;
        options.sort_directives = (bits & 4U) != 0;
        options.trailing_newline = (bits & 8U) == 0;
        options.indent_style = (bits & 16U) != 0 ? IndentStyle::Tabs : IndentStyle::Spaces;
        options.indent_width = (bits & 32U) != 0 ? 0 : 4;
        options.max_blank_lines = (bits & 64U) != 0 ? 0 : 2;
        std::ostringstream name;
        name << ((bits & 1U) != 0 ? "always-double" : "auto")
             << ((bits & 2U) != 0 ? " no-normalize" : "") << ((bits & 4U) != 0 ? " sort" : "")
             << ((bits & 8U) != 0 ? " no-trailing-newline" : "")
             << ((bits & 16U) != 0 ? " tabs" : "") << ((bits & 32U) != 0 ? " width-0" : "")
             << ((bits & 64U) != 0 ? " max-blank-0" : "");
        sets.push_back({name.str(), options});
    }
    return sets;
}

std::optional<std::string> property_failure(std::string_view text, const FormatOptions& options) {
    const auto original = parse(text);
    if (!original) {
        return std::nullopt;
    }
    const auto first = format_source(text, options);
    if (!first) {
        if (first.error().starts_with("Error formatting: host '") &&
            has_replaced_prefix_or_no_word(original->statements)) {
            return std::nullopt;
        }
        return "formatting failed: " + first.error();
    }
    // Cut into as many parts as it has places to cut, the text must format the same.
    if (const auto in_parts = format_source(text, options, PartsPolicy{1, 64});
        !in_parts || *in_parts != *first) {
        return "formatting in parts differs\n--- whole:\n" + *first + "\n--- in parts:\n" +
               (in_parts ? *in_parts : in_parts.error());
    }
    // Written while parsing, the text must be what the whole tree gives at once.
    const SourceAnalysis analysis = analyze_source(text);
    std::string whole = format_document(FormatContext{options, &analysis, text, 0}, *original);
    if (!options.trailing_newline && whole.ends_with('\n')) {
        whole.pop_back();
    }
    if (whole != *first) {
        return "formatting while parsing differs from formatting the whole tree\n--- streamed:\n" +
               *first + "\n--- whole:\n" + whole;
    }
    const auto reread = parse(*first);
    if (!reread) {
        const auto again = format_source(*first, options);
        return "output does not parse: " + (again ? std::string("?") : again.error()) +
               "\n--- output:\n" + *first;
    }
    const auto second = format_source(*first, options);
    if (!second || *second != *first) {
        return "formatting the output changes it\n--- first:\n" + *first + "\n--- second:\n" +
               (second ? *second : second.error());
    }
    if (auto difference = Comparison(options.sort_directives).documents(*original, *reread)) {
        return "meaning changed at " + *difference + "\n--- output:\n" + *first;
    }
    return std::nullopt;
}

// The formatter parses while it lexes; that must read exactly what the two steps read.
std::optional<std::string> streaming_difference(std::string_view text) {
    const auto whole = parse_whole(text);
    const auto streamed = parse_text(text);
    const auto show = [](const std::expected<ConfigDocument, ParseError>& result) {
        return result ? kestalconf::test::dump(*result) : parse_error_display(result.error());
    };
    if (whole.has_value() != streamed.has_value() || show(whole) != show(streamed)) {
        return "parse_text differs from tokenize + parse_document\n--- whole:\n" + show(whole) +
               "\n--- streamed:\n" + show(streamed);
    }
    return std::nullopt;
}

}  // namespace kestal::fmt::test
