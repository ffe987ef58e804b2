/*
 * Builds statement trees by hand, prints them and compares the text, then parses the text again
 * and requires the same tree. Short builder functions make values, hosts, blocks and statements;
 * check() takes a whole document with its expected text or error, and expect_prints() takes one
 * statement and wraps it so that it can stand in a document. The rule behind the tests is that the
 * printer either writes text that reads back or names the piece it cannot write. Many expected
 * spellings therefore follow from how the parser joins words, brackets and lines, and a change on
 * one side has to be matched on the other.
 */
#include "kestalconf/printer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "kestalconf/parser.hpp"
#include "support/tree_compare.hpp"

namespace kestalconf {
namespace {

using namespace std::string_view_literals;

// The builders set the kind alone; the position fields keep their defaults, since hand-made nodes
// come from no text.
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
InterpolationPart literal(std::string s) {
    return {InterpolationPart::Literal{std::move(s)}};
}
// The path has one element per name: {"request", "uri"} prints as {{request.uri}}. An empty path
// and a path holding one empty name are different values and print differently.
InterpolationPart variable(std::vector<std::string> path) {
    return {InterpolationPart::Variable{std::move(path)}};
}
Value interpolated(std::vector<InterpolationPart> parts) {
    return Value{.kind = Value::InterpolatedString{std::move(parts)}};
}

Directive directive(std::string name, std::vector<Value> values = {},
                    std::optional<Block> block = std::nullopt) {
    Directive d{.name = std::move(name), .values = std::move(values)};
    // The block is set only when one is given. An absent block prints nothing after the values,
    // whereas an empty one prints a pair of braces, so the two must stay apart.
    if (block) {
        d.block = std::move(*block);
    }
    return d;
}

// The directive is taken and returned by value, which lets a case wrap directive(...) in place.
// The comment text includes its "#".
Directive commented(Directive d, std::string comment) {
    d.trailing_comment = std::move(comment);
    return d;
}

// Statements are filled in, while the maps for blank lines and trailing comments stay empty.
Block block(std::vector<Statement> statements) {
    return Block{.statements = std::move(statements)};
}

GlobalBlock global(std::vector<Statement> statements) {
    return GlobalBlock{block(std::move(statements))};
}

// Makes an operand that is a variable, one element per name, so {"request", "host"} prints as
// request.host.
Operand path(std::vector<std::string> names) {
    return Operand{.kind = Operand::Variable{std::move(names)}};
}

MatchBlock match(std::string name, std::vector<Condition> conditions = {}) {
    return MatchBlock{.name = std::move(name), .conditions = std::move(conditions)};
}

// There is one element per label. A label may itself hold a full stop, so domain({"a.b"}) and
// domain({"a", "b"}) are different hosts and need different spellings.
HostAddress domain(std::vector<std::string> labels) {
    return HostAddress{.kind = HostAddress::Domain{std::move(labels)}};
}
HostAddress ipv4(std::array<std::uint8_t, 4> octets) {
    return HostAddress{.kind = HostAddress::Ip{.address = HostAddress::Ip::V4{octets}}};
}
HostAddress ipv6(std::array<std::uint16_t, 8> groups) {
    HostAddress::Ip::V6 v6;
    for (std::size_t i = 0; i < 8; ++i) {
        // The high byte comes first, as in network order: group 0x2001 fills octets 0x20 and 0x01,
        // and 0xdb8 fills 0x0d and 0xb8.
        v6.octets[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8U);
        v6.octets[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFFU);
    }
    return HostAddress{.kind = HostAddress::Ip{.address = v6}};
}
HostAddress wildcard() {
    return HostAddress{.kind = HostAddress::Wildcard{}};
}
// The arguments run from the address to the rarer parts, but in the text the prefix comes first:
// host(domain({"example", "com"}), 8080, "tcp") prints as "tcp example.com:8080".
HostSpec host(HostAddress address, std::optional<std::uint16_t> port = std::nullopt,
              std::optional<std::string> prefix = std::nullopt) {
    return HostSpec{.prefix = std::move(prefix), .address = std::move(address), .port = port};
}
HostBlock host_block(std::vector<HostSpec> hosts, std::vector<Statement> statements = {}) {
    return HostBlock{.hosts = std::move(hosts), .block = block(std::move(statements))};
}

// `in_block` is how a statement that is no host block stands in a document and reads back.
std::vector<Statement> in_block(Statement statement) {
    // A host block is refused inside another block, so it stands at the top level. Other
    // statements go into a global block, where a plain word such as "etag" cannot be taken for the
    // start of a host header.
    if (std::holds_alternative<HostBlock>(statement)) {
        return {std::move(statement)};
    }
    return {global({std::move(statement)})};
}

// A document, and the text it prints as or the printer's error.
struct DocumentCase {
    // Shown with failures, since the cases run in loops and have no test names of their own.
    std::string_view name;
    std::vector<Statement> statements;
    // Holds the printed text, or the error message when fails is set. It is a view, so the text
    // behind it must live until check() is done.
    std::string_view expected;
    bool fails = false;
};

// Every printed text must read back as the statements that were printed.
void check(const DocumentCase& c) {
    // Adds the case name to failures reported from this scope, including those from the
    // comparisons below.
    SCOPED_TRACE(c.name);
    const auto printed = print_document(c.statements);
    // A fatal failure leaves only this function, so a caller's loop still goes on to its next
    // case.
    if (c.fails) {
        ASSERT_FALSE(printed) << *printed;
        EXPECT_EQ(printed.error(), c.expected);
        return;
    }
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_EQ(*printed, c.expected);
    // reads_back gives nullopt when the parsed text matches the statements. This catches a wrong
    // expectation too: text that looks right but parses to another tree fails here.
    EXPECT_EQ(test::reads_back(*printed, c.statements), std::nullopt);
}

// `expect_prints` checks a statement's own text, and that it reads back where it can stand.
void expect_prints(const Statement& statement, std::string_view expected) {
    // The bare statement is printed without the wrapping, so expectations carry no extra
    // indentation; the wrapped form below serves the reading back alone.
    EXPECT_EQ(print_statement(statement), expected);
    const std::vector<Statement> document = in_block(statement);
    const auto printed = print_document(document);
    ASSERT_TRUE(printed) << printed.error();
    EXPECT_EQ(test::reads_back(*printed, document), std::nullopt);
}

TEST(Printer, WritesStatementsWithNestedIndentation) {
    expect_prints(directive("etag"), "etag");
    // An empty block puts its closing brace on a new line.
    expect_prints(directive("cache", {}, block({})), "cache {\n}");
    const Statement nested = directive(
        "outer", {},
        block({directive("first", {boolean(true)}),
               directive("inner", {},
                         block({directive("second", {integer(10), integer(-2), real(1.5)})}))}));
    expect_prints(nested,
                  "outer {\n    first true\n    inner {\n        second 10 -2 1.5\n    }\n}");

    MatchBlock m = match("m");
    expect_prints(m, "match m {\n}");
    // The string holds one backslash, ^www\. in plain characters, and is printed with that
    // backslash doubled because the reader resolves escapes in quoted strings.
    m.conditions.push_back(Condition{
        .left = path({"request", "host"}),
        .op = ConditionOperator::NotRegex,
        .right = Operand{.kind = Operand::String{"^www\\."}},
    });
    m.conditions.push_back(Condition{.left = Operand{.kind = Operand::Integer{-3}},
                                     .op = ConditionOperator::In,
                                     .right = Operand{.kind = Operand::Float{0.5}}});
    // A quoted operand holding "{{x}}" stays in double quotes here, while the same text as a
    // directive value is written raw, because quoted directive values are interpolated.
    m.conditions.push_back(Condition{.left = Operand{.kind = Operand::String{"{{x}}"}},
                                     .op = ConditionOperator::Eq,
                                     .right = path({"a", "b"})});
    // The variable on the right goes on a line of its own. A word after an operator on the same
    // line is read as a string, as MatchOperandAfterOperatorIsText shows for "a == b.c"; after a
    // line break it is a name again. The extra indentation is just for the eye.
    expect_prints(m,
                  "match m {\n    request.host !~ \"^www\\\\.\"\n    -3 in 0.5\n"
                  "    \"{{x}}\" ==\n        a.b\n}");

    expect_prints(global({directive("a")}), "{\n    a\n}");
    // The same match block printed one level deeper: its lines, the broken one included, move in
    // by four spaces.
    expect_prints(host_block({host(wildcard())}, {m}),
                  "* {\n    match m {\n        request.host !~ \"^www\\\\.\"\n        -3 in 0.5\n"
                  "        \"{{x}}\" ==\n            a.b\n    }\n}");
    expect_prints(SnippetBlock{.name = "s", .block = block({directive("a")})},
                  "snippet s {\n    a\n}");
    expect_prints(Comment{.text = "# note"}, "# note");
}

TEST(Printer, WritesTrailingCommentsButIgnoresBlockMaps) {
    expect_prints(commented(directive("a", {integer(1)}), "# one"), "a 1 # one");
    Block with_maps = block({directive("x"), directive("y")});
    // Keys are statement indexes: statement 0 gets a trailing comment and statement 1 three blank
    // lines. None of this appears in the output, so a comment has to be set on the statement
    // itself to be printed.
    with_maps.trailing_comments.insert({0, "# ignored"});
    with_maps.blank_lines_before.insert({1, 3});
    with_maps.line = 7;
    EXPECT_EQ(print_statement(directive("b", {}, with_maps)), "b {\n    x\n    y\n}");
}

// A raw string's lines stay as they are inside an indented block.
TEST(Printer, WritesRawLinesUnindented) {
    // The text holds "{{", so it is written raw, and its line feed stands in the output unescaped.
    // Indenting the second line would add spaces to the value itself, which is why x starts at
    // column 1 although the block is indented.
    expect_prints(directive("a", {}, block({directive("b", {text("{{\nx")})})),
                  "a {\n    b r\"{{\nx\"\n}");
}

// Each value in a directive of its own; every text written reads back as the value, with the
// intended kind changes (an integral float as an integer, -0 as 0).
TEST(Printer, WritesValues) {
    struct Case {
        Value value;
        std::string_view expected;
    };
    // The float 2 to the power 63 is written with ".5": its integer part then stays within the
    // reader's limit, and rounding to a double brings back the original value. Text with "{{" is
    // written raw, because double quotes would make it an interpolation. If it holds a quote as
    // well, a raw string would end too early, so the text is split at its brackets: quoted pieces
    // inside or before a bracket are joined again without interpolation, and in "]:80" the reader
    // puts the colon back before the number. The text with a NUL needs a string_view literal to
    // keep its full length.
    const Case cases[] = {
        {integer(0), "0"},
        {integer(std::numeric_limits<std::int64_t>::min() + 1), "-9223372036854775807"},
        {integer(std::numeric_limits<std::int64_t>::max()), "9223372036854775807"},
        {real(3.0), "3"},
        {real(2.5), "2.5"},
        {real(-0.0), "-0"},
        {real(0.000015), "0.000015"},
        {real(0.1), "0.1"},
        {real(9223372036854775808.0), "9223372036854775807.5"},
        {boolean(false), "false"},
        {text(""), "\"\""},
        {text("a\tb\nc\"d\\e\r"), R"("a\tb\nc\"d\\e\r")"},
        {text(std::string("nul\0zw\u200Bcomb\u0301'"sv)), "\"nul\0zw\u200Bcomb\u0301'\""sv},
        {text("{{not}} a variable"), "r\"{{not}} a variable\""},
        {text("/a{{b"), "r\"/a{{b\""},
        {text("{{path}"), "r\"{{path}\""},
        {text("a\"[{{x]:80"), "\"a\\\"\"[\"{{x\"]:80"},
        {text("{{[x\"]"), "r\"{{\"[\"x\\\"\"]"},
        {text("{{[\"]:-5x"), "r\"{{\"[\"\\\"\"]:-5x"},
        {interpolated({literal("Moved to "), variable({"request", "uri"}), literal("'\"q")}),
         "\"Moved to {{request.uri}}'\\\"q\""},
        {interpolated({literal("a"), literal(""), literal("b{{")}), "r\"ab{{\""},
        {interpolated({}), "\"\""},
        {interpolated({variable({})}), "{{}}"},
        {interpolated({variable({""})}), "\"{{}}\""},
    };
    // The values are printed one at a time, so none of them can be joined to a neighbour; how
    // values affect each other is tested separately.
    for (const Case& c : cases) {
        expect_prints(directive("d", {c.value}), "d " + std::string(c.expected));
    }
}

TEST(Printer, WritesHostSpecs) {
    struct Case {
        HostSpec host;
        std::string_view expected;
    };
    // IPv6 addresses take their short form. The longest run of zero groups becomes "::", as in
    // abcd:0:0:2::3, and of two equal runs the first one does, as in 2001:db8::1:0:0:1. A single
    // zero group is written out. Addresses that begin with ::ffff: end in IPv4 notation: groups
    // 0xc000 and 0x201 are the octets 192, 0, 2 and 1. The last test below refers to entries by
    // index, so their order matters.
    const Case cases[] = {
        {host(ipv6({0, 0, 0, 0, 0, 0, 0, 1}), 443), "[::1]:443"},
        {host(wildcard()), "*"},
        {host(ipv6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 1})), "[2001:db8::1:0:0:1]"},
        {host(ipv6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x201})), "[::ffff:192.0.2.1]"},
        {host(ipv6({0, 0, 0, 0, 0, 0, 0, 0})), "[::]"},
        {host(ipv6({1, 0, 2, 3, 4, 5, 6, 7})), "[1:0:2:3:4:5:6:7]"},
        {host(ipv6({0xABCD, 0, 0, 2, 0, 0, 0, 3})), "[abcd:0:0:2::3]"},
        {host(ipv4({127, 0, 0, 1}), 80), "127.0.0.1:80"},
        {host(domain({"example", "com"}), 8080, "tcp"), "tcp example.com:8080"},
    };
    for (const Case& c : cases) {
        // The host is first written on its own through a sink, then as part of a block that must
        // read back.
        std::string out;
        StringSink sink(out);
        ASSERT_TRUE(write_host_spec(sink, c.host));
        EXPECT_EQ(out, c.expected);
        // The expected text is a temporary string that the case only views. It lives until the end
        // of this statement, so check() has to be called on the case directly; storing the case in
        // a variable first would leave the view dangling.
        check({"one host", {host_block({c.host})}, std::string(c.expected) + " {\n}"});
    }
    // Entry 8 has a prefix and a two-label name, so it can share a line with the wildcard after
    // it.
    check({"two hosts",
           {host_block({cases[8].host, cases[1].host})},
           "tcp example.com:8080, * {\n}"});
    // A one-word item before another would be read as that item's prefix on the same line.
    check({"one-word hosts end their line",
           {host_block({cases[1].host, host(domain({"a", "b"})), cases[7].host, cases[8].host})},
           "*,\na.b, 127.0.0.1:80, tcp example.com:8080 {\n}"});
}

// A sink that refuses everything after its first `limit` bytes.
class FailingSink final : public TextSink {
  public:
    explicit FailingSink(std::size_t limit) : limit_(limit) {}
    WriteResult write(std::string_view piece) override {
        // A piece is taken whole or not at all, and one that ends exactly at the limit is still
        // accepted.
        if (written.size() + piece.size() > limit_) {
            return std::unexpected("disk full");
        }
        written += piece;
        return {};
    }
    std::string written;

  private:
    std::size_t limit_;
};

TEST(Printer, StopsAtTheFirstFailureOfTheSink) {
    const Statement statement = directive("a", {}, block({directive("b"), directive("c")}));
    // The limit falls on a line end: "a {\n" is 4 bytes and "    b\n" is 6, which makes 10.
    // Whatever comes next is refused, so c must be missing from the output.
    FailingSink sink(10);
    const WriteResult result = write_statement(sink, statement);
    // The sink's own message has to arrive unchanged at the caller, who can then tell a write
    // error by its text.
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "disk full");
    EXPECT_EQ(sink.written, "a {\n    b\n");
}

TEST(Printer, InterpolationPartText) {
    // The literal comes back without quotes or escapes, so this text is for showing a part, not
    // for writing it into a document.
    EXPECT_EQ(interpolation_part_to_text(literal("a\"b")), "a\"b");
    EXPECT_EQ(interpolation_part_to_text(variable({"remote", "ip"})), "{{remote.ip}}");
}

TEST(Printer, NamesTheFirstValueThatCannotBeWritten) {
    EXPECT_EQ(unwritable_value(std::vector{text("a"), integer(1), real(0.5)}), std::nullopt);
    // Both the integer and the float are unwritable; the earlier one is reported. The smallest
    // 64-bit integer is refused because the reader accepts magnitudes up to 9223372036854775807.
    EXPECT_EQ(unwritable_value(std::vector{text("a"), integer(INT64_MIN), real(1e19)}),
              "integer -9223372036854775808");
    EXPECT_EQ(unwritable_value(std::vector{real(1e19)}), "float 1e+19");
    EXPECT_EQ(unwritable_value(std::vector{real(std::nan(""))}), "float nan");
    // With a double brace and a quote but no bracket to split at, the text has no spelling: quoted
    // it would be interpolated, and raw it would end at the quote. The message shows it escaped.
    EXPECT_EQ(unwritable_value(std::vector{text("{{\"")}), "string \"{{\\\"\"");
    // The list joins a number written after it.
    EXPECT_EQ(unwritable_value(std::vector{text("{{[x\"]"), integer(5)}), "integer 5");
    // A list that starts with "[" would be glued to the value before it, giving one value in place
    // of two. The list itself is named, not its neighbour x.
    EXPECT_EQ(unwritable_value(std::vector{text("x"), text("[{{\"]")}), "string \"[{{\\\"]\"");
}

Statement nested_blocks(std::size_t depth) {
    Statement inner = directive("leaf");
    for (std::size_t i = 0; i < depth; ++i) {
        // Builds from the inside out: the old tree is moved into a new block, then the finished
        // directive replaces it. Depth 2 gives d { d { leaf } }, and the leaf adds no level.
        inner = directive("d", {}, block({std::move(inner)}));
    }
    return inner;
}

// The cases of the issue and the places where a piece has no text, each with the text it
// prints as or the error it gives.
TEST(Printer, WritesWhatReadsBackOrNamesWhatCannot) {
    // Shortens the table: a statement is wrapped in a global block, so the top-level rules about
    // host headers do not interfere with what the case is about.
    const auto in = [](Statement s) { return in_block(std::move(s)); };
    // Cases ending in true expect an error. Brackets, as in [localhost]:8080, keep a one-word host
    // from being read as the prefix of the next item and let keywords serve as names. At the top
    // level the header scan passes line breaks, so words before a brace need a double-quoted value
    // or a trailing comment to stop it; otherwise the directive is refused. A semicolon is added
    // when the next statement begins with a brace, a bracket or a number, but not before a name.
    // Names that are not identifiers are refused, so text inside them cannot open or close blocks.
    const std::vector<DocumentCase> cases = {
        // Hosts keep their order; a one-word host is followed only by one that starts with a
        // letter, and the reader takes a word, a number or "[" after it for its address.
        {"name before address",
         {host_block({host(domain({"localhost"})), host(ipv4({127, 0, 0, 1}))})},
         "host '127.0.0.1' cannot be written where it stands in its header",
         true},
        {"address before name",
         {host_block({host(ipv4({127, 0, 0, 1})), host(domain({"localhost"}))})},
         "127.0.0.1, localhost {\n}"},
        {"name with port before address",
         {host_block({host(domain({"localhost"}), 8080), host(ipv4({127, 0, 0, 1}), 8080)})},
         "[localhost]:8080, 127.0.0.1:8080 {\n}"},
        {"name before wildcard name",
         {host_block({host(domain({"localhost"})), host(domain({"*", "example", "com"}))})},
         "host '*.example.com' cannot be written where it stands in its header",
         true},
        {"wildcard name before name",
         {host_block({host(domain({"*", "example", "com"})), host(domain({"localhost"}))})},
         "*.example.com, localhost {\n}"},
        {"name before IPv6",
         {host_block(
             {host(domain({"localhost"})), host(ipv6({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0xff}))})},
         "host '[2001:db8::ff]' cannot be written where it stands in its header",
         true},
        {"IPv6 before IPv6",
         {host_block({host(ipv6({0x2001, 0xdb8, 0, 0, 1, 0, 0, 0xa})),
                      host(ipv6({0, 0, 0, 0, 0, 0xffff, 0xc000, 0x201}))})},
         "host '[::ffff:192.0.2.1]' cannot be written where it stands in its header",
         true},
        {"two wildcards with ports",
         {host_block({host(wildcard(), 80), host(wildcard(), 443)})},
         "[*]:80, *:443 {\n}"},
        {"line feeds in a name",
         {host_block({host(domain({"good", "com {\n}\nevil", "com"}))})},
         "host 'good.com {\\n}\\nevil.com' cannot be written where it stands in its header",
         true},
        {"keyword name", {host_block({host(domain({"in"}))})}, "[in] {\n}"},
        {"snippet name", {host_block({host(domain({"snippet"}))})}, "[snippet] {\n}"},
        {"comment sign in a name", {host_block({host(domain({"a#b"}))})}, "[r\"a#b\"] {\n}"},
        {"semicolon in a name", {host_block({host(domain({"a;b"}))})}, "[r\"a;b\"] {\n}"},
        {"one label that reads as an address",
         {host_block({host(domain({"256.1.1.1"}))})},
         "[256.1.1.1] {\n}"},
        {"one label with a full stop",
         {host_block({host(domain({"a.b"}))}), host_block({host(domain({"c"}))})},
         "[a.b] {\n}\n\nc {\n}"},
        {"slashes",
         {host_block({host(domain({"x/y"}), 1), host(domain({"/x"}), 2), host(domain({".a"}))})},
         "[x/y]:1, [/x]:2, [.a] {\n}"},
        {"empty label",
         {host_block({host(domain({"a", "", "b"}))})},
         "host 'a..b' cannot be written where it stands in its header",
         true},
        {"no host", {host_block({})}, "a host block needs at least one host", true},
        {"host block in a block",
         {global({host_block({host(wildcard())})})},
         "a host block inside a block cannot be read back",
         true},
        // Texts holding "{{" are raw, or lists where they also hold a double quote.
        {"root with an open pair", in(directive("root", {text("/a{{b")})),
         "{\n    root r\"/a{{b\"\n}"},
        {"header with an open pair", in(directive("header", {text("X"), text("{{path}")})),
         "{\n    header \"X\" r\"{{path}\"\n}"},
        {"root with a closed pair", in(directive("root", {text("/var/{{x}}")})),
         "{\n    root r\"/var/{{x}}\"\n}"},
        {"pair and quote", in(directive("a", {text("{{\"")})),
         "directive \"a\": string \"{{\\\"\" has no text that reads back", true},
        {"list after a string", in(directive("a", {text("x"), text("[{{\"]")})),
         "directive \"a\": string \"[{{\\\"]\" cannot be written where it stands among the values",
         true},
        {"list after a list", in(directive("a", {text("[{{\"]"), text("[{{\"]")})),
         "{\n    a [\"{{\\\"\"] [\"{{\\\"\"]\n}"},
        {"list before a string", in(directive("a", {text("[{{\"]"), text("x"), boolean(true)})),
         "{\n    a [\"{{\\\"\"] \"x\" true\n}"},
        {"number after a list", in(directive("a", {text("{{[x\"]"), real(1.5)})),
         "directive \"a\": float 1.5 cannot be written where it stands among the values", true},
        // After the list a number token drops its "+", and a backslash ends the line.
        {"plus after a list", in(directive("a", {text("[{{\"]:5+3")})),
         "directive \"a\": string \"[{{\\\"]:5+3\" cannot be written where it stands among the "
         "values",
         true},
        {"backslash after a list", in(commented(directive("a", {text("[{{\"]*\\")}), "# c")),
         "directive \"a\": string \"[{{\\\"]*\\\\\" cannot be written where it stands among the "
         "values",
         true},
        {"minus after a list", in(directive("a", {text("[{{\"]:5-3")})),
         "{\n    a [\"{{\\\"\"]:5-3\n}"},
        {"list left open at the end", {directive("a", {text("{{[x\"")})}, "a r\"{{\"[\"x\\\"\""},
        {"list left open before more",
         {directive("a", {text("{{[x\"")}), directive("b")},
         "directive \"a\": string \"{{[x\\\"\" cannot be written where it stands among the values",
         true},
        {"raw lines before a trailing comment",
         in(commented(directive("a", {text("{{\n")}), "# c")),
         "directive \"a\": string \"{{\\n\" cannot be written where it stands among the values",
         true},
        {"raw lines with a block before a trailing comment",
         in(commented(directive("a", {text("{{\n")}, block({})), "# c")),
         "{\n    a r\"{{\n\" {\n    } # c\n}"},
        {"interpolation holding a pair",
         in(directive("a", {interpolated({variable({"x"}), literal("{{")})})),
         "directive \"a\": interpolation \"{{x}}{{\" has no text that reads back", true},
        {"variable name holding a full stop",
         in(directive("a", {interpolated({literal("x"), variable({"a.b"})})})),
         "directive \"a\": interpolation \"x{{a.b}}\" has no text that reads back", true},
        // Numbers the reader cannot take back.
        {"smallest integer", in(directive("buffer_request", {integer(INT64_MIN)})),
         "directive \"buffer_request\": integer -9223372036854775808 has no text that reads back",
         true},
        {"float beyond integers", in(directive("rate", {real(1e19)})),
         "directive \"rate\": float 1e+19 has no text that reads back", true},
        {"infinity", in(directive("a", {real(-std::numeric_limits<double>::infinity())})),
         "directive \"a\": float -inf has no text that reads back", true},
        {"subnormal", in(directive("a", {real(5e-324)})),
         "directive \"a\": float 5e-324 has no text that reads back", true},
        // Names.
        {"directive name with a space", in(directive("a b")),
         "directive name \"a b\" is not an identifier", true},
        {"directive name with a full stop", in(directive("user.name", {text("u")})),
         "directive name \"user.name\" is not an identifier", true},
        {"keyword directive name", in(directive("in")),
         "directive name \"in\" is not an identifier", true},
        {"match name with a full stop", in(match("api.v1")),
         "match block name \"api.v1\" is not an identifier", true},
        {"match name with a digit first", in(match("2fa")),
         "match block name \"2fa\" is not an identifier", true},
        {"injected match name", in(match("c {\n}\n}\nevil.com {\nroot /etc\nmatch d")),
         "match block name \"c {\\n}\\n}\\nevil.com {\\nroot /etc\\nmatch d\" is not an identifier",
         true},
        {"snippet name", in(SnippetBlock{.name = "a b"}),
         "snippet name \"a b\" is not an identifier", true},
        {"variable operand",
         in(match("m", {Condition{.left = path({"a", "b c"}), .right = path({"x"})}})),
         "match block \"m\", condition 1: variable \"a.b c\" has no text that reads back", true},
        {"float operand",
         in(match("m", {Condition{.left = path({"a"}),
                                  .right = Operand{.kind = Operand::Float{1e19}}}})),
         "match block \"m\", condition 1: float 1e+19 has no text that reads back", true},
        // Comments.
        {"comment without a sign", in(Comment{.text = "note"}),
         "comment \"note\" does not start with \"#\"", true},
        {"comment over two lines", in(Comment{.text = "# a\nb"}),
         "comment \"# a\\nb\" holds a line feed", true},
        {"trailing comment ending a line", in(commented(directive("a"), "# a\r")),
         "trailing comment \"# a\\r\" ends in a carriage return", true},
        // Neighbours.
        {"directive before a global block",
         {directive("a", {text("x")}), global({})},
         "a \"x\";\n\n{\n}"},
        {"words before a global block",
         {directive("a", {integer(1)}), global({})},
         "directive \"a\" at the top level has no double-quoted value, so it would be read with "
         "the block after it as one host header",
         true},
        {"words with a comment before a global block",
         {commented(directive("a", {integer(1)}), "# c"), global({})},
         "a 1 # c\n\n{\n}"},
        {"directive before an address",
         {directive("a", {text("x")}), host_block({host(ipv4({127, 0, 0, 1}))})},
         "a \"x\";\n\n127.0.0.1 {\n}"},
        {"directive before a bracket",
         {directive("a", {text("x")}), host_block({host(ipv6({0, 0, 0, 0, 0, 0, 0, 1}))})},
         "a \"x\";\n\n[::1] {\n}"},
        {"directive before a name",
         {directive("a", {text("x")}), host_block({host(domain({"b", "c"}))})},
         "a \"x\"\n\nb.c {\n}"},
        {"words before a name",
         {directive("a", {real(1.5)}), directive("b"), host_block({host(domain({"c"}))})},
         "directive \"a\" at the top level has no double-quoted value, so it would be read with "
         "the block after it as one host header",
         true},
        {"words before a quoted directive",
         {directive("a", {integer(1)}), directive("b", {text("x")})},
         "a 1\n\nb \"x\""},
        {"words before a match block",
         {directive("a"), match("m"), Comment{.text = "# c"}, directive("b")},
         "a\n\nmatch m {\n}\n\n# c\n\nb"},
        {"top-level directive with a block",
         {directive("a", {integer(1)}, block({}))},
         "directive \"a\" at the top level has a block and no double-quoted value, so it would be "
         "read as a host block",
         true},
        {"quoted top-level directive with a block",
         {directive("a", {text("x")}, block({}))},
         "a \"x\" {\n}"},
        {"unquoted interpolation at the top level",
         {directive("a", {interpolated({variable({})})}, block({}))},
         "a {{}} {\n}"},
        {"global block after a directive in a block",
         {global({directive("a", {integer(1)}), global({})})},
         "{\n    a 1;\n    {\n    }\n}"},
    };
    for (const DocumentCase& c : cases) {
        // Printed text is also parsed again and compared, so a new case needs a tree that the
        // reader can produce, or the error flag.
        check(c);
    }
}

// The reader refuses more open blocks than `max_nesting_depth`.
TEST(Printer, NestsBlocksAsDeepAsTheyReadBack) {
    // The global block is the first level, so nested_blocks gets one less than the limit: 1 + 255
    // gives exactly 256 open blocks.
    const std::vector<Statement> deepest = {global({nested_blocks(max_nesting_depth - 1)})};
    const auto printed = print_document(deepest);
    ASSERT_TRUE(printed) << printed.error();
    // Reading back shows that printer and parser count levels alike; if one of them left out the
    // outer block, the deepest document would print but not parse.
    EXPECT_EQ(test::reads_back(*printed, deepest), std::nullopt);
    // One block more is refused while printing, before the text ever reaches the parser. The
    // message spells out 256, so changing max_nesting_depth means changing it here and in the
    // parser test.
    check({"too deep",
           {global({nested_blocks(max_nesting_depth)})},
           "blocks nested more than 256 deep cannot be read back",
           true});
}

}  // namespace
}  // namespace kestalconf
