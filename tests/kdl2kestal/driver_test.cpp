// The driver run in-process, with the stand-in rules of stand_in_rules.cpp.

#include "driver.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "output_builders.hpp"
#include "run_state.hpp"
#include "stand_in_rules.hpp"
#include "support/temp_dir.hpp"

namespace kestal::kdl2kestal {
namespace {

TEST(RenderOutput, NotesThenStatementsWithoutAFinalLineFeed) {
    ConversionContext context;
    ConfigDocument document;
    EXPECT_EQ(render_output(document, context), "");

    context.todos = {"one", "two"};
    EXPECT_EQ(render_output(document, context),
              "# TODO(kestal-kdl2kestal): one\n# TODO(kestal-kdl2kestal): two\n\n");

    document.statements.emplace_back(kestalconf::GlobalBlock{make_block({make_directive("a")})});
    document.statements.emplace_back(make_directive("b", {integer_value(1)}));
    EXPECT_EQ(
        render_output(document, context),
        "# TODO(kestal-kdl2kestal): one\n# TODO(kestal-kdl2kestal): two\n\n{\n    a\n}\n\nb 1");
    context.todos = {"Unsupported directive: a\nroot \"/\""};
    EXPECT_EQ(
        render_output(document, context),
        "# TODO(kestal-kdl2kestal): Unsupported directive: a\n# root \"/\"\n\n{\n    a\n}\n\nb 1");
    context.todos.clear();
    context.warnings = {"not written"};
    EXPECT_EQ(render_output(document, context), "{\n    a\n}\n\nb 1");
}

struct Run {
    int status;
    std::string err;
};

Run run(const std::optional<std::string>& input, const std::optional<std::string>& output) {
    std::ostringstream err;
    const int status = kdl2kestal_main(input, output, stand_in_rules(), err);
    return {status, err.str()};
}

TEST(Kdl2kestalDriver, AbsentPaths) {
    const auto no_input = run(std::nullopt, "out.conf");
    EXPECT_EQ(no_input.status, 1);
    EXPECT_EQ(no_input.err, "Cannot obtain the input file path\n");
    const auto no_output = run("in.kdl", std::nullopt);
    EXPECT_EQ(no_output.status, 1);
    EXPECT_EQ(no_output.err, "Cannot obtain the output file path\n");
}

TEST(Kdl2kestalDriver, WarningsFollowASuccessfulWriteOnly) {
    const test::TempDir dir;
    const auto input = dir.write("in.kdl", "globals { header \"X\"; nope; }");
    const auto output = dir.path() / "out.conf";
    const auto written = run(input.string(), output.string());
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(written.err,
              "Warning: Directive 'header' was ignored because it is missing a name or value.\n"
              "Warning: Directive 'nope' is not supported and was ignored.\n");
    EXPECT_EQ(test::read_file(output),
              "# TODO(kestal-kdl2kestal): Unsupported directive: nope\n\n{\n}");

    const auto failed = run(input.string(), (dir.path() / "missing" / "out.conf").string());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err,
              "Error writing the server configuration: No such file or directory (os error 2)\n");
}

TEST(Kdl2kestalDriver, AFailedConversionLeavesTheOutputAlone) {
    const test::TempDir dir;
    const auto input = dir.write("in.kdl", "globals { nope; }\nexample.com { status \"x\"; }");
    const auto output = dir.write("out.conf", "kept");
    const auto result = run(input.string(), output.string());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "Error converting the server configuration: status code must be an integer\n");
    EXPECT_EQ(test::read_file(output), "kept");
}

}  // namespace
}  // namespace kestal::kdl2kestal
