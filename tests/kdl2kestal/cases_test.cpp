// The translator's cases: every tests/kdl2kestal/cases/NAME.kdl is converted as the program
// converts its input, and the output file's text is compared with NAME.conf, or the conversion's
// error with NAME.error; NAME.warnings holds the warnings, one a line, when there are any. Every
// output must read back as the tree that was written. KESTAL_UPDATE_GOLDEN=1 rewrites them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document.hpp"
#include "driver.hpp"
#include "rules/rule_tables.hpp"
#include "run_state.hpp"
#include "support/temp_dir.hpp"
#include "translate_support.hpp"

namespace kestal::kdl2kestal {
namespace {

namespace fs = std::filesystem;

const fs::path cases_dir = fs::path(KESTAL_SOURCE_DIR) / "tests" / "kdl2kestal" / "cases";

std::string read_if_there(const fs::path& path) {
    return fs::exists(path) ? kestal::test::read_file(path) : std::string();
}

// `expect_golden` compares `actual` with the file, or rewrites it (removes it for nothing).
void expect_golden(const fs::path& path, const std::string& actual, bool update) {
    if (update) {
        if (actual.empty()) {
            fs::remove(path);
        } else {
            std::ofstream(path, std::ios::binary) << actual;
        }
    }
    EXPECT_EQ(actual, read_if_there(path)) << path.filename().string();
}

TEST(TranslatorCases, EachCaseConvertsToItsOutputOrError) {
    const char* update_variable = std::getenv("KESTAL_UPDATE_GOLDEN");
    const bool update = update_variable != nullptr && std::string_view(update_variable) == "1";
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(cases_dir)) {
        if (entry.path().extension() == ".kdl") {
            inputs.push_back(entry.path());
        }
    }
    std::ranges::sort(inputs);
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        const std::vector<KdlNode> nodes = test::kdl_nodes(kestal::test::read_file(input));
        ConversionContext context;
        SnippetMap snippets;
        const auto document = convert_document(nodes, kestal::kdl2kestal::rules::directive_rules(),
                                               snippets, context);
        const auto rendered =
            document ? render_output(*document, context) : std::unexpected(document.error());
        std::string output;
        std::string error;
        std::string warnings;
        if (rendered) {
            test::expect_output_reads_back(*rendered, document->statements);
            output = test::without_random_names(*rendered);
            for (const std::string& warning : context.warnings) {
                warnings.append(warning).append("\n");
            }
        } else {
            error = rendered.error() + "\n";
        }
        fs::path path = input;
        expect_golden(path.replace_extension(".conf"), output, update);
        expect_golden(path.replace_extension(".error"), error, update);
        expect_golden(path.replace_extension(".warnings"), warnings, update);
    }
}

}  // namespace
}  // namespace kestal::kdl2kestal
