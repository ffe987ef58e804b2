#pragma once

#include <string>
#include <string_view>

namespace kestal::test {

// `expect_text` checks a program's output against a row of an end-to-end table: equal to
// `expected`, or, when that ends with "*", starting with the text before it. `what` names the
// stream in the failure.
void expect_text(const std::string& actual, const std::string& expected, std::string_view what);

}  // namespace kestal::test
