#pragma once

#include <string_view>

namespace kestal {

// `is_valid_utf8` rejects overlong forms, surrogates and code points above U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view bytes) noexcept;

}  // namespace kestal
