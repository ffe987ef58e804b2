/*
 * Checks the helper routines of the translator from KDL to the configuration format: those that
 * search entries and statements, read a node's values, hand out named sub-blocks, and convert
 * placeholders, log formats, timeouts and regexes. Inputs are mostly one-line KDL texts, parsed by
 * `node`, whose entries go to the routine under test. Values and operands are compared as the
 * configuration text that the `printed` overloads give, so an expected text also depends on how
 * the printer quotes. The tables run in loops that mostly name the failing input. Searches that
 * share a cursor depend on their order, since each one starts where the last stopped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kestalconf/printer.hpp"
#include "node_reading.hpp"
#include "output_builders.hpp"
#include "run_state.hpp"
#include "stand_in_rules.hpp"
#include "support_routines.hpp"
#include "translate_support.hpp"
#include "value_conversions.hpp"

namespace kestal::kdl2kestal {
namespace {

// Prints the value as the one argument of a directive named "v" and cuts off the two characters "v
// ", so the result is the value as it would stand in a configuration, quotes included.
std::string printed(const Value& value) {
    return kestalconf::print_statement(make_directive("v", {value})).substr(2);
}

// An operand is printed as the left side of a condition in a match block, and its text is then cut
// out. The name "m" must stay one character long, because the cut counts on it.
std::string printed(const Operand& operand) {
    kestalconf::Condition condition{.left = operand, .right = string_operand("")};
    MatchBlock match{.name = "m", .conditions = {condition}};
    const std::string text = kestalconf::print_statement(match);
    // "match m {\n    " + operand + " == \"\"\n}"
    const std::size_t start = 14;
    // The operand starts at 14: ten characters for "match m {" and its line feed, then four of
    // indentation. Searching for " == " from the end keeps an operand whole that has the same
    // characters inside it.
    return text.substr(start, text.rfind(" == ") - start);
}

// Gives the first node of the text, or a node with no entries when the text holds none. Callers
// that go on to take `entries.front()` must therefore pass a text with at least one value.
KdlNode node(std::string_view text) {
    auto nodes = test::kdl_nodes(text);
    return nodes.empty() ? KdlNode{} : nodes.front();
}

// Every slash at the end goes, not just one, so a text of slashes alone leaves nothing. A
// backslash is not a slash and stays.
TEST(SupportRoutines, TrimTrailingSlashes) {
    EXPECT_EQ(trim_trailing_slashes("/a/b//"), "/a/b");
    EXPECT_EQ(trim_trailing_slashes("/"), "");
    EXPECT_EQ(trim_trailing_slashes("//"), "");
    EXPECT_EQ(trim_trailing_slashes("a\\"), "a\\");
    EXPECT_EQ(trim_trailing_slashes("/a/b"), "/a/b");
    EXPECT_EQ(trim_trailing_slashes(""), "");
}

// Each find returns the next match at or after the cursor and leaves the cursor behind it, so
// repeated calls walk through duplicates of a property in order.
TEST(SupportRoutines, PropertyFindersWalkOneCursor) {
    const KdlNode n = node(R"(n once=#true 1 x=2 once=#false case_insensitive=1 remove_base="a")");
    EntryCursor cursor{n.entries};
    const KdlEntry* first = find_once_property(cursor);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->value.data, (KdlValue{true}.data));
    const KdlEntry* second = find_once_property(cursor);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->value.data, (KdlValue{false}.data));
    // This failed search uses up the rest of the entries, which is why the next one finds no
    // `case_insensitive` although the node has it.
    EXPECT_EQ(find_once_property(cursor), nullptr);
    EXPECT_EQ(find_case_insensitive_property(cursor), nullptr);

    // With a new cursor both are found, but only in this order: `case_insensitive` stands before
    // `remove_base`, and a search never goes back.
    EntryCursor fresh{n.entries};
    EXPECT_NE(find_case_insensitive_property(fresh), nullptr);
    EXPECT_NE(find_remove_base_property(fresh), nullptr);
    // Positional arguments never match, whatever their value.
    const KdlNode positional = node(R"(n "once")");
    EntryCursor none{positional.entries};
    EXPECT_EQ(find_once_property(none), nullptr);
}

// The name alone is not enough: the match block called "circuit_breaker" is passed over, since
// only a directive counts.
TEST(SupportRoutines, FindCircuitBreakerDirective) {
    std::vector<Statement> statements = {
        make_directive("upstream"),
        MatchBlock{.name = "circuit_breaker"},
        make_directive("circuit_breaker", {boolean_value(true)}),
        make_directive("circuit_breaker"),
    };
    StatementCursor cursor{statements};
    Directive* found = find_circuit_breaker_directive(cursor);
    // The result is the address of the element in `statements`, not of a copy, so a caller can
    // change the directive in place. Adding to the vector while holding such a pointer could leave
    // it dangling.
    ASSERT_EQ(found, &std::get<Directive>(statements[2]));
    EXPECT_EQ(find_circuit_breaker_directive(cursor), &std::get<Directive>(statements[3]));
    EXPECT_EQ(find_circuit_breaker_directive(cursor), nullptr);
}

// Strings count whether they are positional or the value of a property, so "b" from x="b" is taken
// in its place. Numbers, booleans and nulls are skipped, not turned into text.
TEST(SupportRoutines, CollectorsTakeStringEntriesInOrder) {
    const KdlNode n = node(R"(n 1 "a" x="b" #true #null 2.5 "")");
    EXPECT_EQ(collect_string_entries(n.entries), (std::vector<std::string>{"a", "b", ""}));
    std::string texts;
    for (const Value& value : collect_string_entry_values(n.entries)) {
        texts += printed(value) + ";";
    }
    EXPECT_EQ(texts, R"("a";"b";"";)");
    const std::vector<std::string> input = {"x", "y\"z"};
    const auto values = texts_to_string_values(input);
    ASSERT_EQ(values.size(), 2U);
    EXPECT_EQ(printed(values[1]), R"("y\"z")");
    // Here each string is also escaped for use in a regex: "a.b" becomes a\.b, and the property's
    // "c+" becomes c\+.
    EXPECT_EQ(collect_escaped_string_entries(node(R"(n "a.b" 1 k="c+")").entries),
              (std::vector<std::string>{"a\\.b", "c\\+"}));
}

TEST(SupportRoutines, ReadingRules) {
    struct Case {
        std::string_view kdl;
        bool flag;
        bool flag_or_false;
        std::string_view string_or_flag;  // the value, or why it is skipped
    };
    // The first entry alone decides, and a property counts as one: "n k=#false" is false, while "n
    // #null #false" is true, because null is not false and the second entry is not looked at.
    // Without entries the readers part ways: `node_flag` says true, `node_flag_or_false` says
    // false, and `string_or_flag` gives a reason for skipping. A value that is neither string nor
    // boolean, such as 5, reads as the flag true.
    const Case cases[] = {
        {"n", true, false, "it has no value"}, {"n #true", true, true, "true"},
        {"n #false", false, false, "false"},   {"n \"x\"", true, true, "\"x\""},
        {"n 5", true, true, "true"},           {"n #null #false", true, true, "true"},
        {"n k=#false", false, false, "false"},
    };
    for (const Case& c : cases) {
        const KdlNode n = node(c.kdl);
        EXPECT_EQ(node_flag(n), c.flag) << c.kdl;
        EXPECT_EQ(node_flag_or_false(n), c.flag_or_false) << c.kdl;
        const auto value = string_or_flag(n);
        EXPECT_EQ(value ? printed(*value) : value.error().reason, c.string_or_flag) << c.kdl;
    }
    // Indexes count properties together with positional values, so k=... is entry 1 and #true is
    // entry 2.
    const KdlNode n = node(R"(n "a" k=170141183460469231731687303715884105727 #true)");
    EXPECT_EQ(entry_string(n), "a");
    EXPECT_EQ(entry_string(n, 1).error().reason, "its second value is not a string");
    // Indexes start at 0 but the messages count from 1, so index 9 is reported as the 10th value.
    EXPECT_EQ(entry_string(n, 9).error().reason, "it has no 10th value");
    EXPECT_EQ(entry_string(node("n")).error().reason, "it has no value");
    EXPECT_EQ(entry_string(node("n 1"), 1).error().reason, "it has no second value");
    ASSERT_TRUE(entry_integer(n, 1));
    EXPECT_EQ(integer_text(*entry_integer(n, 1)), "170141183460469231731687303715884105727");
    EXPECT_EQ(entry_integer(n).error().reason, "its first value is not an integer");
    EXPECT_EQ(entry_bool(n, 2), true);
    EXPECT_EQ(entry_bool(n, 0).error().reason, "its first value is not a boolean");
    EXPECT_EQ(find_property(n, "k"), &n.entries[1]);
    // Property names are compared with their case.
    EXPECT_EQ(find_property(n, "K"), nullptr);
    // This is the lowest signed 128-bit integer. Its magnitude does not fit that type, so making
    // its text by negating it first would overflow.
    EXPECT_EQ(integer_text(*entry_integer(node("n -170141183460469231731687303715884105728"))),
              "-170141183460469231731687303715884105728");
    // An integer is never narrowed into another number.
    EXPECT_EQ(signed_64_bits(*entry_integer(n, 1)), std::nullopt);
    // This is 2^64 + 1, which would turn into 1 if its upper bits were cut off. The next two lie
    // one step outside the signed 64-bit range, and the last two are its limits, which must pass.
    EXPECT_EQ(signed_64_bits(*entry_integer(node("n 18446744073709551617"))), std::nullopt);
    EXPECT_EQ(signed_64_bits(*entry_integer(node("n 9223372036854775808"))), std::nullopt);
    EXPECT_EQ(signed_64_bits(*entry_integer(node("n -9223372036854775809"))), std::nullopt);
    EXPECT_EQ(signed_64_bits(*entry_integer(node("n 9223372036854775807"))), INT64_MAX);
    EXPECT_EQ(signed_64_bits(*entry_integer(node("n -9223372036854775808"))), INT64_MIN);
}

// Asking for a name creates its block the first time and returns that same block afterwards.
TEST(SupportRoutines, SubBlocksKeepTheOrderOfFirstUse) {
    BlockTranslation translation(stand_in_rules());
    Block& tls = get_named_block(translation, "tls");
    get_named_block(translation, "proxy").statements.emplace_back(make_directive("a"));
    // Adding names must not move the blocks already handed out.
    for (int i = 0; i < 100; ++i) {
        (void)get_named_block(translation, "name" + std::to_string(i));
    }
    // `tls` was obtained before 101 other names were added. Storage that moves its elements as it
    // grows would make this a write through a dangling reference.
    tls.statements.emplace_back(make_directive("b"));
    EXPECT_EQ(&get_named_block(translation, "tls"), &tls);
    // "tls", "proxy" and the 100 numbered names; asking for "tls" again added nothing.
    EXPECT_EQ(translation.named_blocks.size(), 102U);
    // Iteration follows first use, not the alphabet, which would put "proxy" before "tls".
    auto it = translation.named_blocks.begin();
    EXPECT_EQ(it->first, "tls");
    EXPECT_EQ(it->second.statements.size(), 1U);
    ++it;
    EXPECT_EQ(it->first, "proxy");
    EXPECT_EQ(translation.named_blocks.find("TLS"), nullptr);
}

TEST(Conversions, ConvertPlaceholders) {
    struct Case {
        std::string_view text;
        std::string_view printed;
        std::size_t parts;  // 0 for a plain string
        std::vector<std::string> todos;
    };
    // Builds the note expected for an unknown name. One is left for each occurrence, so "{x}{x}"
    // expects two.
    const auto unknown = [](std::string_view name) {
        return "Unknown placeholder {" + std::string(name) +
               "} was ignored or kept as-is. Please verify manual conversion.";
    };
    // A name runs from an opening brace to the next closing one, so "{{path}}" asks for "{path",
    // which is unknown, and leaves a "}" over: two literal parts. Unknown placeholders keep their
    // text and add a note, and a brace that is never closed is plain text without one. Header
    // names are lowercased, beyond ASCII too, and their hyphens become underscores:
    // X-Forwarded-Host gives x_forwarded_host.
    const Case cases[] = {
        {"", R"("")", 0, {}},
        {"plain text", R"("plain text")", 0, {}},
        {"{path}", R"("{{request.uri.path}}")", 1, {}},
        {"{scheme}://{header:X-Forwarded-Host}{path_and_query}",
         R"("{{request.scheme}}://{{request.header.x_forwarded_host}}{{request.uri}}")",
         4,
         {}},
        {"a{foo}b", R"("a{foo}b")", 3, {unknown("foo")}},
        {"{{path}}", R"(r"{{path}}")", 2, {unknown("{path")}},
        {"{}", R"("{}")", 0, {unknown("")}},
        {"{x}{x}", R"("{x}{x}")", 2, {unknown("x"), unknown("x")}},
        {"{auth_user}", R"("{auth_user}")", 0, {unknown("auth_user")}},
        {"open { only", R"("open { only")", 0, {}},
        {"} {method", R"("} {method")", 0, {}},
        {"{client_ip}:{client_port} {server_ip_canonical}",
         R"("{{remote.ip}}:{{remote.port}} {{server.ip}}")",
         5,
         {}},
        {"{header:}", R"("{{request.header.}}")", 1, {}},
        {"{header:A.B-C}", R"("{{request.header.a.b_c}}")", 1, {}},
        {"{header:ÄÖÜ-İ}", "\"{{request.header.äöü_i\u0307}}\"", 1, {}},
        {"{Path}", R"("{Path}")", 0, {unknown("Path")}},
    };
    for (const Case& c : cases) {
        // A new context for each case, because the notes pile up in it.
        ConversionContext context;
        const Value value = convert_placeholders(c.text, context);
        EXPECT_EQ(printed(value), c.printed) << c.text;
        // The printed text cannot tell a plain string from an interpolated one made of literals:
        // "a{foo}b" looks the same either way, but must have three parts.
        const auto* interpolated = std::get_if<Value::InterpolatedString>(&value.kind);
        EXPECT_EQ(interpolated ? interpolated->parts.size() : 0U, c.parts) << c.text;
        EXPECT_EQ(context.todos, c.todos) << c.text;
        EXPECT_TRUE(context.warnings.empty());
    }
    ConversionContext context;
    const Value header = convert_placeholders("{header:A.B}", context);
    const auto& variable = std::get<InterpolationPart::Variable>(
        std::get<Value::InterpolatedString>(header.kind).parts.front().kind);
    // A dot in a header name splits it into separate path elements, which the printed form, joined
    // with dots, would not show.
    EXPECT_EQ(variable.path, (std::vector<std::string>{"request", "header", "a", "b"}));
}

TEST(Conversions, ConvertLogFormat) {
    struct Case {
        std::string_view format;
        std::optional<std::string_view> date_format;
        std::string_view expected;
    };
    constexpr std::string_view common =
        "{client_ip} - {auth_user} [{timestamp}] {method} {path_and_query} {version} "
        "{status_code} {content_length}";
    // Unlike in `convert_placeholders`, an unknown placeholder vanishes: "{foo}bar" leaves "bar",
    // and "{a{path}" leaves nothing, its name being "a{path". Header names keep their case here.
    // The date format is copied as it is, so a "{path}" within it is not replaced.
    const Case cases[] = {
        {common, "%d/%b/%Y",
         "%client_ip - %auth_user [%{%d/%b/%Y}t] %method %path_and_query %version %status "
         "%content_length"},
        {common, std::nullopt,
         "%client_ip - %auth_user [%t] %method %path_and_query %version %status "
         "%content_length"},
        {"{header:User-Agent}", std::nullopt, "%{User-Agent}i"},
        {"{foo}bar", std::nullopt, "bar"},
        {"x {path} y", std::nullopt, "x %path y"},
        {"a{}b", std::nullopt, "ab"},
        {"{a{path}", std::nullopt, ""},
        {"{timestamp}", "{path}", "%{{path}}t"},
        {"{server_ip}:{server_port} {scheme} {client_ip_canonical} {client_port}", std::nullopt,
         "%server_ip:%server_port %scheme %client_ip_canonical %client_port"},
        {"no end {path", std::nullopt, "no end {path"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert_log_format(c.format, c.date_format), c.expected) << c.format;
    }
}

TEST(Conversions, ConvertTimeoutValue) {
    struct Case {
        std::string_view kdl;
        std::string_view expected;  // "-" when absent
    };
    // Integers are milliseconds, divided by 1000 and cut toward zero: 1500 gives 1s, 999 gives 0s
    // and -1500 gives -1s. Strings pass through unchanged and other kinds give no value. The last
    // case needs the division done at full width, not in 64 bits.
    const Case cases[] = {
        {"t 1500", R"("1s")"},
        {"t 999", R"("0s")"},
        {"t 60000", R"("60s")"},
        {"t -1500", R"("-1s")"},
        {"t 500", R"("0s")"},
        {"t \"5m\"", R"("5m")"},
        {"t 1.5", "-"},
        {"t #true", "-"},
        {"t #null", "-"},
        {"t 170141183460469231731687303715884105727", R"("170141183460469231731687303715884105s")"},
    };
    for (const Case& c : cases) {
        const auto value = convert_timeout_value(node(c.kdl).entries.front().value);
        EXPECT_EQ(value ? printed(*value) : "-", c.expected) << c.kdl;
    }
}

TEST(Conversions, RegexEscapingAndBacktracking) {
    EXPECT_EQ(escape_regex("/a.b+c"), "/a\\.b\\+c");
    // Characters such as #, & and ~ are escaped along with the usual operators, while the slash
    // above and the characters below stay as they are.
    EXPECT_EQ(escape_regex("#$&()*+-.?[\\]^{|}~"),
              "\\#\\$\\&\\(\\)\\*\\+\\-\\.\\?\\[\\\\\\]\\^\\{\\|\\}\\~");
    EXPECT_EQ(escape_regex("/ \té,!@%=<>:'\""), "/ \té,!@%=<>:'\"");

    struct Case {
        std::string_view text;
        bool backtracking;
    };
    // The answer comes from the characters, not from a parsed regex: a backslash before a digit
    // counts even when another backslash precedes it, and a named group counts like a lookbehind.
    // Groups opened by "(?:" or "(?i)" do not, and a backslash at the very end has nothing after
    // it to judge.
    const Case cases[] = {
        {R"((\w)\1)", true}, {"^(?!api)", true},      {"^/api/(old|new)$", false},
        {"(?=x)", true},     {"(?<name>x)", true},    {"(?<=a)b", true},
        {R"(\\1)", true},    {R"(a\d+)", false},      {"(?:a)", false},
        {"(?i)abc", false},  {R"(trailing\)", false}, {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uses_backtracking_regex(c.text), c.backtracking) << c.text;
    }
}

TEST(Conversions, KdlValuesAsTextAndOperands) {
    const KdlNode n = node(R"(n "a.b" 5 #true)");
    EXPECT_EQ(kdl_value_text(n.entries[0].value), "a.b");
    // A number gives no text rather than "5", so callers have to handle a value that is not a
    // string.
    EXPECT_EQ(kdl_value_text(n.entries[1].value), std::nullopt);
    ASSERT_TRUE(string_operand_from_kdl(n.entries[0].value));
    EXPECT_EQ(printed(*string_operand_from_kdl(n.entries[0].value)), R"("a.b")");
    EXPECT_FALSE(string_operand_from_kdl(n.entries[2].value));
    // The flag only puts "(?i)" in front. The text is taken as a regex already, so its dot is not
    // escaped.
    EXPECT_EQ(printed(*regex_operand_from_kdl(n.entries[0].value, true)), R"("(?i)a.b")");
    EXPECT_EQ(printed(*regex_operand_from_kdl(n.entries[0].value, false)), R"("a.b")");
    EXPECT_FALSE(regex_operand_from_kdl(n.entries[1].value, true));
}

TEST(Conversions, ValueToOperand) {
    using Parts = std::vector<InterpolationPart>;
    // The position is set to 3 and 4 so that the end of the test can see whether it is carried
    // over.
    const auto interpolated = [](Parts parts) {
        return Value{.kind = Value::InterpolatedString{std::move(parts)}, .line = 3, .column = 4};
    };
    const InterpolationPart literal{InterpolationPart::Literal{"/x"}};
    const InterpolationPart variable{InterpolationPart::Variable{{"request", "uri"}}};
    struct Case {
        Value value;
        std::string_view expected;  // "-" when absent
    };
    // A single part is unwrapped: a literal becomes a plain string and a variable becomes a bare
    // path without quotes or braces. Mixed parts stay an interpolated string, and numbers and
    // booleans have no operand.
    const Case cases[] = {
        {string_value("s"), R"("s")"},
        {interpolated({literal}), R"("/x")"},
        {interpolated({variable}), "request.uri"},
        {interpolated({}), R"("")"},
        {interpolated({literal, variable}), R"("/x{{request.uri}}")"},
        {integer_value(1), "-"},
        {float_value(1.5), "-"},
        {boolean_value(true), "-"},
    };
    for (const Case& c : cases) {
        const auto operand = value_to_operand(c.value);
        EXPECT_EQ(operand ? printed(*operand) : "-", c.expected);
    }
    // The unwrapped variable is the case to check, since it must take its position from the value
    // around it.
    const auto positioned = value_to_operand(interpolated({variable}));
    EXPECT_EQ(positioned->line, 3U);
    EXPECT_EQ(positioned->column, 4U);
}

}  // namespace
}  // namespace kestal::kdl2kestal
