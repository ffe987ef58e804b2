/*
 * Walks two syntax trees in step and describes the first place where they part. `Comparison`
 * recurses from a list of statements into each statement and on into its block; a failure stores
 * its message in `where_` and returns false all the way up, so nothing after it can overwrite the
 * message. Values and operands are not compared as stored: each becomes a `Meaning` first, and
 * `same_meaning` then applies the accepted kind changes, which hold only from the expected side to
 * the actual one. Of the public functions, only `tree_difference` hands over the maps of the top
 * level, and `reads_back` puts a parse in front of the comparison.
 */
#include "support/tree_compare.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <variant>
#include <vector>

#include "kestalconf/host_text.hpp"
#include "kestalconf/overloaded.hpp"
#include "kestalconf/parser.hpp"
#include "kestalconf/text.hpp"

namespace kestalconf::test {
namespace {

// The first double above the `std::int64_t` range. The largest integer, 2^63 - 1, rounds up to
// this value when cast to double, so without a strict limit a float of 2^63 would pass as equal to
// it.
constexpr double integer_limit = 9223372036854775808.0;  // 2^63

std::string shortest(double value) {
    // Without a precision, `std::to_chars` writes the fewest digits that read back as the same
    // double. The longest such text has 24 characters, as in "-2.2250738585072014e-308", so it
    // fits. No terminating null is written, which is why the string ends at `result.ptr`.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return {buffer.data(), result.ptr};
}

// A value as it is meant: an interpolation by its merged parts, or the string of its text when
// no variable is left.
struct Meaning {
    // `boolean` keeps its value in `integer` as 0 or 1, so the kind has to be compared before the
    // number, or true would equal the integer 1. `variable` comes only from an operand, `boolean`
    // and `interpolation` only from a value.
    enum class Kind : std::uint8_t { string, integer, real, boolean, interpolation, variable };
    Kind kind = Kind::string;
    std::string text{};
    std::int64_t integer = 0;
    double real = 0;
    // Filled only for `interpolation` and `variable`. A variable has exactly one part, which
    // `describe` reads with `front()`.
    std::vector<InterpolationPart> parts{};
};

// Leaves `kind` at its default, `string`. The operand overload of `meaning_of` relies on that and
// sets the kind afterwards for a variable.
Meaning string_meaning(std::string text) {
    Meaning out;
    out.text = std::move(text);
    return out;
}

Meaning integer_meaning(std::int64_t value, Meaning::Kind kind = Meaning::Kind::integer) {
    Meaning out;
    out.kind = kind;
    out.integer = value;
    return out;
}

Meaning float_meaning(double value) {
    Meaning out;
    out.kind = Meaning::Kind::real;
    out.real = value;
    return out;
}

// Decides by the merged parts whether this is still an interpolation. The literals "a" and "b"
// with no variable become the string "ab", and an empty list of parts becomes the empty string.
Meaning interpolation_meaning(std::span<const InterpolationPart> parts) {
    Meaning out;
    out.parts = merged_parts(parts);
    const bool has_variable = std::ranges::any_of(out.parts, [](const InterpolationPart& part) {
        return std::holds_alternative<InterpolationPart::Variable>(part.kind);
    });
    if (has_variable) {
        out.kind = Meaning::Kind::interpolation;
        return out;
    }
    // Only literals are left after the return above, so this `std::get` always names the
    // alternative that is held.
    for (const InterpolationPart& part : out.parts) {
        out.text += std::get<InterpolationPart::Literal>(part.kind).text;
    }
    out.parts.clear();
    return out;
}

Meaning meaning_of(const Value& value) {
    return std::visit(
        Overloaded{
            [](const Value::String& s) { return string_meaning(s.text); },
            [](const Value::Integer& i) { return integer_meaning(i.value); },
            [](const Value::Float& f) { return float_meaning(f.value); },
            [](const Value::Boolean& b) {
                return integer_meaning(b.value ? 1 : 0, Meaning::Kind::boolean);
            },
            [](const Value::InterpolatedString& s) { return interpolation_meaning(s.parts); }},
        value.kind);
}

Meaning meaning_of(const Operand& operand) {
    return std::visit(Overloaded{[](const Operand::Variable& v) {
                                     // The path is kept as a variable part so that `same_parts`
                                     // compares it name by name. The paths {"a.b"} and {"a", "b"}
                                     // stay different, though both read the same once joined with
                                     // full stops.
                                     Meaning out = string_meaning(join_dotted(v.path));
                                     out.kind = Meaning::Kind::variable;
                                     out.parts.push_back({InterpolationPart::Variable{v.path}});
                                     return out;
                                 },
                                 [](const Operand::String& s) { return string_meaning(s.text); },
                                 [](const Operand::Integer& i) { return integer_meaning(i.value); },
                                 [](const Operand::Float& f) { return float_meaning(f.value); }},
                      operand.kind);
}

// A path with each name quoted, so that a full stop inside a name shows.
std::string path_text(std::span<const std::string> path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        out += i == 0 ? "" : ".";
        out += double_quoted(path[i]);
    }
    return out;
}

std::string describe(const Meaning& meaning) {
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when a kind is added. An interpolation leaves the switch and is built from its parts below.
    switch (meaning.kind) {
        case Meaning::Kind::string:
            return double_quoted(meaning.text);
        case Meaning::Kind::integer:
            return std::string("integer ").append(std::to_string(meaning.integer));
        case Meaning::Kind::real:
            return std::string("float ").append(shortest(meaning.real));
        case Meaning::Kind::boolean:
            return meaning.integer != 0 ? "true" : "false";
        case Meaning::Kind::variable:
            return std::string("variable ")
                .append(path_text(
                    std::get<InterpolationPart::Variable>(meaning.parts.front().kind).path));
        case Meaning::Kind::interpolation:
            break;
    }
    // The literal "a" followed by the variable path {"b", "c"} gives `interpolation
    // "a"{{"b"."c"}}`.
    std::string out = "interpolation ";
    for (const InterpolationPart& part : meaning.parts) {
        if (const auto* literal = std::get_if<InterpolationPart::Literal>(&part.kind)) {
            out += double_quoted(literal->text);
        } else {
            out += "{{";
            out += path_text(std::get<InterpolationPart::Variable>(part.kind).path);
            out += "}}";
        }
    }
    return out;
}

bool same_parts(const std::vector<InterpolationPart>& a, const std::vector<InterpolationPart>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The alternatives have to agree before a text or path is read, because `std::get` on
        // `b[i]` throws when another one is held.
        if (a[i].kind.index() != b[i].kind.index()) {
            return false;
        }
        if (const auto* literal = std::get_if<InterpolationPart::Literal>(&a[i].kind)) {
            if (literal->text != std::get<InterpolationPart::Literal>(b[i].kind).text) {
                return false;
            }
        } else if (std::get<InterpolationPart::Variable>(a[i].kind).path !=
                   std::get<InterpolationPart::Variable>(b[i].kind).path) {
            return false;
        }
    }
    return true;
}

// Compares the bits because `==` takes 0.0 and -0.0 as equal, which would hide a lost sign. NaN is
// the opposite case: it is unequal even to itself under `==` and its payload bits can vary, so two
// NaNs of whatever payload count as the same.
bool same_float(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b) ||
           (std::isnan(a) && std::isnan(b));
}

// `expected` written and read back as `actual`, with the accepted kind changes.
bool same_meaning(const Meaning& expected, const Meaning& actual) {
    using Kind = Meaning::Kind;
    // An expected 3.0 passes against the integer 3, while 3.5 matches no integer, and NaN and the
    // infinities fail the limit. The reverse change, an integer that comes back as a float,
    // reaches the kind check below and fails there.
    if (expected.kind == Kind::real && actual.kind == Kind::integer) {
        return std::fabs(expected.real) < integer_limit &&
               expected.real == static_cast<double>(actual.integer);
    }
    // The string has to survive text to double to text unchanged: "1.50" is refused if
    // `float_text` writes its number as "1.5". The float that came back must then be that same
    // double. A string that comes back as an integer has no such exception and fails the kind
    // check below.
    if (expected.kind == Kind::string && actual.kind == Kind::real) {
        const auto number = read_number(expected.text);
        if (!number || !std::holds_alternative<double>(*number)) {
            return false;
        }
        const double read = std::get<double>(*number);
        return float_text(read) == expected.text && same_float(read, actual.real);
    }
    if (expected.kind != actual.kind) {
        return false;
    }
    switch (expected.kind) {
        case Kind::string:
            return expected.text == actual.text;
        case Kind::integer:
        case Kind::boolean:
            return expected.integer == actual.integer;
        case Kind::real:
            return same_float(expected.real, actual.real);
        case Kind::interpolation:
        case Kind::variable:
            return same_parts(expected.parts, actual.parts);
    }
    return false;
}

// Gives null for a statement type without a `trailing_comment` field. The `requires` test settles
// this at compile time, so a type that gains the field is compared with no change here. The lambda
// spells out its return type because `std::visit` needs the same one for each alternative. The
// pointer leads into `statement` and must not outlive it.
const std::optional<std::string>* trailing_comment_of(const Statement& statement) {
    return std::visit(
        [](const auto& node) -> const std::optional<std::string>* {
            if constexpr (requires { node.trailing_comment; }) {
                return &node.trailing_comment;
            } else {
                return nullptr;
            }
        },
        statement);
}

// The name is picked by `index()`, so the array has to follow the order of the alternatives in
// `Statement`. An alternative added there needs its name added at the same place here.
const char* kind_name(const Statement& statement) {
    static constexpr const char* names[] = {"directive",    "host block", "match block",
                                            "global block", "snippet",    "comment"};
    return names[statement.index()];
}

// The maps of the container being compared, absent for a bare list of statements.
struct Maps {
    const TrailingComments* trailing = nullptr;
    const BlankLinesBefore* blank = nullptr;
};

// Holds the options and the message of one run. In its methods `a` is the expected tree and `b`
// the actual one. The two must not be swapped, since the tolerated differences are one-sided.
class Comparison {
  public:
    explicit Comparison(const TreeOptions& options) : options_(options) {}

    // The location starts as "document" and grows on the way down, so a message reads like
    // `document/2/listen value 0: integer 80 came back as integer 81`.
    std::optional<std::string> run(std::span<const Statement> a, Maps ma,
                                   std::span<const Statement> b, Maps mb) {
        if (statements(a, ma, b, mb, false, "document")) {
            return std::nullopt;
        }
        return where_;
    }

  private:
    // Always returns false, so that a check can record its message and give up in one `return`. It
    // replaces any earlier message, so callers have to pass the false on without running further
    // checks.
    bool fail(const std::string& where, std::string_view what) {
        where_ = where;
        where_ += ": ";
        where_ += what;
        return false;
    }

    // `changed` fails with "WHAT EXPECTED came back as ACTUAL".
    bool changed(const std::string& where, std::string_view what, std::string_view expected,
                 std::string_view actual) {
        std::string text(what);
        text += expected;
        text += " came back as ";
        text += actual;
        return fail(where, text);
    }

    // The tolerance is one-sided and all or nothing. With the option on, an expected "x\r\r"
    // matches "x\r\r" or "x" but not "x\r", and an expected "x" does not match "x\r".
    bool same_comment(std::string_view expected, std::string_view actual) const {
        if (expected == actual) {
            return true;
        }
        if (!options_.comment_line_ends) {
            return false;
        }
        while (expected.ends_with('\r')) {
            expected.remove_suffix(1);
        }
        return expected == actual;
    }

    // Presence is compared first, so `*actual` is read only when both sides hold a text. An empty
    // comment is not the same as none.
    bool same_optional_comment(const std::optional<std::string>& expected,
                               const std::optional<std::string>& actual) const {
        return expected.has_value() == actual.has_value() &&
               (!expected || same_comment(*expected, *actual));
    }

    static std::string comment_text(const std::optional<std::string>& comment) {
        return comment ? double_quoted(*comment) : "none";
    }

    bool statements(std::span<const Statement> a, Maps ma, std::span<const Statement> b, Maps mb,
                    bool sortable, const std::string& where) {
        if (a.size() != b.size()) {
            return fail(where, std::to_string(a.size()) + " statements came back as " +
                                   std::to_string(b.size()));
        }
        // `order[i]` is the index in `a` of the statement that belongs at place `i` in `b`. With
        // sorting, the names "b", "a", "a" give {1, 2, 0}, so `b[0]` is held against `a[1]`;
        // without sorting, each index stands for itself.
        std::vector<std::size_t> order(a.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        if (sortable && options_.sorted) {
            // Ties keep their order; std::stable_sort does not build with clang and libstdc++ 12.
            std::ranges::sort(order, [&](std::size_t x, std::size_t y) {
                const std::string_view kx = statement_name(a[x]);
                const std::string_view ky = statement_name(a[y]);
                return kx < ky || (kx == ky && x < y);
            });
        }
        for (std::size_t i = 0; i < b.size(); ++i) {
            const std::size_t j = order[i];
            // The location shows the index in the expected list, which under sorting differs from
            // the place in the written text. Each map is keyed by places in its own list, so
            // `maps` needs both `j` and `i`.
            const std::string here = where + "/" + std::to_string(j);
            if (!maps(ma, j, mb, i, here) || !statement(a[j], b[i], here)) {
                return false;
            }
        }
        return true;
    }

    static std::optional<std::string> entry(const TrailingComments* map, std::size_t index) {
        if (map == nullptr) {
            return std::nullopt;
        }
        const auto found = map->find(index);
        return found == map->end() ? std::nullopt : std::optional(found->second);
    }

    // A missing map and a missing entry both read as 0, so an entry that holds 0 equals no entry.
    static std::size_t entry(const BlankLinesBefore* map, std::size_t index) {
        if (map == nullptr) {
            return 0;
        }
        const auto found = map->find(index);
        return found == map->end() ? 0 : found->second;
    }

    // A map is compared only when both sides supply one, so a bare list of statements skips these
    // checks whatever the options say.
    bool maps(Maps ma, std::size_t j, Maps mb, std::size_t i, const std::string& where) {
        if (options_.trailing_comment_maps && ma.trailing != nullptr && mb.trailing != nullptr) {
            const auto x = entry(ma.trailing, j);
            const auto y = entry(mb.trailing, i);
            if (!same_optional_comment(x, y)) {
                return changed(where, "trailing comment in the map ", comment_text(x),
                               comment_text(y));
            }
        }
        if (options_.blank_lines && ma.blank != nullptr && mb.blank != nullptr) {
            // Only the expected count is capped. With a maximum of 1, an entry of 3 demands
            // exactly 1, and 2 in the actual tree fails.
            const std::size_t x =
                j == 0 ? 0 : std::min(entry(ma.blank, j), options_.max_blank_lines);
            const std::size_t y = entry(mb.blank, i);
            if (x != y) {
                return fail(where, std::to_string(x) + " blank lines before came back as " +
                                       std::to_string(y));
            }
        }
        return true;
    }

    // Only a directive passes `optional` as true, since for it no block and an empty block are
    // different things. For the others the missing side is replaced by the shared `empty`. Past
    // the first test at most one side is null.
    bool block(const Block* a, const Block* b, bool optional, const std::string& where) {
        if (a == nullptr && b == nullptr) {
            return true;
        }
        static const Block empty;
        if (a == nullptr || b == nullptr) {
            if (optional) {
                return fail(where, a == nullptr ? "a block came back that was not there"
                                                : "the block did not come back");
            }
            a = a == nullptr ? &empty : a;
            b = b == nullptr ? &empty : b;
        }
        // Every nested list of statements comes through here, with `sortable` true, while `run`
        // passes false for the top level.
        return statements(a->statements, {&a->trailing_comments, &a->blank_lines_before},
                          b->statements, {&b->trailing_comments, &b->blank_lines_before}, true,
                          where);
    }

    static const Block* get(const Box<Block>& box) { return box ? &*box : nullptr; }

    bool statement(const Statement& a, const Statement& b, const std::string& where) {
        // This has to come first. Once the alternatives agree, each `std::get` on `b` in the visit
        // below names the one held, and `trailing_comment_of(b)` is non-null whenever it is for
        // `a`.
        if (a.index() != b.index()) {
            return changed(where, "", kind_name(a), kind_name(b));
        }
        if (const auto* comment = trailing_comment_of(a)) {
            const auto* other = trailing_comment_of(b);
            if (!same_optional_comment(*comment, *other)) {
                return changed(where, "trailing comment ", comment_text(*comment),
                               comment_text(*other));
            }
        }
        return std::visit(
            Overloaded{
                [&](const Directive& x) {
                    const auto& y = std::get<Directive>(b);
                    const std::string here = where + "/" + x.name;
                    if (x.name != y.name) {
                        return changed(where, "directive ", double_quoted(x.name),
                                       double_quoted(y.name));
                    }
                    if (!values(x.values, y.values, here)) {
                        return false;
                    }
                    return block(get(x.block), get(y.block), true, here);
                },
                [&](const HostBlock& x) {
                    const auto& y = std::get<HostBlock>(b);
                    return hosts(x.hosts, y.hosts, where) &&
                           block(get(x.block), get(y.block), false, where + "/host");
                },
                [&](const MatchBlock& x) {
                    const auto& y = std::get<MatchBlock>(b);
                    if (x.name != y.name) {
                        return changed(where, "match block ", double_quoted(x.name),
                                       double_quoted(y.name));
                    }
                    return conditions(x.conditions, y.conditions, where + "/match " + x.name);
                },
                [&](const GlobalBlock& x) {
                    return block(get(x.block), get(std::get<GlobalBlock>(b).block), false,
                                 where + "/global");
                },
                [&](const SnippetBlock& x) {
                    const auto& y = std::get<SnippetBlock>(b);
                    if (x.name != y.name) {
                        return changed(where, "snippet ", double_quoted(x.name),
                                       double_quoted(y.name));
                    }
                    return block(get(x.block), get(y.block), false, where + "/snippet " + x.name);
                },
                [&](const Comment& x) {
                    const auto& y = std::get<Comment>(b);
                    return same_comment(x.text, y.text) ||
                           changed(where, "comment ", double_quoted(x.text), double_quoted(y.text));
                }},
            a);
    }

    // Serves both `Value` and `Operand` through the overloads of `meaning_of`. The text before the
    // expected value can be empty because `describe` already tells the kind, except for a plain
    // string, which shows by its quotes.
    template <class Item>
    bool compare_item(const Item& a, const Item& b, const std::string& where) {
        const Meaning x = meaning_of(a);
        const Meaning y = meaning_of(b);
        return same_meaning(x, y) || changed(where, "", describe(x), describe(y));
    }

    bool values(const std::vector<Value>& a, const std::vector<Value>& b,
                const std::string& where) {
        // The counts are settled before any pair is compared, so the loop can index `b` by the
        // size of `a`.
        if (a.size() != b.size()) {
            return fail(where, std::to_string(a.size()) + " values came back as " +
                                   std::to_string(b.size()));
        }
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (!compare_item(a[k], b[k], where + " value " + std::to_string(k))) {
                return false;
            }
        }
        return true;
    }

    bool conditions(const std::vector<Condition>& a, const std::vector<Condition>& b,
                    const std::string& where) {
        if (a.size() != b.size()) {
            return fail(where, std::to_string(a.size()) + " conditions came back as " +
                                   std::to_string(b.size()));
        }
        for (std::size_t k = 0; k < a.size(); ++k) {
            const std::string here = where + " condition " + std::to_string(k);
            if (a[k].op != b[k].op) {
                return changed(here, "operator ", operator_text(a[k].op), operator_text(b[k].op));
            }
            // `||` stops at a failing left side, so the right side cannot replace its message.
            if (!compare_item(a[k].left, b[k].left, here + " left") ||
                !compare_item(a[k].right, b[k].right, here + " right")) {
                return false;
            }
        }
        return true;
    }

    // Used only in messages; `same_host` makes the decision. Labels are quoted one by one, so the
    // single label "a.b" shows as `domain "a.b"` and two labels as `domain "a" "b"`.
    static std::string host_text(const HostSpec& host) {
        std::string out = host.prefix ? double_quoted(*host.prefix) + " " : "";
        if (const auto* domain = std::get_if<HostAddress::Domain>(&host.address.kind)) {
            out += "domain";
            for (const std::string& label : domain->labels) {
                out += ' ';
                out += double_quoted(label);
            }
        } else {
            out += address_text(host.address);
        }
        if (host.port) {
            out += " port ";
            out += std::to_string(*host.port);
        }
        return out;
    }

    static bool same_host(const HostSpec& a, const HostSpec& b) {
        // An absent prefix or port equals only another absent one, so a host without a port
        // differs from one that names a port.
        if (a.prefix != b.prefix || a.port != b.port ||
            a.address.kind.index() != b.address.kind.index()) {
            return false;
        }
        if (const auto* domain = std::get_if<HostAddress::Domain>(&a.address.kind)) {
            return domain->labels == std::get<HostAddress::Domain>(b.address.kind).labels;
        }
        if (const auto* ip = std::get_if<HostAddress::Ip>(&a.address.kind)) {
            const auto& other = std::get<HostAddress::Ip>(b.address.kind);
            // An IPv4 address never equals an IPv6 one, even if the latter maps the former. Within
            // one family the octets decide, so two spellings of the same IPv6 address are equal.
            if (ip->address.index() != other.address.index()) {
                return false;
            }
            if (const auto* v4 = std::get_if<HostAddress::Ip::V4>(&ip->address)) {
                return v4->octets == std::get<HostAddress::Ip::V4>(other.address).octets;
            }
            return std::get<HostAddress::Ip::V6>(ip->address).octets ==
                   std::get<HostAddress::Ip::V6>(other.address).octets;
        }
        // Another kind of address has no content to compare here, so the equal index tested above
        // is enough.
        return true;
    }

    // Hosts are matched by position: the same hosts in another order fail at the first place that
    // differs.
    bool hosts(const std::vector<HostSpec>& a, const std::vector<HostSpec>& b,
               const std::string& where) {
        if (a.size() != b.size()) {
            return fail(where, std::to_string(a.size()) + " hosts came back as " +
                                   std::to_string(b.size()));
        }
        for (std::size_t k = 0; k < a.size(); ++k) {
            if (!same_host(a[k], b[k])) {
                return changed(where + " host " + std::to_string(k), "", host_text(a[k]),
                               host_text(b[k]));
            }
        }
        return true;
    }

    // Held by reference, so the options must outlive the object. The functions below create it as
    // a temporary and run it in the same expression, which keeps even a defaulted argument alive
    // long enough.
    const TreeOptions& options_;
    // Written only by `fail`, so it has a meaning only after a check has returned false.
    std::string where_;
};

}  // namespace

std::optional<std::string> tree_difference(const ConfigDocument& expected,
                                           const ConfigDocument& actual,
                                           const TreeOptions& options) {
    return Comparison(options).run(
        expected.statements, {&expected.trailing_comments, &expected.blank_lines_before},
        actual.statements, {&actual.trailing_comments, &actual.blank_lines_before});
}

// Hands over empty `Maps`, so the options for map comments and blank lines take effect only inside
// nested blocks, which bring their own maps.
std::optional<std::string> statements_difference(std::span<const Statement> expected,
                                                 std::span<const Statement> actual,
                                                 const TreeOptions& options) {
    return Comparison(options).run(expected, {}, actual, {});
}

std::optional<std::string> reads_back(std::string_view text, std::span<const Statement> written,
                                      const TreeOptions& options) {
    const auto document = parse_text(text);
    std::string failure;
    if (!document) {
        failure = "does not parse: ";
        failure += parse_error_display(document.error());
    } else if (auto difference = statements_difference(written, document->statements, options)) {
        // A full message begins like `reads back differently at document/0: directive came back as
        // comment`, and the whole text follows, so that a failure can be studied from the message
        // alone.
        failure = "reads back differently at ";
        failure += *difference;
    } else {
        return std::nullopt;
    }
    failure += "\n--- text:\n";
    failure += text;
    return failure;
}

}  // namespace kestalconf::test
