#pragma once

#include <string>
#include <string_view>

namespace kestal::precompress {

// `display_path` shows a path as text: each ill-formed part of its bytes (the longest
// prefix of a well-formed sequence, or one byte) becomes U+FFFD.
[[nodiscard]] std::string display_path(std::string_view path);

}  // namespace kestal::precompress
