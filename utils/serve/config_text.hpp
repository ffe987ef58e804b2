#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "command_line.hpp"

namespace kestal::serve {

// `build_config_text` writes the server configuration that the options describe.
[[nodiscard]] std::string build_config_text(const CommandLine& cli);

// `escape_config_string` prepares `text` for a place between double quotes: a backslash
// before every backslash and every double quote, nothing else changed.
[[nodiscard]] std::string escape_config_string(std::string_view text);

// `split_credential` splits "user:hash" at its first colon; the hash is absent when the
// text holds no colon.
[[nodiscard]] std::pair<std::string_view, std::optional<std::string_view>> split_credential(
    std::string_view credential) noexcept;

}  // namespace kestal::serve
