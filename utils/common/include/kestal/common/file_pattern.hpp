#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kestal {

// One result of a pattern: a matching path, or the text of an error met while reading a path.
using FilePatternItem = std::expected<std::string, std::string>;

// `expand_file_pattern` gives the existing paths that match a shell-style pattern ("?", "*",
// "**" as a whole component, "[a-z]" and "[!a-z]"), in ascending name order per directory,
// depth first. A relative pattern is taken against the working directory and the paths are
// written as the pattern writes them. The error is the text of a malformed pattern.
[[nodiscard]] std::expected<std::vector<FilePatternItem>, std::string> expand_file_pattern(
    std::string_view pattern);

}  // namespace kestal
