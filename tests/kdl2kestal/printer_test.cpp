/*
 * Checks the text that the config printer writes for statements, values and hosts, first against
 * fixed strings and then by reading random trees back. Small builders make the syntax trees by
 * hand, without the parser, so a fault in the reader cannot hide one in the printer in the fixed
 * cases. The sinks are tested separately, both for indentation and for stopping at a failed write.
 * The final test joins printer, tokenizer and parser: a seeded generator builds a document, and
 * the tree read from its printed text must dump to the same text as the original.
 */
#include "kestalconf/printer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "kestalconf/parser.hpp"
#include "support/tree_dump.hpp"

namespace kestalconf {
namespace {

using namespace std::string_view_literals;

Value text(std::string s) {
    return Value{.kind = Value::String{std::move(s)}};
}
Value integer(std::int64_t v) {
    return Value{.kind = Value::Integer{v}};
}
Value real(double v) {
    return Value{.kind = Value::Float{v}};
}
Value boolean(bool v) {
    return Value{.kind = Value::Boolean{v}};
}

// Leaving out `block` and passing an empty one are different: the first prints just the name and
// values, the second adds "{" and "}" on two lines.
Directive directive(std::string name, std::vector<Value> values = {},
                    std::optional<Block> block = std::nullopt) {
    Directive d{.name = std::move(name), .values = std::move(values)};
    if (block) {
        d.block = std::move(*block);
    }
    return d;
}

Block block(std::vector<Statement> statements) {
    return Block{.statements = std::move(statements)};
}

// Values are printed here as part of a directive, so the value goes after a one-letter name and
// the two characters "d " are cut off again: "d 2.5" gives "2.5".
std::string value_text(const Value& value) {
    return print_statement(directive("d", {value})).substr(2);
}

// Takes the eight groups as they are written in an address and stores each with its high byte
// first, so 0x2001 fills octets 0 and 1 with 0x20 and 0x01.
HostAddress ipv6(std::array<std::uint16_t, 8> groups) {
    HostAddress::Ip::V6 v6;
    for (std::size_t i = 0; i < 8; ++i) {
        v6.octets[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8U);
        v6.octets[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFFU);
    }
    return HostAddress{.kind = HostAddress::Ip{.address = v6}};
}

TEST(Printer, WritesStatementsWithNestedIndentation) {
    EXPECT_EQ(print_statement(directive("etag")), "etag");
    EXPECT_EQ(print_statement(directive("cache", {}, block({}))), "cache {\n}");
    const Statement nested = directive(
        "outer", {},
        block({directive("first", {boolean(true)}),
               directive("inner", {},
                         block({directive("second", {integer(10), integer(-2), real(1.5)})}))}));
    EXPECT_EQ(print_statement(nested),
              "outer {\n    first true\n    inner {\n        second 10 -2 1.5\n    }\n}");

    // The same block is printed empty, then with two conditions, and later inside a host block,
    // where its lines must move in by one more level.
    MatchBlock match{.name = "m"};
    EXPECT_EQ(print_statement(match), "match m {\n}");
    match.conditions.push_back(Condition{
        .left = Operand{.kind = Operand::Variable{{"request", "host"}}},
        .op = ConditionOperator::NotRegex,
        .right = Operand{.kind = Operand::String{"^www\\."}},
    });
    match.conditions.push_back(Condition{.left = Operand{.kind = Operand::Integer{-3}},
                                         .op = ConditionOperator::In,
                                         .right = Operand{.kind = Operand::Float{0.5}}});
    EXPECT_EQ(print_statement(match),
              "match m {\n    request.host !~ \"^www\\\\.\"\n    -3 in 0.5\n}");

    EXPECT_EQ(print_statement(GlobalBlock{block({directive("a")})}), "{\n    a\n}");
    HostBlock host{.hosts = {HostSpec{.address = HostAddress{.kind = HostAddress::Wildcard{}}}},
                   .block = block({match})};
    EXPECT_EQ(print_statement(host),
              "* {\n    match m {\n        request.host !~ \"^www\\\\.\"\n        -3 in 0.5\n"
              "    }\n}");
    EXPECT_EQ(print_statement(SnippetBlock{.name = "s", .block = block({directive("a")})}),
              "snippet s {\n    a\n}");
    EXPECT_EQ(print_statement(Comment{.text = "# note"}), "# note");
}

TEST(Printer, WritesTrailingCommentsButIgnoresBlockMaps) {
    Directive commented = directive("a", {integer(1)});
    commented.trailing_comment = "# one";
    EXPECT_EQ(print_statement(commented), "a 1 # one");

    // The maps carry a comment and blank lines for statements that do exist, so their absence from
    // the output shows that print_statement leaves them out and not that the keys missed.
    Block with_maps = block({directive("x"), directive("y")});
    with_maps.trailing_comments.insert({0, "# ignored"});
    with_maps.blank_lines_before.insert({1, 3});
    with_maps.line = 7;
    EXPECT_EQ(print_statement(directive("b", {}, with_maps)), "b {\n    x\n    y\n}");
}

TEST(Printer, WritesValues) {
    struct Case {
        Value value;
        std::string_view expected;
    };
    // Floats are written without an exponent, even 1e21, and a whole one loses its point: 3.0
    // prints as "3". Strings escape just the quote, the backslash, tab, newline and carriage
    // return, so the zero byte and the zero width space pass through raw.
    const Case cases[] = {
        {integer(0), "0"},
        {integer(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808"},
        {real(3.0), "3"},
        {real(2.5), "2.5"},
        {real(-0.0), "-0"},
        {real(0.000015), "0.000015"},
        {real(1e21), "1000000000000000000000"},
        {real(0.1), "0.1"},
        {real(std::nan("")), "NaN"},
        {real(std::numeric_limits<double>::infinity()), "inf"},
        {real(-std::numeric_limits<double>::infinity()), "-inf"},
        {boolean(false), "false"},
        {text("a\tb\nc\"d\\e\r"), R"("a\tb\nc\"d\\e\r")"},
        {text(std::string("nul\0zw\u200Bcomb\u0301'"sv)), "\"nul\0zw\u200Bcomb\u0301'\""sv},
        {text("{{not}} a variable"), "\"{{not}} a variable\""},
        {Value{.kind = Value::InterpolatedString{{
                   InterpolationPart{InterpolationPart::Literal{"Moved to "}},
                   InterpolationPart{InterpolationPart::Variable{{"request", "uri"}}},
                   InterpolationPart{InterpolationPart::Literal{"'\"q"}},
               }}},
         "\"Moved to {{request.uri}}'\\\"q\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(value_text(c.value), c.expected);
    }
}

TEST(Printer, WritesHostSpecs) {
    struct Case {
        HostSpec host;
        std::string_view expected;
    };
    // The longest run of zero groups shrinks to "::", so in abcd:0:0:2::3 the run of three wins
    // over the run of two. Of equal runs the first is taken, as in 2001:db8::1:0:0:1, and a single
    // zero group stays "0". The checks below the loop pick rows by index, so new rows belong at
    // the end.
    const Case cases[] = {
        {{.address = ipv6({0, 0, 0, 0, 0, 0, 0, 1}), .port = 443}, "[::1]:443"},
        {{.address = HostAddress{.kind = HostAddress::Wildcard{}}}, "*"},
        {{.address = ipv6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1})}, "[2001:db8::1:0:0:1]"},
        {{.address = ipv6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x201})}, "[::ffff:192.0.2.1]"},
        {{.address = ipv6({0, 0, 0, 0, 0, 0, 0, 0})}, "[::]"},
        {{.address = ipv6({1, 0, 2, 3, 4, 5, 6, 7})}, "[1:0:2:3:4:5:6:7]"},
        {{.address = ipv6({0xABCD, 0, 0, 2, 0, 0, 0, 3})}, "[abcd:0:0:2::3]"},
        {{.address =
              HostAddress{.kind = HostAddress::Ip{.address = HostAddress::Ip::V4{{127, 0, 0, 1}}}},
          .port = 80},
         "127.0.0.1:80"},
        {{.prefix = "tcp",
          .address = HostAddress{.kind = HostAddress::Domain{{"example", "com"}}},
          .port = 8080},
         "tcp example.com:8080"},
        {{.address = HostAddress{.kind = HostAddress::Domain{{"a", "", "b"}}}}, "a..b"},
    };
    for (const Case& c : cases) {
        std::string out;
        StringSink sink(out);
        ASSERT_TRUE(write_host_spec(sink, c.host));
        EXPECT_EQ(out, c.expected);
    }
    HostBlock two{.hosts = {cases[8].host, cases[1].host}, .block = block({})};
    EXPECT_EQ(print_statement(two), "tcp example.com:8080, * {\n}");
    // A one-word item before another would be read as that item's prefix on the same line.
    HostBlock after_word{.hosts = {cases[1].host, cases[9].host, cases[7].host, cases[8].host},
                         .block = block({})};
    EXPECT_EQ(print_statement(after_word), "*,\na..b, 127.0.0.1:80, tcp example.com:8080 {\n}");
}

TEST(Printer, IndentingWriterLeavesEmptyLinesBare) {
    std::string out;
    StringSink sink(out);
    // Text passes through `inner` first and then `outer`, so the two indents add up to six spaces.
    IndentingWriter outer("    ", sink);
    IndentingWriter inner("  ", outer);
    ASSERT_TRUE(inner.write("a\n\nb"));
    // The write before this one ended in the middle of a line, so "c" has to follow "b" directly.
    // The writers must therefore remember between calls whether a line has begun.
    ASSERT_TRUE(inner.write("c\n"));
    EXPECT_EQ(out, "      a\n\n      bc\n");
}

// A sink that refuses everything after its first `limit` bytes.
class FailingSink final : public TextSink {
  public:
    explicit FailingSink(std::size_t limit) : limit_(limit) {}
    WriteResult write(std::string_view text) override {
        // A piece that would cross the limit is refused whole, so `written` holds complete pieces
        // and can end before the limit is reached.
        if (written.size() + text.size() > limit_) {
            return std::unexpected("disk full");
        }
        written += text;
        return {};
    }
    std::string written;

  private:
    std::size_t limit_;
};

TEST(Printer, StopsAtTheFirstFailureOfTheSink) {
    const Statement statement = directive("a", {}, block({directive("b"), directive("c")}));
    // "a {" with its newline takes 4 bytes and the indented "b" line another 6, which uses up the
    // limit of 10 exactly. The first byte of the "c" line is then refused, and the closing brace
    // must not be tried after that.
    FailingSink sink(10);
    const WriteResult result = write_statement(sink, statement);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "disk full");
    EXPECT_EQ(sink.written, "a {\n    b\n");
}

TEST(Printer, InterpolationPartText) {
    // The quote stays bare here, although the same literal inside a printed string value would
    // have it escaped.
    EXPECT_EQ(interpolation_part_to_text({InterpolationPart::Literal{"a\"b"}}), "a\"b");
    EXPECT_EQ(interpolation_part_to_text({InterpolationPart::Variable{{"remote", "ip"}}}),
              "{{remote.ip}}");
}

// Random trees limited to what the reader gives back unchanged: no "{{" in plain strings,
// fractional floats exact in binary, no top-level directives (a block on a later line would
// join them).
class TreeGenerator {
  public:
    // The seed fixes the whole sequence of draws, so a failing tree can be built again from its
    // seed with the same standard library.
    explicit TreeGenerator(std::uint64_t seed) : random_(seed) {}

    Statement top_level() {
        switch (pick(3)) {
            case 0:
                return host_block();
            case 1:
                return GlobalBlock{block_of(2)};
            default:
                return SnippetBlock{.name = word(), .block = block_of(2)};
        }
    }

  private:
    // Gives 0 to n - 1. `n` must be at least 1, because n - 1 would wrap around to the largest
    // value for 0.
    std::size_t pick(std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random_);
    }

    std::string word() {
        static constexpr std::string_view words[] = {"root", "header", "tls",   "if",
                                                     "a_b",  "x-y",    "proxy", "ünï"};
        return std::string(words[pick(std::size(words))]);
    }

    // Joins zero to five pieces, so the empty string is among the results. The pieces are chosen
    // to meet the escapes, the comment sign, separators and characters of several bytes.
    std::string any_text() {
        static constexpr std::string_view pieces[] = {"a",  " ", "\"",     "\\", "\n",  "\t",
                                                      "\r", "{", "}",      "é",  "#",   ";",
                                                      "$",  "ß", "\u200B", "0",  "true"};
        std::string out;
        const std::size_t length = pick(6);
        for (std::size_t i = 0; i < length; ++i) {
            std::string_view piece = pieces[pick(std::size(pieces))];
            // A second brace right after the first would start a variable when read back, so it is
            // swapped for a letter.
            if (piece == "{" && !out.empty() && out.back() == '{') {
                piece = "a";
            }
            out += piece;
        }
        return out;
    }

    // Draws again until the text is neither empty nor holds a brace. An empty literal leaves
    // nothing in the text to read back as a part, and a "{" at its end would run into the "{{" of
    // the variable that follows.
    std::string literal_text() {
        std::string out;
        do {
            out = any_text();
        } while (out.empty() || out.find_first_of("{}") != std::string::npos);
        return out;
    }

    std::vector<std::string> path() {
        std::vector<std::string> segments{"request"};
        const std::size_t more = pick(3);
        // Adds up to two segments after "request". The draw of a word serves only as a one in
        // eight chance of "uri".
        for (std::size_t i = 0; i < more; ++i) {
            segments.push_back(word() == "if" ? "uri" : "header");
        }
        return segments;
    }

    Value value() {
        switch (pick(5)) {
            case 0:
                return text(any_text());
            case 1: {
                const auto v = static_cast<std::int64_t>(random_());
                // Half of the integers keep all 64 random bits, negative ones included, and the
                // rest are cut to -999 to 999 so that short numbers turn up too.
                return integer(pick(2) == 0 ? v : v % 1000);
            }
            case 2:
                // Gives -9999.75 to 9999.25 in whole steps. The quarter is exact in binary and
                // keeps a point in the text; a whole float would print like an integer and read
                // back as one.
                return real(static_cast<double>(static_cast<int>(pick(20000)) - 10000) + 0.25);
            case 3:
                return boolean(pick(2) == 0);
            default: {
                Value::InterpolatedString interpolated;
                const bool literal_first = pick(2) == 0;
                const std::size_t parts = 1 + pick(4);
                for (std::size_t i = 0; i < parts; ++i) {
                    // Literals and variables alternate, since two literals side by side would read
                    // back as one. With `literal_first` the even positions are literals, otherwise
                    // the odd ones.
                    if ((i % 2 == 0) == literal_first) {
                        interpolated.parts.push_back({InterpolationPart::Literal{literal_text()}});
                    } else {
                        interpolated.parts.push_back({InterpolationPart::Variable{path()}});
                    }
                }
                // A lone literal would print like a plain string and come back as Value::String,
                // so a variable is added to keep the kind.
                if (interpolated.parts.size() == 1 && literal_first) {
                    interpolated.parts.push_back({InterpolationPart::Variable{path()}});
                }
                return Value{.kind = std::move(interpolated)};
            }
        }
    }

    Operand operand() {
        switch (pick(4)) {
            case 0:
                return Operand{.kind = Operand::String{any_text()}};
            case 1:
                return Operand{.kind = Operand::Integer{static_cast<std::int64_t>(pick(999))}};
            case 2:
                return Operand{.kind = Operand::Float{static_cast<double>(pick(99)) + 0.5}};
            default:
                return Operand{.kind = Operand::Variable{path()}};
        }
    }

    MatchBlock match_block() {
        MatchBlock match{.name = word()};
        const std::size_t count = pick(3);
        for (std::size_t i = 0; i < count; ++i) {
            // The operator is cast from a number between 0 and 4, which relies on the enumerators
            // starting at 0 and leaving no gaps in that range.
            match.conditions.push_back(Condition{
                .left = operand(),
                .op = static_cast<ConditionOperator>(pick(5)),
                .right = operand(),
            });
        }
        return match;
    }

    Directive directive_of(std::size_t depth) {
        Directive d{.name = word()};
        const std::size_t values = pick(4);
        for (std::size_t i = 0; i < values; ++i) {
            d.values.push_back(value());
        }
        // Each nested block gets one level less and depth 0 gets none, which bounds the tree:
        // block_of(2) can hold blocks of depth 1 and 0 and nothing below them.
        if (depth > 0 && pick(3) == 0) {
            d.block = block_of(depth - 1);
        }
        return d;
    }

    Block block_of(std::size_t depth) {
        Block b;
        const std::size_t count = pick(4);
        for (std::size_t i = 0; i < count; ++i) {
            if (pick(5) == 0) {
                b.statements.emplace_back(match_block());
            } else {
                // The depth is passed on unchanged, because directive_of takes the level off when
                // it opens a block.
                b.statements.emplace_back(directive_of(depth));
            }
        }
        return b;
    }

    // The reader cannot take a bracketed address after another item, nor anything but a name
    // after a one-word item.
    HostSpec host(const HostSpec* previous) {
        static constexpr std::size_t any[] = {0, 1, 2, 3, 4};
        static constexpr std::size_t after_words[] = {0, 1, 3, 4};
        static constexpr std::size_t after_word[] = {0, 4};
        std::span<const std::size_t> choices = any;
        if (previous != nullptr) {
            const auto* domain = std::get_if<HostAddress::Domain>(&previous->address.kind);
            // Only a name with more than one label counts as several words here. An IPv4 address,
            // a bracketed one, "*" and "localhost" all lead to the narrow list.
            choices = domain != nullptr && domain->labels.size() > 1
                          ? std::span<const std::size_t>(after_words)
                          : std::span<const std::size_t>(after_word);
        }
        HostSpec spec;
        switch (choices[pick(choices.size())]) {
            case 0:
                spec.address.kind =
                    HostAddress::Domain{{"example", word() == "tls" ? "org" : "com"}};
                break;
            case 1:
                spec.address.kind =
                    HostAddress::Ip{.address = HostAddress::Ip::V4{
                                        {10, 0, 0, static_cast<std::uint8_t>(pick(256))}}};
                break;
            case 2:
                spec.address =
                    ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, static_cast<std::uint16_t>(pick(9))});
                break;
            case 3:
                spec.address.kind = HostAddress::Wildcard{};
                break;
            default:
                spec.address.kind = HostAddress::Domain{{"localhost"}};
        }
        if (pick(2) == 0) {
            // Covers the full range of 16 bits, port 0 included.
            spec.port = static_cast<std::uint16_t>(pick(65536));
        }
        return spec;
    }

    HostBlock host_block() {
        HostBlock h;
        const std::size_t count = 1 + pick(3);
        for (std::size_t i = 0; i < count; ++i) {
            // The pointer into the vector is used only during the call. The new host is returned
            // before push_back can move the elements.
            h.hosts.push_back(host(h.hosts.empty() ? nullptr : &h.hosts.back()));
        }
        h.block = block_of(2);
        return h;
    }

    // Every draw advances this one engine, so adding, removing or reordering a draw changes the
    // trees that the existing seeds give.
    std::mt19937_64 random_;
};

TEST(Printer, PrintedTreesReadBackAsTheSameTree) {
    for (std::uint64_t seed = 0; seed < 400; ++seed) {
        TreeGenerator generator(seed);
        ConfigDocument document;
        std::string text;
        for (int i = 0; i < 3; ++i) {
            document.statements.push_back(generator.top_level());
            // Keeps a blank line between the statements but none before the first.
            if (i > 0) {
                text += "\n\n";
            }
            text += print_statement(document.statements.back());
        }
        auto tokens = tokenize(text);
        ASSERT_TRUE(tokens) << tokens.error().message << "\n" << text;
        // Only the token list is moved out, so `blank_lines` of the same result can still be read.
        auto parsed = parse_document(std::move(tokens->tokens), tokens->blank_lines);
        ASSERT_TRUE(parsed) << parsed.error().message << "\n" << text;
        // The printed text has blank lines between its statements and the generated document
        // records none, so they are dropped before the dumps are compared.
        parsed->blank_lines_before.clear();
        ASSERT_EQ(test::dump(*parsed), test::dump(document)) << text;
    }
}

}  // namespace
}  // namespace kestalconf
