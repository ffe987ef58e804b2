/*
 * Chooses between a prefix check and an exact comparison by the last character of expected; a lone
 * "*" accepts any output.
 */
#include "support/expect_text.hpp"

#include <gtest/gtest.h>

namespace kestal::test {

void expect_text(const std::string& actual, const std::string& expected, std::string_view what) {
    if (expected.ends_with('*')) {
        EXPECT_TRUE(actual.starts_with(expected.substr(0, expected.size() - 1)))
            << what << ": " << actual;
    } else {
        EXPECT_EQ(actual, expected) << what;
    }
}

}  // namespace kestal::test
