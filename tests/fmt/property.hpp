#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formatter.hpp"

namespace kestal::fmt::test {

// `all_option_sets` gives every combination of the layout options that can change what is
// written, each with a short name for messages.
struct NamedOptions {
    std::string name;
    FormatOptions options;
};
[[nodiscard]] std::vector<NamedOptions> all_option_sets();

// `property_failure` formats `text` with `options` and checks that the result parses, formats
// to itself and means what the text meant. It returns what went wrong, or nothing; a text that
// does not parse has nothing to check.
[[nodiscard]] std::optional<std::string> property_failure(std::string_view text,
                                                          const FormatOptions& options);

// `streaming_difference` checks that `kestalconf::parse_text` reads the text exactly as
// `tokenize` and `parse_document` do, errors included; it does not depend on the options.
[[nodiscard]] std::optional<std::string> streaming_difference(std::string_view text);

}  // namespace kestal::fmt::test
