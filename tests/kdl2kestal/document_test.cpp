// The document level with the stand-in rules of stand_in_rules.cpp.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document.hpp"
#include "hosts.hpp"
#include "kestalconf/host_text.hpp"
#include "kestalconf/printer.hpp"
#include "run_state.hpp"
#include "stand_in_rules.hpp"
#include "support/temp_dir.hpp"
#include "support_routines.hpp"
#include "translate_support.hpp"

namespace kestal::kdl2kestal {
namespace {

// `convert_kdl` converts a document with the stand-in rules.
std::string convert_kdl(std::string_view text, ConversionContext& context) {
    return test::convert_kdl(text, stand_in_rules(), context);
}

std::string convert(std::string_view text) {
    ConversionContext context;
    return convert_kdl(text, context);
}

std::string quoted_path(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

TEST(ConvertDocument, GlobalsAndHostBlocks) {
    EXPECT_EQ(convert(""), "");
    EXPECT_EQ(convert("globals {}"), "{\n}");
    EXPECT_EQ(convert("globals { block \"a\"; }\nexample.com 1 2 { block \"b\"; }\nglobals {}"),
              "{\n    block \"a\"\n}\n\nexample.com {\n    block \"b\"\n}\n\n{\n}");
    EXPECT_EQ(convert("a.b,c.d:8080 {}"), "a.b, c.d:8080 {\n}");
}

TEST(ConvertDocument, StructuralErrors) {
    struct Case {
        std::string_view kdl;
        std::string_view error;
    };
    const Case cases[] = {
        {"globals", "block node must have children"},
        {"example.com \"x\"", "block node must have children"},
        {"include", "include node must have a value"},
        {"include 5", "include node must have a value"},
        {"snippet", "snippet node must have a value"},
        {"snippet #true { }", "snippet node must have a value"},
        {"use", "snippet node must have a value"},
        {"use \"s\"\nsnippet \"s\" { globals {}; }", "snippet not found: s"},
        {"snippet \"s\" { block \"x\"; }\nuse \"s\"", "block node must have children"},
        {"include \"[a\"",
         "can't parse glob pattern: Pattern syntax error near position 0: invalid range pattern"},
        {"include \"***\"",
         "can't parse glob pattern: Pattern syntax error near position 2: wildcards are either "
         "regular `*` or recursive `**`"},
        {"globals { status \"x\"; }\nexample.com {}", "status code must be an integer"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(convert(c.kdl), "error: " + std::string(c.error)) << c.kdl;
    }
}

TEST(ConvertDocument, SnippetsAtTheTopLevel) {
    EXPECT_EQ(convert("snippet \"s\"\nsnippet \"s\" { globals { block \"1\"; }; }\n"
                      "snippet \"s\" { globals { block \"2\"; }; }\nuse \"s\"\nuse \"s\""),
              "{\n    block \"2\"\n}\n\n{\n    block \"2\"\n}");
    // A snippet without braces stores nothing, so the earlier one stays.
    EXPECT_EQ(convert("snippet \"s\" { a.b {}; }\nsnippet \"s\"\nuse \"s\""), "a.b {\n}");
    // Snippets defined inside a used snippet are seen by later uses.
    EXPECT_EQ(convert("snippet \"outer\" { snippet \"inner\" { globals {}; }; }\nuse \"outer\"\n"
                      "use \"inner\""),
              "{\n}");
    // Snippets serve blocks too; the map is shared with the block translator.
    EXPECT_EQ(convert("snippet \"s\" { block \"x\"; }\nglobals { use \"s\"; }"),
              "{\n    block \"x\"\n}");
}

TEST(ConvertDocument, ASnippetThatRedefinesItselfWhileUsed) {
    EXPECT_EQ(convert("snippet \"s\" { snippet \"s\" { globals { block \"2\"; }; }; globals {}; "
                      "}\nuse \"s\"\nuse \"s\""),
              "{\n}\n\n{\n    block \"2\"\n}");
}

TEST(ConvertDocument, SelfReferenceEndsWithAnError) {
    const std::string snippet = convert("snippet \"s\" { use \"s\"; }\nuse \"s\"");
    EXPECT_NE(snippet.find("error: blocks, includes and snippets nested deeper"), std::string::npos)
        << snippet;

    const test::TempDir dir;
    const auto self = dir.path() / "self.kdl";
    dir.write("self.kdl", "include " + quoted_path(self));
    ConversionContext context;
    const std::string include = convert_kdl("include " + quoted_path(self), context);
    EXPECT_NE(include.find("error: blocks, includes and snippets nested deeper"), std::string::npos)
        << include;
}

TEST(ConvertDocument, SnippetsUsedManyTimesOverEndWithAnError) {
    EXPECT_EQ(convert(test::doubling_snippets("s", "globals {}", 40) + "use \"s40\""),
              "error: snippets expand to more than 4000000 nodes (do snippets use others many "
              "times over?)");
}

TEST(ConvertDocument, IncludesStandWhereTheIncludeNodeStood) {
    const test::TempDir dir;
    dir.write("b.kdl", "b.example {}");
    dir.write("a.kdl", "a.example { block \"a\"; }\nsnippet \"from_a\" { globals {}; }");
    dir.write("c.txt", "not kdl {");
    ConversionContext context;
    const std::string text =
        convert_kdl("first.example {}\ninclude " + quoted_path(dir.path() / "*.kdl") +
                        "\ninclude " + quoted_path(dir.path() / "missing.kdl") + "\nuse \"from_a\"",
                    context);
    EXPECT_EQ(text,
              "first.example {\n}\n\na.example {\n    block \"a\"\n}\n\nb.example {\n}\n\n{\n}");
    EXPECT_EQ(context.warnings,
              std::vector<std::string>{"Include pattern '" + (dir.path() / "missing.kdl").string() +
                                       "' matched no file, resolved against the directory '/'."});
}

TEST(ConvertDocument, IncludeFailures) {
    const test::TempDir dir;
    dir.write("bad.kdl", "node {");
    dir.write("inner/x.kdl", "globals { status \"x\"; }");
    dir.write("latin1.kdl", "a \"\xE9\"");
    std::filesystem::create_directory_symlink("loop", dir.path() / "loop");
    struct Case {
        std::string pattern;
        std::string error;
    };
    const Case cases[] = {
        {(dir.path() / "bad.kdl").string(), "can't parse kdl file: Unexpected end of file"},
        {(dir.path() / "latin1.kdl").string(),
         "can't parse kdl file: stream did not contain valid UTF-8"},
        {(dir.path() / "inner").string(), "can't parse kdl file: Is a directory (os error 21)"},
        {(dir.path() / "inner/*.kdl").string(), "status code must be an integer"},
        // A file that may be there but cannot be reached is no file that is missing.
        {(dir.path() / "loop/l.kdl").string(),
         "can't read file: attempting to read `" + (dir.path() / "loop/l.kdl").string() +
             "` resulted in an error: Too many levels of symbolic links (os error 40)"},
    };
    for (const Case& c : cases) {
        ConversionContext context;
        EXPECT_EQ(convert_kdl("include \"" + c.pattern + "\"", context), "error: " + c.error)
            << c.pattern;
    }
}

TEST(NextHostSpec, ReadsOnePieceOfAHostList) {
    struct Case {
        std::string_view piece;
        std::string_view kind;
        std::vector<std::string> labels;
        std::optional<std::uint16_t> port;
        std::string_view written;  // the header that the printer writes for it alone
    };
    const Case cases[] = {
        {"a.b", "domain", {"a", "b"}, std::nullopt, "a.b"},
        {"a.b:8080", "domain", {"a", "b"}, 8080, "a.b:8080"},
        {"a.b.", "domain", {"a", "b"}, std::nullopt, "a.b"},
        {".a.b..", "domain", {"a", "b"}, std::nullopt, "a.b"},
        {"a.b:+80", "domain", {"a", "b"}, 80, "a.b:80"},
        {"*", "wildcard", {}, std::nullopt, "*"},
        {"", "wildcard", {}, std::nullopt, "*"},
        {":8080", "wildcard", {}, 8080, "*:8080"},
        {"*:443", "wildcard", {}, 443, "*:443"},
        {"*.example.com", "domain", {"*", "example", "com"}, std::nullopt, "*.example.com"},
        {"127.0.0.1:80", "ip", {}, 80, "127.0.0.1:80"},
        {"255.255.255.255", "ip", {}, std::nullopt, "255.255.255.255"},
        {"1.2.3.x", "domain", {"1", "2", "3", "x"}, std::nullopt, "1.2.3.x"},
        // Labels that cannot be written joined at a line start stand as one label, in brackets.
        {"a..b", "domain", {"a..b"}, std::nullopt, "[a..b]"},
        {"127.0.0.01", "domain", {"127.0.0.01"}, std::nullopt, "[127.0.0.01]"},
        {"256.0.0.1", "domain", {"256.0.0.1"}, std::nullopt, "[256.0.0.1]"},
        {"in.example.com", "domain", {"in.example.com"}, std::nullopt, "[in.example.com]"},
        {"in", "domain", {"in"}, std::nullopt, "[in]"},
        {"snippet.", "domain", {"snippet"}, std::nullopt, "[snippet]"},
        {"true", "domain", {"true"}, std::nullopt, "true"},
        {"a/b", "domain", {"a/b"}, std::nullopt, "[a/b]"},
        // A whole IPv6 address has no port; one in brackets may have one.
        {"2001:db8::ff", "ip", {}, std::nullopt, "[2001:db8::ff]"},
        {"2001:DB8::A", "ip", {}, std::nullopt, "[2001:db8::a]"},
        {"2001:db8::1:0", "ip", {}, std::nullopt, "[2001:db8::1:0]"},
        {"2001:db8:0:0:0:0:0:1", "ip", {}, std::nullopt, "[2001:db8::1]"},
        {"::1", "ip", {}, std::nullopt, "[::1]"},
        {"::ffff:192.0.2.1", "ip", {}, std::nullopt, "[::ffff:192.0.2.1]"},
        {"[::1]", "ip", {}, std::nullopt, "[::1]"},
        {"[::1]:443", "ip", {}, 443, "[::1]:443"},
        {"1:2:3:4:5:6:7:8:9", "ip", {}, 9, "[1:2:3:4:5:6:7:8]:9"},
        {"1::2:3:4:5:6:7:8", "ip", {}, 8, "[1:0:2:3:4:5:6:7]:8"},
        {"::1.2.3.4", "ip", {}, std::nullopt, "[::102:304]"},
        {"[x]:80", "domain", {"[x]"}, 80, "[r\"[x]\"]:80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        const auto spec = next_host_spec(c.piece);
        ASSERT_TRUE(spec) << spec.error();
        EXPECT_FALSE(spec->prefix);
        EXPECT_EQ(spec->port, c.port);
        const auto* domain = std::get_if<kestalconf::HostAddress::Domain>(&spec->address.kind);
        const std::string_view kind =
            domain != nullptr ? "domain"
            : std::holds_alternative<kestalconf::HostAddress::Wildcard>(spec->address.kind)
                ? "wildcard"
                : "ip";
        EXPECT_EQ(kind, c.kind);
        if (domain != nullptr) {
            EXPECT_EQ(domain->labels, c.labels);
        }
        const auto written = kestalconf::write_host_list(std::span(&*spec, 1));
        ASSERT_TRUE(written) << written.error();
        EXPECT_EQ(written->text, c.written);
    }
}

TEST(NextHostSpec, RefusesWhatIsNoHost) {
    struct Case {
        std::string_view piece;
        std::string_view why;
    };
    const Case cases[] = {
        {" b.c", "it holds white space or a control character"},
        {"good.com {\n}\nevil.com", "it holds white space or a control character"},
        {"a\x7f", "it holds white space or a control character"},
        {"a\u00a0b", "it holds white space or a control character"},
        {"a#b", "it holds '#'"},
        {"a;b", "it holds ';'"},
        {"a\"b", "it holds '\"'"},
        {"a{b", "it holds '{'"},
        {"a}b", "it holds '}'"},
        {"a.b:", "its port is empty"},
        {"a.b:70000", "its port is above 65535"},
        {"x:y", "its port is not a number"},
        {"a.b:-80", "its port is not a number"},
        {"x:y:80", "it holds a ':' before its port"},
        {"[::1]:", "its port is empty"},
        {"[::1]:99999", "its port is above 65535"},
        {"[zz::1]", "no IPv6 address stands in its brackets"},
        {"[::1]x", "only a port may follow its brackets"},
        {"1::2::a", "its port is not a number"},
    };
    for (const Case& c : cases) {
        const auto spec = next_host_spec(c.piece);
        ASSERT_FALSE(spec) << c.piece;
        const std::string prefix = "host " + message_quoted(c.piece) +
                                   " cannot be written in the configuration language: ";
        EXPECT_EQ(spec.error(), prefix + std::string(c.why)) << c.piece;
    }
}

TEST(ConvertDocument, HostBlocks) {
    // The refused host is named on one line.
    EXPECT_EQ(convert("a.b, {}"), "a.b, * {\n}");
    EXPECT_EQ(convert("\"good.com {\\n}\\nevil.com\" { block \"x\"; }"),
              "error: host 'good.com {\\n}\\nevil.com' cannot be written in the configuration "
              "language: it holds white space or a control character");
}

}  // namespace
}  // namespace kestal::kdl2kestal
