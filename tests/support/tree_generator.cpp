/*
 * Builds random statement trees by recursive descent over one stream of decisions. The two
 * functions at the end wrap the caller's Choices in a short-lived Builder, whose methods turn
 * picks into statements and, through them, into names, values, hosts and nested blocks. That
 * stream is the only state the methods share; depth travels as an argument and damps the nesting.
 * The order and size of the picks therefore decide what a seed or byte string builds, and adding,
 * removing or moving one changes the trees from that point on. Shapes are drawn by weight, with
 * odd texts, labels and numbers mixed in at low odds.
 */
#include "support/tree_generator.hpp"

#include <bit>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "kestalconf/parser.hpp"

namespace kestalconf::test {

std::uint64_t SeededChoices::pick(std::uint64_t count) {
    // Both bounds of the distribution are inclusive, hence count - 1; a count of 0 would wrap
    // round to the full 64-bit range. The standard fixes the engine's sequence but not the
    // distribution's method, so one seed may build different trees under different standard
    // libraries.
    return std::uniform_int_distribution<std::uint64_t>(0, count - 1)(random_);
}

std::uint64_t ByteChoices::pick(std::uint64_t count) {
    // One byte has 256 values, just enough for a count of 256, so an address octet costs one byte
    // and a port costs eight.
    const std::size_t width = count <= 256 ? 1 : 8;
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width && next_ < bytes_.size(); ++i) {
        // Earlier bytes end up in the higher places. When the input ends inside an eight-byte
        // read, the bytes that were left form the value alone: 0x01 0x02 gives 258.
        value = (value << 8U) | bytes_[next_++];
    }
    // The remainder leans a little to small numbers: with a count of 100, one byte gives 0 to 55
    // in three ways but 56 to 99 in two. Percentages are thus approximate for byte input.
    return value % count;
}

namespace {

using namespace std::string_view_literals;

// Plain pieces of text, and the rarer ones that test quoting, joining and line ends.
constexpr std::string_view common_pieces[] = {
    "a",  "b",      "index.html", "/var/www", " ",      "0",      "42",   "1.5", "-",
    "+",  ".",      ":",          "*",        "é",      "ß",      "日本", "\t",  "true",
    "in", "$",      "/",          "=",        "~",      "!",      "%",    "'",   "ab_c",
    "é",  "\u200B", "\u0301",     "\u00A0",   "\u2028", "\x7f"sv, "\\d+"};
// The NUL piece needs its sv suffix: built from a plain literal, the view would stop at the NUL
// and be empty.
constexpr std::string_view rare_pieces[] = {"\"",  "\\",   "{{",  "}}", "{",    "}",     "[",
                                            "]",   "\n",   "\r",  "#",  "\0"sv, ";",     ",",
                                            "r\"", "[:80", "]:8", "]*", "\\\n", "{{x}}", "+1"};

// No piece holds a line feed, and the carriage return is followed by a space, so these never end
// or split a comment's line by themselves.
constexpr std::string_view comment_pieces[] = {"\"", "{{", "#", "\\", "}", ";", "\r "};

constexpr std::string_view list_tails[] = {"",      ":80",  "*", ":5+3", "*\\",  ":8-1",
                                           "*x",    ":1.5", "x", "+1",   ":",    "*+2",
                                           ":1a+2", "]",    "[", "*:8",  ":-44x"};

// The first entry is what a pick of 0 selects, so a plain word stands there. The length of a list
// feeds the pick too, so a new entry shifts which name a given seed selects.
constexpr std::string_view identifiers[] = {"root",  "header", "tls",   "if", "a_b", "x-y",
                                            "proxy", "ünï",    "Root2", "x",  "é",   "in_"};
constexpr std::string_view odd_names[] = {"a b", "in", "true", "false", "match", "snippet", "2fa",
                                          "a.b", "",   "-x",   "a#b",   "x\n",   "_a"};

constexpr std::string_view path_names[] = {"request", "uri", "header", "x_y", "ä", "remote", "1"};
constexpr std::string_view odd_path_names[] = {"",  "a b", "a}}", " x", "a.b", "}",
                                               "{", "x\"", "#",   "in", "\\"};

constexpr std::string_view labels[] = {"example", "com", "localhost", "a", "b-c",
                                       "xn--p",   "ünï", "org",       "x1"};
constexpr std::string_view odd_labels[] = {"",    "a b", "in",   "x/y", ".a",    "256",  "007",
                                           "a:b", "#",   "true", "1",   "match", "*",    "a;b",
                                           "[x]", "r\"", "+1",   "-",   "é é",   "x\ny", "::1"};
constexpr std::string_view prefixes[] = {"tcp", "udp", "http", "é"};
constexpr std::string_view odd_prefixes[] = {"*", "in", "a/b", "1", "x y", "true", "[", "-"};

// Holds no tree of its own: each method returns a finished piece by value, and the caller puts it
// in place.
class Builder {
  public:
    explicit Builder(Choices& choices) : choices_(choices) {}

    // Gives one to four statements, so a document is never empty, even from exhausted input.
    std::vector<Statement> document() {
        std::vector<Statement> statements;
        const std::uint64_t count = 1 + choices_.pick(4);
        for (std::uint64_t i = 0; i < count; ++i) {
            statements.push_back(top_level());
        }
        return statements;
    }

    std::vector<Value> values() {
        std::vector<Value> out;
        const std::uint64_t count = choices_.pick(5);
        for (std::uint64_t i = 0; i < count; ++i) {
            out.push_back(value());
        }
        return out;
    }

  private:
    // A choice of 0, which an exhausted input gives, is the plainest answer: no, none, first.
    bool chance(std::uint64_t percent) { return choices_.pick(100) + percent >= 100; }

    // Picks an index with odds in proportion to its weight; the weights need not add up to 100,
    // but their sum must be at least 1. With {85, 10, 5} a pick of 90 is past the first 85, leaves
    // 5, and 5 is below 10, so the index is 1. A pick of 0 gives index 0 as long as the first
    // weight is not 0, which is why the switches keep their usual case under default.
    std::size_t weighted(std::initializer_list<std::uint64_t> weights) {
        std::uint64_t total = 0;
        for (const std::uint64_t w : weights) {
            total += w;
        }
        std::uint64_t r = choices_.pick(total);
        std::size_t index = 0;
        for (const std::uint64_t w : weights) {
            if (r < w) {
                return index;
            }
            r -= w;
            ++index;
        }
        // Not reached, because the pick is below the total and so falls within one of the weights.
        return 0;
    }

    // Taking the array by reference lets N be deduced, so the pick follows the list's length
    // without a separate count.
    template <std::size_t N>
    std::string one_of(const std::string_view (&list)[N]) {
        return std::string(list[choices_.pick(N)]);
    }

    std::string name() {
        // Only 198 and 199 out of 200 pass, so one name in a hundred is odd.
        return choices_.pick(200) >= 198 ? one_of(odd_names) : one_of(identifiers);
    }

    std::string text(std::uint64_t rare_percent = 12) {
        // The integer division gives 2 percent for the default of 12 and 0 for the 2 that
        // interpolation literals pass, so those literals never take the bracketed form, though the
        // pick is still spent.
        if (chance(rare_percent / 6)) {
            return listed_text();
        }
        std::string out;
        const std::uint64_t count = choices_.pick(6);
        for (std::uint64_t i = 0; i < count; ++i) {
            out += chance(rare_percent) ? one_of(rare_pieces) : one_of(common_pieces);
        }
        return out;
    }

    // A text with "{{" and a double quote, which only a bracketed list carries, and what may
    // follow the list.
    std::string listed_text() {
        // With the pieces "a" and "b", a closing bracket and the tail ":80", the result is
        // a[{{"b]:80. The closing bracket is left out one time in five, so unbalanced texts occur
        // too.
        std::string out = chance(50) ? one_of(common_pieces) : "";
        out += '[';
        out += chance(50) ? "{{\"" : "\"{{";
        out += one_of(common_pieces);
        if (chance(80)) {
            out += ']';
        }
        out += one_of(list_tails);
        return out;
    }

    std::string comment() {
        // Four rare shapes get one percent each: no leading sign, a line feed inside, a carriage
        // return at the end, and a bare sign. The default case builds the usual comment from zero
        // to three pieces.
        switch (weighted({96, 1, 1, 1, 1})) {
            case 1:
                return "no sign";
            case 2:
                return "# two\nlines";
            case 3:
                return "# ends\r";
            case 4:
                return "#";
            default:
                break;
        }
        std::string out = "# ";
        const std::uint64_t count = choices_.pick(4);
        for (std::uint64_t i = 0; i < count; ++i) {
            out += one_of(common_pieces);
            if (chance(10)) {
                out += one_of(comment_pieces);
            }
        }
        return out;
    }

    std::optional<std::string> trailing_comment() {
        if (!chance(12)) {
            return std::nullopt;
        }
        return comment();
    }

    std::int64_t integer() {
        switch (weighted({60, 20, 19, 1})) {
            case 1:
                // The largest count that pick can take is 2^64 - 1, so the pattern with all bits
                // set, which is -1, cannot come from here; the list of extremes supplies it.
                return std::bit_cast<std::int64_t>(
                    choices_.pick(std::numeric_limits<std::uint64_t>::max()));
            case 2: {
                // The last entry is -(2^53 + 1), which a double cannot hold exactly, so an integer
                // that passes through a float on its way would come back changed.
                constexpr std::int64_t extremes[] = {std::numeric_limits<std::int64_t>::max(),
                                                     std::numeric_limits<std::int64_t>::min() + 1,
                                                     0,
                                                     -1,
                                                     1000000007,
                                                     -9007199254740993};
                return extremes[choices_.pick(std::size(extremes))];
            }
            case 3:
                return std::numeric_limits<std::int64_t>::min();
            default:
                // The range is -1000 to 1000, both included; exhausted input gives -1000, not 0.
                return static_cast<std::int64_t>(choices_.pick(2001)) - 1000;
        }
    }

    double real() {
        switch (weighted({55, 12, 20, 8, 2})) {
            case 1:
                // Integers beyond 2^53 in magnitude may be rounded by the conversion, so the float
                // need not equal the integer that was drawn.
                return static_cast<double>(integer());
            case 2: {
                // A decimal such as 123.456: most are no sums of powers of two.
                const auto digits = static_cast<double>(choices_.pick(1000000)) - 500000.0;
                // A first pick of 623456 becomes 123456, and dividing by 10^3 gives 123.456. The
                // exponent runs from 0 to 8, so integral values occur as well.
                return digits / std::pow(10.0, static_cast<double>(choices_.pick(9)));
            }
            case 3: {
                // 2^63 and the next double below it, 2^63 - 1024, stand on either side of the
                // limit under which the tree comparison lets an integral float come back as an
                // integer.
                constexpr double specials[] = {-0.0,
                                               9223372036854775808.0,
                                               -9223372036854775808.0,
                                               9223372036854774784.0,
                                               1e-300,
                                               0.1,
                                               1e-5,
                                               std::numeric_limits<double>::min(),
                                               std::numeric_limits<double>::denorm_min(),
                                               1e19,
                                               std::numeric_limits<double>::max(),
                                               std::numeric_limits<double>::quiet_NaN(),
                                               std::numeric_limits<double>::infinity(),
                                               -std::numeric_limits<double>::infinity(),
                                               0.30000000000000004,
                                               123456789.00000001};
                return specials[choices_.pick(std::size(specials))];
            }
            case 4:
                // A random bit pattern reaches exponents of every size, subnormals and NaNs with
                // other payloads.
                return std::bit_cast<double>(
                    choices_.pick(std::numeric_limits<std::uint64_t>::max()));
            default: {
                const auto whole = static_cast<double>(choices_.pick(20001)) - 10000.0;
                // Sixty-fourths are sums of powers of two, so the value is exact: -3 and 16/64
                // give -2.75.
                return whole + static_cast<double>(choices_.pick(64)) / 64.0;
            }
        }
    }

    std::vector<std::string> path(bool first_identifier) {
        std::vector<std::string> names;
        // The added one ensures that a path asked to start with an identifier has at least one
        // name; without it the path could be empty.
        const std::uint64_t count = choices_.pick(4) + (first_identifier ? 1 : 0);
        for (std::uint64_t i = 0; i < count; ++i) {
            // This test comes first, so even the leading name can be an odd one.
            if (chance(1)) {
                names.push_back(one_of(odd_path_names));
            } else if (i == 0 && first_identifier) {
                names.push_back(one_of(identifiers));
            } else {
                names.push_back(one_of(path_names));
            }
        }
        return names;
    }

    Value value() {
        switch (weighted({40, 15, 15, 8, 22})) {
            case 1:
                return {.kind = Value::Integer{integer()}};
            case 2:
                return {.kind = Value::Float{real()}};
            case 3:
                return {.kind = Value::Boolean{chance(50)}};
            case 4: {
                // A path without names, which only "{{}}" written bare carries; the value after
                // it is read as at the start of a line, and may be of any kind.
                if (chance(30)) {
                    return {.kind = Value::InterpolatedString{
                                {InterpolationPart{InterpolationPart::Variable{}}}}};
                }
                // Zero to four parts are added as they come: literals may be empty or stand side
                // by side, and there may be no variable at all. The tree comparison allows for
                // this by merging parts first.
                Value::InterpolatedString interpolated;
                const std::uint64_t count = choices_.pick(5);
                for (std::uint64_t i = 0; i < count; ++i) {
                    if (chance(50)) {
                        interpolated.parts.push_back({InterpolationPart::Variable{path(true)}});
                    } else {
                        interpolated.parts.push_back({InterpolationPart::Literal{text(2)}});
                    }
                }
                return {.kind = std::move(interpolated)};
            }
            default:
                return {.kind = Value::String{text()}};
        }
    }

    Operand operand() {
        switch (weighted({35, 30, 20, 15})) {
            case 1:
                return {.kind = Operand::String{text()}};
            case 2:
                return {.kind = Operand::Integer{integer()}};
            case 3:
                return {.kind = Operand::Float{real()}};
            default:
                return {.kind = Operand::Variable{path(true)}};
        }
    }

    MatchBlock match_block() {
        MatchBlock match{.name = name()};
        const std::uint64_t count = choices_.pick(4);
        for (std::uint64_t i = 0; i < count; ++i) {
            // Braced initializers are evaluated from left to right, so the picks go to the left
            // operand, the operator and the right operand in that order. The cast turns 0 to 4
            // into an operator, so ConditionOperator must have a value for each of them.
            match.conditions.push_back(
                Condition{.left = operand(),
                          .op = static_cast<ConditionOperator>(choices_.pick(5)),
                          .right = operand()});
        }
        match.trailing_comment = trailing_comment();
        return match;
    }

    HostAddress address() {
        switch (weighted({50, 15, 15, 15, 5})) {
            case 1: {
                HostAddress::Ip::V4 v4;
                for (std::uint8_t& octet : v4.octets) {
                    octet = static_cast<std::uint8_t>(choices_.pick(256));
                }
                return {.kind = HostAddress::Ip{.address = v4}};
            }
            case 2: {
                HostAddress::Ip::V6 v6;
                // Decided once for the whole address, since an IPv4-mapped address needs all its
                // groups to agree: ten zero octets, two of 0xFF, then four free ones.
                const bool mapped = chance(15);
                for (std::size_t i = 0; i < 16; i += 2) {
                    // A skipped group keeps its initial octets, so the mapped form and the runs of
                    // zero groups rely on V6 starting out as zeros. Outside the mapped form each
                    // group is skipped half the time, which gives runs of different lengths and
                    // places.
                    if (mapped ? i < 10 : chance(50)) {
                        continue;
                    }
                    const auto group =
                        mapped && i == 10 ? 0xFFFFU : static_cast<unsigned>(choices_.pick(65536));
                    // Octets are stored high byte first: a group of 0x1234 becomes 0x12 and then
                    // 0x34.
                    v6.octets[i] = static_cast<std::uint8_t>(group >> 8U);
                    v6.octets[i + 1] = static_cast<std::uint8_t>(group & 0xFFU);
                }
                return {.kind = HostAddress::Ip{.address = v6}};
            }
            case 3:
                return {.kind = HostAddress::Wildcard{}};
            case 4: {
                // One label that holds what a header cannot hold bare: brackets carry it.
                return {.kind = HostAddress::Domain{{one_of(odd_labels) + one_of(labels)}}};
            }
            default: {
                HostAddress::Domain domain;
                const std::uint64_t count = 1 + choices_.pick(3);
                for (std::uint64_t i = 0; i < count; ++i) {
                    // The wildcard is added on purpose only as the leftmost label; further right
                    // it can come only from the odd labels.
                    if (i == 0 && chance(15)) {
                        domain.labels.emplace_back("*");
                    } else {
                        domain.labels.push_back(chance(2) ? one_of(odd_labels) : one_of(labels));
                    }
                }
                return {.kind = std::move(domain)};
            }
        }
    }

    HostSpec host() {
        HostSpec spec{.address = address()};
        if (chance(15)) {
            spec.prefix = chance(20) ? one_of(odd_prefixes) : one_of(prefixes);
        }
        if (chance(40)) {
            // The full 16-bit range is drawn, port 0 included, and the largest pick, 65535, still
            // fits the cast.
            spec.port = static_cast<std::uint16_t>(choices_.pick(65536));
        }
        return spec;
    }

    Box<Block> maybe_block(std::size_t depth) {
        if (chance(4)) {
            // The empty Box stands for no block at all, which is distinct in the tree from a block
            // without statements.
            return {};
        }
        return block(depth);
    }

    Block block(std::size_t depth) {
        Block b;
        // Up to four statements at depths 1 and 2, but at most one from depth 3 on. There a block
        // holds half a statement on average, and a statement opens at most one block, so nesting
        // dies out without a hard limit. Exhausted input gives 0 and ends it at once.
        const std::uint64_t count = choices_.pick(depth < 3 ? 5 : 2);
        for (std::uint64_t i = 0; i < count; ++i) {
            b.statements.push_back(inner(depth));
        }
        return b;
    }

    Directive directive(std::size_t depth) {
        Directive d{.name = name(), .values = values()};
        // Directives stop opening blocks at depth 4, where the short circuit also means that no
        // pick is spent.
        if (depth < 4 && chance(20)) {
            d.block = block(depth + 1);
        }
        d.trailing_comment = trailing_comment();
        return d;
    }

    // A statement inside a block `depth` levels below the top.
    Statement inner(std::size_t depth) {
        // The weights add up to 933, so a host block inside another block, with weight 3, stays
        // rare.
        switch (weighted({620, 100, 60, 50, 100, 3})) {
            case 1:
                return match_block();
            case 2:
                return GlobalBlock{maybe_block(depth + 1)};
            case 3:
                return SnippetBlock{.name = name(),
                                    .block = maybe_block(depth + 1),
                                    .trailing_comment = trailing_comment()};
            case 4:
                return Comment{.text = comment()};
            case 5:
                return host_block(depth);
            default:
                return directive(depth);
        }
    }

    HostBlock host_block(std::size_t depth) {
        HostBlock h;
        // The index itself is used as the number of extra hosts: 0, 1 or 2, for one to three in
        // all.
        const std::size_t count = 1 + weighted({85, 10, 5});
        for (std::size_t i = 0; i < count; ++i) {
            h.hosts.push_back(host());
        }
        h.block = maybe_block(depth + 1);
        h.trailing_comment = trailing_comment();
        return h;
    }

    // Blocks nested about as deep as the reader allows.
    GlobalBlock deep_chain() {
        Statement inner_most = Directive{.name = "leaf"};
        // Between three blocks fewer than max_nesting_depth and one more. The loop wraps the leaf
        // depth - 1 times and the global block adds the last level, so the result has exactly
        // depth blocks.
        const std::size_t depth = max_nesting_depth - 3 + choices_.pick(5);
        for (std::size_t i = 1; i < depth; ++i) {
            // The chain grows from the inside out. The new directive is complete before the
            // assignment, so the moved-from statement is replaced only after its content has been
            // taken.
            inner_most = Directive{.name = "d",
                                   .values = {{Value::String{"x"}}},
                                   .block = Block{.statements = {std::move(inner_most)}}};
        }
        return GlobalBlock{Block{.statements = {std::move(inner_most)}}};
    }

    Statement top_level() {
        // Whatever kind is drawn, its block starts at depth 1. Kinds are drawn independently, so
        // global blocks may repeat or follow host blocks.
        switch (weighted({45, 25, 14, 5, 4, 6, 1})) {
            case 1:
                return GlobalBlock{maybe_block(1)};
            case 2: {
                // Mostly led by a double-quoted value, which no host header holds.
                Directive d = directive(0);
                if (chance(80)) {
                    d.values.insert(d.values.begin(), Value{.kind = Value::String{"v"}});
                }
                return d;
            }
            case 3:
                return SnippetBlock{.name = name(),
                                    .block = maybe_block(1),
                                    .trailing_comment = trailing_comment()};
            case 4:
                return match_block();
            case 5:
                return Comment{.text = comment()};
            case 6:
                return deep_chain();
            default:
                return host_block(0);
        }
    }

    // Not owned: the caller's object must outlive the builder.
    Choices& choices_;
};

}  // namespace

std::vector<Statement> random_document(Choices& choices) {
    // The picks are consumed from the caller's object, so a second call with it goes on where this
    // one stopped and builds another document.
    return Builder(choices).document();
}

std::vector<Value> random_values(Choices& choices) {
    return Builder(choices).values();
}

}  // namespace kestalconf::test
