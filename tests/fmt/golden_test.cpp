// Golden files: every tests/fmt/golden/NAME.input is formatted with the options in NAME.options
// (command-line flags, if the file exists) and compared with NAME.golden, which must itself stay
// unchanged when formatted again. KESTAL_UPDATE_GOLDEN=1 rewrites the golden files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver.hpp"
#include "property.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using kestal::fmt::FormatOptions;

const fs::path golden_dir = fs::path(KESTAL_SOURCE_DIR) / "tests" / "fmt" / "golden";
// Inputs on which fuzzing once found the formatter changing a meaning or not settling.
const fs::path findings_dir = fs::path(KESTAL_SOURCE_DIR) / "tests" / "fmt" / "findings";
const fs::path examples_dir = fs::path(KESTAL_SOURCE_DIR) / "examples";

FormatOptions read_options(const fs::path& path) {
    FormatOptions options;
    if (!fs::exists(path)) {
        return options;
    }
    std::istringstream flags(kestal::test::read_file(path));
    std::string flag;
    while (flags >> flag) {
        std::string value;
        if (flag == "--indent-width" && flags >> value) {
            options.indent_width = std::stoull(value);
        } else if (flag == "--indent-style" && flags >> value) {
            options.indent_style = *kestal::fmt::parse_indent_style_arg(value);
        } else if (flag == "--quote-style" && flags >> value) {
            options.quote_style = *kestal::fmt::parse_quote_style_arg(value);
        } else if (flag == "--max-blank-lines" && flags >> value) {
            options.max_blank_lines = std::stoull(value);
        } else if (flag == "--no-normalize-quotes") {
            options.normalize_quotes = false;
        } else if (flag == "--no-trailing-newline") {
            options.trailing_newline = false;
        } else if (flag == "--sort-directives") {
            options.sort_directives = true;
        } else {
            ADD_FAILURE() << path << ": unknown flag " << flag;
        }
    }
    return options;
}

std::vector<fs::path> files_in(const fs::path& dir, std::string_view extension) {
    std::vector<fs::path> files;
    if (fs::exists(dir)) {
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (extension.empty() || entry.path().extension() == extension) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(Golden, InputsFormatToTheirGoldenFilesAndGoldenFilesStay) {
    const bool update = std::getenv("KESTAL_UPDATE_GOLDEN") != nullptr &&
                        std::string_view(std::getenv("KESTAL_UPDATE_GOLDEN")) == "1";
    const auto inputs = files_in(golden_dir, ".input");
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.filename().string());
        fs::path golden = input;
        golden.replace_extension(".golden");
        fs::path options_path = input;
        options_path.replace_extension(".options");
        const FormatOptions options = read_options(options_path);

        const auto result = kestal::fmt::format_source(kestal::test::read_file(input), options);
        ASSERT_TRUE(result) << result.error();
        if (update) {
            std::ofstream(golden, std::ios::binary) << *result;
        }
        const std::string expected = kestal::test::read_file(golden);
        EXPECT_EQ(*result, expected);
        const auto again = kestal::fmt::format_source(expected, options);
        ASSERT_TRUE(again) << again.error();
        EXPECT_EQ(*again, expected) << "the golden file is not formatted";
    }
}

// Every fixture, finding and example, under every combination of options: the output parses,
// formats to itself and holds the same statements as the input. The fuzz target's seeds are
// made from these files.
TEST(Golden, FormattingKeepsMeaningAndIsIdempotent) {
    std::vector<fs::path> files = files_in(golden_dir, "");
    for (const fs::path& dir : {findings_dir, examples_dir}) {
        const auto more = files_in(dir, "");
        files.insert(files.end(), more.begin(), more.end());
    }
    const auto option_sets = kestal::fmt::test::all_option_sets();
    for (const fs::path& file : files) {
        if (file.extension() == ".options") {
            continue;
        }
        const std::string text = kestal::test::read_file(file);
        if (auto difference = kestal::fmt::test::streaming_difference(text)) {
            ADD_FAILURE() << file.filename().string() << ": " << *difference;
        }
        for (const auto& set : option_sets) {
            if (auto failure = kestal::fmt::test::property_failure(text, set.options)) {
                ADD_FAILURE() << file.filename().string() << " [" << set.name << "]: " << *failure;
                break;
            }
        }
    }
}

std::string with_crlf(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

// A file saved with CR LF line ends formats exactly like the same file with LF.
TEST(Golden, CrLfInputFormatsLikeLfInput) {
    for (const fs::path& input : files_in(golden_dir, ".input")) {
        const std::string text = kestal::test::read_file(input);
        if (text.find('\r') != std::string::npos || text.find("r\"") != std::string::npos) {
            continue;  // line ends inside raw strings are part of their text
        }
        SCOPED_TRACE(input.filename().string());
        const auto lf = kestal::fmt::format_source(text, {});
        const auto crlf = kestal::fmt::format_source(with_crlf(text), {});
        ASSERT_TRUE(lf && crlf);
        EXPECT_EQ(*crlf, *lf);
    }
}

}  // namespace
