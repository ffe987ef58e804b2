#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestal::test {

// Real decoders of the four copies; each gives nothing unless `data` is exactly one
// well-formed stream of its format.
[[nodiscard]] std::optional<std::string> gunzip(std::string_view data);
[[nodiscard]] std::optional<std::string> inflate_raw(std::string_view data);
[[nodiscard]] std::optional<std::string> unbrotli(std::string_view data);
[[nodiscard]] std::optional<std::string> unzstd(std::string_view data);

}  // namespace kestal::test
