#pragma once

// The oracle of the translator's output file, shared by its tests and its fuzz target.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kestalconf/ast.hpp"

namespace kestal::test {

// `output_failure` checks the text of an output file against the statements it was rendered
// from: every line of its notes reads back as one comment holding that line, and the statements
// as `written`; kestal-fmt formats it to a text that formats to itself and reads back the same,
// notes and statements. It names what went wrong, or gives nothing.
[[nodiscard]] std::optional<std::string> output_failure(
    std::span<const kestalconf::Statement> written, std::string_view output);

}  // namespace kestal::test
