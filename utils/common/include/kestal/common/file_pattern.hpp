#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "kestal/common/os_error.hpp"

namespace kestal {

// One result of a pattern: a matching path, or the text of an error met while reading a path.
using FilePatternItem = std::expected<std::string, std::string>;

// `expand_file_pattern` gives the existing paths that match a shell-style pattern ("?", "*",
// "**" as a whole component, "[a-z]" and "[!a-z]"), in ascending name order per directory,
// depth first. A relative pattern is taken against the working directory and the paths are
// written as the pattern writes them. A path that is not there gives no item; one that may be
// there but cannot be reached (a directory that cannot be read or searched, a loop of links)
// gives an error item. The error is the text of a malformed pattern.
[[nodiscard]] std::expected<std::vector<FilePatternItem>, std::string> expand_file_pattern(
    std::string_view pattern);

// `pattern_base` is the directory that `expand_file_pattern` resolves `pattern` against: the
// root for an absolute pattern, the working directory for any other.
[[nodiscard]] std::expected<std::string, SystemError> pattern_base(std::string_view pattern);

}  // namespace kestal
