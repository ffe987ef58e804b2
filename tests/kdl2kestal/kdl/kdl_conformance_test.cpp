// Runs the public KDL conformance cases from a folder outside the project: every input must
// parse to the tree of its expected file, and every "_fail" input must be rejected.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "kdl/kdl.hpp"
#include "kdl_printer.hpp"
#include "support/temp_dir.hpp"

namespace kestal {
namespace {

namespace fs = std::filesystem;

fs::path case_folder() {
    if (const char* folder = std::getenv("KDL_TEST_CASES"); folder != nullptr && *folder != 0) {
        return folder;
    }
    return fs::path(KESTAL_SOURCE_DIR) / ".." / "shared" / "kdl" / "test_cases";
}

// The suite's expected files drop empty children blocks, keep only the rightmost of repeated
// properties and sort properties by name.
void normalise(std::vector<KdlNode>& nodes) {
    for (KdlNode& node : nodes) {
        std::vector<KdlEntry> arguments;
        std::map<std::string, KdlEntry> properties;
        for (KdlEntry& entry : node.entries) {
            if (entry.name) {
                properties.insert_or_assign(*entry.name, std::move(entry));
            } else {
                arguments.push_back(std::move(entry));
            }
        }
        node.entries = std::move(arguments);
        for (auto& [name, entry] : properties) {
            node.entries.push_back(std::move(entry));
        }
        if (node.children) {
            normalise(*node.children);
            if (node.children->empty()) {
                node.children.reset();
            }
        }
    }
}

TEST(KdlConformance, EveryCase) {
    const fs::path folder = case_folder();
    if (!fs::is_directory(folder / "input")) {
        GTEST_SKIP() << "no KDL test cases at " << folder << " (set KDL_TEST_CASES)";
    }
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder / "input")) {
        if (entry.path().extension() == ".kdl") {
            inputs.push_back(entry.path());
        }
    }
    std::ranges::sort(inputs);
    ASSERT_FALSE(inputs.empty());
    for (const fs::path& input : inputs) {
        const std::string name = input.filename().string();
        SCOPED_TRACE(name);
        auto parsed = parse_kdl_document(test::read_file(input));
        if (name.find("_fail") != std::string::npos) {
            EXPECT_FALSE(parsed.has_value()) << test::print_kdl(*parsed);
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << parsed.error();
        auto expected = parse_kdl_document(test::read_file(folder / "expected_kdl" / name));
        ASSERT_TRUE(expected.has_value()) << expected.error();
        normalise(*parsed);
        normalise(*expected);
        EXPECT_EQ(test::print_kdl(*parsed), test::print_kdl(*expected));
    }
}

}  // namespace
}  // namespace kestal
