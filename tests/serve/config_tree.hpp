#pragma once

#include <string>

#include "kestalconf/ast.hpp"

namespace kestal::test {

// `render_tree` shows a parsed configuration one statement a line, nested blocks indented by
// two spaces: strings quoted with their line breaks, quotes and backslashes escaped,
// integers as int:N, booleans as bool:B, so that a test can compare what the server reads.
[[nodiscard]] std::string render_tree(const kestalconf::ConfigDocument& document);

// `render_text` is how `render_tree` shows a string value.
[[nodiscard]] std::string render_text(const std::string& text);

}  // namespace kestal::test
