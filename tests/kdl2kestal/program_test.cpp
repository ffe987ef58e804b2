// End-to-end runs of kestal-kdl2kestal: arguments, files, messages and exit statuses.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "document.hpp"
#include "driver.hpp"
#include "kestalconf/parser.hpp"
#include "rules/rule_tables.hpp"
#include "run_state.hpp"
#include "support/expect_text.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/tree_dump.hpp"
#include "translate_support.hpp"

namespace {

namespace fs = std::filesystem;

const std::string program = KESTAL_KDL2KESTAL_PATH;

// No directive rule decides these: the frame alone reports an unknown name.
const std::string unknown_todo =
    "# TODO(kestal-kdl2kestal): Unsupported directive: not_a_directive";
// Ends in a line feed because it is compared with the whole of standard error. `unknown_todo` has
// none, so that each test can append what follows the note.
const std::string unknown_warning =
    "Warning: Directive 'not_a_directive' is not supported and was ignored.\n";

// Lets relative arguments such as `in.kdl` and `out.conf` resolve inside `path`, which the tests
// point at a temporary directory.
kestal::test::RunOptions in_directory(const fs::path& path) {
    kestal::test::RunOptions options;
    options.working_directory = path.string();
    return options;
}

// One run of the program. What a case leaves out keeps its default: no arguments, no files, status
// 0, nothing on standard error, no limits.
struct ProgramCase {
    std::string name = {};
    std::vector<std::string> args = {};
    std::map<std::string, std::string> files = {};  // written into the working directory first
    int status = 0;
    std::string err = {};                    // exact, or with a trailing "*" a prefix
    // Without a value the test demands that out.conf does not exist, unless the case put one there
    // itself.
    std::optional<std::string> output = {};  // the whole of out.conf afterwards, when it exists
    std::uint64_t memory_limit = 0;          // bytes of address space, when not 0
    std::uint64_t file_size_limit = 0;       // bytes a written file may hold, when not 0
};

// Small to read, and three million directives once the snippet is used where it stands.
std::string snippet_used_often() {
    std::string text = "snippet \"s\" {\n";
    // These 1000 headers times the 3000 uses below make the three million. That stays under the
    // 4000000 nodes at which expansion is refused with an error of its own, so the case reaches
    // the memory limit instead.
    for (int i = 0; i < 1000; ++i) {
        text += "    header \"X-" + std::to_string(i) + "\" \"v\"\n";
    }
    return text + "}\nglobals {\n" + kestal::test::repeated("    use \"s\"\n", 3000) + "}\n";
}

// `expect_conversion_reads_back` converts the KDL text in-process, as the program does: the
// program's output must be that conversion's, and read back as the tree it wrote.
void expect_conversion_reads_back(const std::string& kdl, const std::string& output) {
    const std::vector<kestal::KdlNode> nodes = kestal::test::kdl_nodes(kdl);
    kestal::kdl2kestal::ConversionContext context;
    kestal::kdl2kestal::SnippetMap snippets;
    // The rendering below must get the same `context` as this call, since the text is made from
    // the document and the context together.
    const auto document = kestal::kdl2kestal::convert_document(
        nodes, kestal::kdl2kestal::rules::directive_rules(), snippets, context);
    // A failed ASSERT returns from this helper alone: the test that called it goes on and is still
    // reported as failed.
    ASSERT_TRUE(document) << document.error();
    const auto text = kestal::kdl2kestal::render_output(*document, context);
    ASSERT_TRUE(text) << text.error();
    // The reading back is checked on the text made here; the comparison after it then carries the
    // result over to the program's output.
    kestal::test::expect_output_reads_back(*text, document->statements);
    // Names drawn at random differ between the two conversions, so both texts are compared with
    // those names taken out. Comparing them raw would fail for any input that needs a generated
    // name.
    EXPECT_EQ(kestal::test::without_random_names(output),
              kestal::test::without_random_names(*text));
}

// Status 0 includes conversions with warnings, 1 is a failure to read, convert or write, and 2
// stands for wrong arguments. An unsupported directive is thus no failure: it leaves a note at the
// top of out.conf and a line on standard error. When a run with `not_a_directive` fails later on,
// the expected error text holds no warning, so warnings may come out only once the run has
// succeeded.
TEST(Kdl2kestalProgram, MessagesStatusesAndOutput) {
    // An `output` beside status 1 is the text put into out.conf beforehand, which must survive the
    // failure. The case with the same file in and out gives no `output`, because the loop looks at
    // out.conf alone; `InputReplacedByItsConversion` reads that file. In the case of the failing
    // write, 100 blocks of 13 bytes with two line feeds between them make 1498 bytes, above the
    // limit of 1000.
    const std::vector<ProgramCase> cases = {
        {.name = "empty conversion",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", ""}},
         .status = 0,
         .output = ""},
        {.name = "one statement",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "globals {}"}},
         .status = 0,
         .output = "{\n}"},
        {.name = "notes, statements and warnings",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "globals { not_a_directive 1; }\na.example,b.example:8080 {}"}},
         .status = 0,
         .err = unknown_warning,
         .output = unknown_todo + "\n\n{\n}\n\na.example, b.example:8080 {\n}"},
        {.name = "a warning stays one line",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "globals { \"a\\r\\nb\\u{1b}\" 1; }"}},
         .status = 0,
         .err = "Warning: Directive 'a\\r\\nb\\u{1b}' is not supported and was ignored.\n",
         .output = "# TODO(kestal-kdl2kestal): Unsupported directive: a\\r\n# b\\u{1b}\n\n{\n}"},
        {.name = "same file in and out",
         .args = {"same.kdl", "same.kdl"},
         .files = {{"same.kdl", "globals {}"}},
         .status = 0},
        {.name = "an existing output is replaced",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "*:80 {}"}, {"out.conf", "old text that is longer"}},
         .status = 0,
         .output = "*:80 {\n}"},
        {.name = "missing input",
         .args = {"none.kdl", "out.conf"},
         .status = 1,
         .err =
             "Error reading the input KDL configuration: No such file or directory (os error 2)\n"},
        {.name = "input not UTF-8",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "globals { a \"\xFF\"; }"}},
         .status = 1,
         .err = "Error reading the input KDL configuration: stream did not contain valid UTF-8\n"},
        {.name = "input not KDL",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "globals }"}},
         .status = 1,
         .err = "Error reading the input KDL configuration: Unexpected `}` near \"}\"\n"},
        {.name = "conversion fails, output untouched",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "globals { not_a_directive; }\nglobals"}, {"out.conf", "kept"}},
         .status = 1,
         .err = "Error converting the server configuration: block node must have children\n",
         .output = "kept"},
        // The printer refuses a condition on a header that no variable text names.
        {.name = "printing fails, output untouched",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", "globals { condition \"c\" { is_equal \"{header:a]}\" \"x\"; }; }"},
                   {"out.conf", "kept"}},
         .status = 1,
         .err = "Error converting the server configuration: match block \"c\", condition 1: "
                "variable \"request.header.a]\" has no text that reads back\n",
         .output = "kept"},
        {.name = "output directory missing",
         .args = {"in.kdl", "missing/out.conf"},
         .files = {{"in.kdl", "globals { not_a_directive; }"}},
         .status = 1,
         .err = "Error writing the server configuration: No such file or directory (os error 2)\n"},
        {.name = "output argument missing",
         .args = {"in.kdl"},
         .files = {{"in.kdl", ""}},
         .status = 2,
         .err = "error: output is required\n*"},
        {.name = "no arguments", .status = 2, .err = "error: input is required\n*"},
        {.name = "a flag given a value",
         .args = {"--version=true"},
         .status = 2,
         .err = "error: unexpected value in '--version=true': the flag takes no value\n*"},
        {.name = "help given a value",
         .args = {"--help=1", "in.kdl", "out.conf"},
         .files = {{"in.kdl", ""}},
         .status = 2,
         .err = "error: unexpected value in '--help=1'*"},
        // Running out of memory is an error like any other, also on an input without end;
        // the output stays untouched.
        {.name = "endless input",
         .args = {"/dev/zero", "out.conf"},
         .files = {{"out.conf", "kept"}},
         .status = 1,
         .err = "Error reading the input KDL configuration: Cannot allocate memory (os error 12)\n",
         .output = "kept",
         .memory_limit = kestal::test::small_address_space},
        {.name = "input too large to hold",
         .args = {"big.kdl", "out.conf"},
         .files = {{"big.kdl", kestal::test::repeated("a 1\n", 1000000)}, {"out.conf", "kept"}},
         .status = 1,
         .err = "Error reading the input KDL configuration: Cannot allocate memory (os error 12)\n",
         .output = "kept",
         .memory_limit = kestal::test::small_address_space},
        {.name = "conversion too large to hold",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", snippet_used_often()}, {"out.conf", "kept"}},
         .status = 1,
         .err = "Error converting the server configuration: Cannot allocate memory (os error 12)\n",
         .output = "kept",
         .memory_limit = kestal::test::small_address_space},
        // A failed write leaves the old output as it was.
        {.name = "the write fails, output untouched",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", kestal::test::repeated("a.example {}\n", 100)}, {"out.conf", "kept"}},
         .status = 1,
         .err = "Error writing the server configuration: File too large (os error 27)\n",
         .output = "kept",
         .file_size_limit = 1000},
        // 1 KB of snippets, each using the one before twice, would expand to 33 million
        // directives.
        {.name = "snippets used many times over",
         .args = {"in.kdl", "out.conf"},
         .files = {{"in.kdl", kestal::test::doubling_snippets("s", R"(header "X-A" "v")", 25) +
                                  "globals { use \"s25\"; }"},
                   {"out.conf", "kept"}},
         .status = 1,
         .err = "Error converting the server configuration: snippets expand to more than 4000000 "
                "nodes (do snippets use others many times over?)\n",
         .output = "kept"},
        {.name = "extra argument",
         .args = {"a", "b", "c"},
         .status = 2,
         .err = "error: The following argument was not expected: c\n*"},
    };
    for (const ProgramCase& c : cases) {
        // Sanitizers such as AddressSanitizer reserve far more address space than a small limit
        // leaves, so a sanitized program could not even start under it. Cases with only a file
        // size limit still run.
        if (c.memory_limit != 0 && kestal::test::sanitized_build()) {
            continue;
        }
        // A new directory for every case: an out.conf left by an earlier one would spoil the
        // checks that the file is absent or untouched.
        const kestal::test::TempDir dir;
        for (const auto& [name, content] : c.files) {
            dir.write(name, content);
        }
        kestal::test::RunOptions options = in_directory(dir.path());
        options.address_space_limit = c.memory_limit;
        options.file_size_limit = c.file_size_limit;
        const auto result = kestal::test::run(program, c.args, options);
        EXPECT_EQ(result.status, c.status) << c.name;
        // Holds for failures and warnings too, whose text belongs on standard error. Help and
        // version, which do write to standard output, have their own test.
        EXPECT_EQ(result.out, "") << c.name;
        kestal::test::expect_text(result.err, c.err, c.name);
        // The name is fixed, whatever the arguments say. For `missing/out.conf` the check below
        // therefore shows that no out.conf landed in the working directory instead.
        const fs::path output = dir.path() / "out.conf";
        if (c.output) {
            // Stops the whole test, later cases included, because the next line needs a file to
            // read.
            ASSERT_TRUE(fs::exists(output)) << c.name;
            EXPECT_EQ(kestal::test::read_file(output), *c.output) << c.name;
            // After a failure `*c.output` is the old text, which no conversion would give. The
            // first argument doubles as the key into `files`, so a case with status 0 and an
            // `output` must name its input first and supply it there.
            if (c.status == 0) {
                expect_conversion_reads_back(c.files.at(c.args.at(0)), *c.output);
            }
        } else if (!c.files.contains("out.conf")) {
            EXPECT_FALSE(fs::exists(output)) << c.name;
        }
    }
}

// The input has to be read in full before the output replaces it. Were the file emptied first, the
// conversion would see no nodes, and the note and the block expected here would be missing.
TEST(Kdl2kestalProgram, InputReplacedByItsConversion) {
    const kestal::test::TempDir dir;
    const auto path = dir.write("same.kdl", "globals { not_a_directive; }");
    // Both paths are absolute, so the run needs no working directory of its own.
    const auto result = kestal::test::run(program, {path.string(), path.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(kestal::test::read_file(path), unknown_todo + "\n\n{\n}");
}

TEST(Kdl2kestalProgram, HelpAndVersion) {
    const auto version = kestal::test::run(program, {"--version"});
    EXPECT_EQ(version.status, 0);
    // The version is spelled out here, so this line has to change together with the program's
    // version.
    EXPECT_EQ(version.out, "kestal-kdl2kestal 3.0.0-rc.10\n");
    EXPECT_EQ(kestal::test::run(program, {"-V"}).out, version.out);

    const auto help = kestal::test::run(program, {"-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_TRUE(
        help.out.starts_with("A utility that attempts to convert Kestal 2 KDL "
                             "configuration to Kestal 3 \"kestal.conf\" configuration\n"))
        << help.out;
    // Searching for fragments leaves the layout around them free, but a line break inside one of
    // them would fail the test.
    EXPECT_NE(help.out.find("The name of an input file, containing Kestal 2 KDL configuration"),
              std::string::npos);
    EXPECT_NE(help.out.find("The name of an output file, containing Kestal 3 \"kestal.conf\" "
                            "configuration"),
              std::string::npos);
}

TEST(Kdl2kestalProgram, IncludesResolveAgainstTheWorkingDirectory) {
    const kestal::test::TempDir dir;
    dir.write("sites/main.kdl", "include \"sites/parts/*.kdl\"");
    // Written before a.kdl, while the output below has a.example first: matches are expected in
    // the order of their names, not of their creation.
    dir.write("sites/parts/b.kdl", "b.example {}");
    dir.write("sites/parts/a.kdl", "a.example {}");
    // Taken against the directory of main.kdl this would find these instead.
    dir.write("sites/sites/parts/c.kdl", "c.example {}");
    // The include stands between two sites to show that its content takes its place: the order
    // must be first, a, b, last. It also nests, as main.kdl brings in the parts through a pattern
    // of its own.
    dir.write("in.kdl", "first.example {}\ninclude \"sites/main.kdl\"\nlast.example {}");
    const auto result =
        kestal::test::run(program, {"in.kdl", "out.conf"}, in_directory(dir.path()));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(kestal::test::read_file(dir.path() / "out.conf"),
              "first.example {\n}\n\na.example {\n}\n\nb.example {\n}\n\nlast.example {\n}");

    // Run from another directory, the pattern finds nothing, and says where it looked.
    const auto elsewhere =
        kestal::test::run(program, {"../in.kdl", "out.conf"}, in_directory(dir.path() / "sites"));
    // A pattern without a match is a warning and not an error. From `sites` the pattern means
    // sites/sites/main.kdl, which does not exist, so the two sites of in.kdl itself are still
    // converted and written.
    EXPECT_EQ(elsewhere.status, 0) << elsewhere.err;
    EXPECT_EQ(elsewhere.err,
              "Warning: Include pattern 'sites/main.kdl' matched no file, resolved "
              "against the directory '" +
                  (dir.path() / "sites").string() + "'.\n");
    // The relative output name follows the working directory as well, and so lands beside main.kdl
    // and not beside in.kdl.
    EXPECT_EQ(kestal::test::read_file(dir.path() / "sites" / "out.conf"),
              "first.example {\n}\n\nlast.example {\n}");
}

// The directive's name holds a line feed followed by `root "/etc"`. Copied as it is, its second
// line would become a real `root` directive in the output; the `# ` written after the line feed
// keeps it a comment.
TEST(Kdl2kestalProgram, ANoteQuotingALineFeedStaysAComment) {
    const kestal::test::TempDir dir;
    dir.write("in.kdl", "globals { \"x\\nroot \\\"/etc\\\"\" 1; }");
    const auto result =
        kestal::test::run(program, {"in.kdl", "out.conf"}, in_directory(dir.path()));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = kestal::test::read_file(dir.path() / "out.conf");
    EXPECT_EQ(text, "# TODO(kestal-kdl2kestal): Unsupported directive: x\n# root \"/etc\"\n\n{\n}");
    auto tokens = kestalconf::tokenize(text);
    ASSERT_TRUE(tokens);
    // Just the member `tokens` is moved from, so `blank_lines` keeps its value whichever argument
    // is evaluated first.
    auto document = kestalconf::parse_document(std::move(tokens->tokens), tokens->blank_lines);
    ASSERT_TRUE(document);
    // The dump shows two comments and an empty global block. A `root` statement in it would mean
    // that the quoted text had got out of the note.
    EXPECT_EQ(kestalconf::test::dump(*document),
              "(# TODO(kestal-kdl2kestal): Unsupported directive: x) (# root \"/etc\") (global {}) "
              "blank2=1");
}

// Converts the example configuration in the source tree, so a change to that file can fail this
// test. The output goes to the temporary directory by its full path, which leaves the source tree
// as it was.
TEST(Kdl2kestalProgram, TheExampleConvertsToTextThatReadsBack) {
    const kestal::test::TempDir dir;
    const fs::path output = dir.path() / "kestal.conf";
    const auto result = kestal::test::run(
        program, {std::string(KESTAL_SOURCE_DIR) + "/examples/kestal.kdl", output.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string text = kestal::test::read_file(output);
    expect_conversion_reads_back(
        kestal::test::read_file(fs::path(KESTAL_SOURCE_DIR) / "examples" / "kestal.kdl"), text);
    // Parsed once more to count blocks: the comparison above would also hold if both conversions
    // had dropped the same site.
    auto tokens = kestalconf::tokenize(text);
    ASSERT_TRUE(tokens) << tokens.error().message;
    auto document = kestalconf::parse_document(std::move(tokens->tokens), tokens->blank_lines);
    ASSERT_TRUE(document) << document.error().message << "\n" << text;
    // The globals and three sites.
    std::size_t blocks = 0;
    // The condition adds 1 for a site or globals block and 0 for anything else, such as the
    // comments that notes read back as. A site added to the example raises the expected 4.
    for (const auto& statement : document->statements) {
        blocks += std::holds_alternative<kestalconf::HostBlock>(statement) ||
                  std::holds_alternative<kestalconf::GlobalBlock>(statement);
    }
    EXPECT_EQ(blocks, 4U) << kestalconf::test::dump(*document);
}

}  // namespace
