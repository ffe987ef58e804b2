#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "kestal/common/secret_bytes.hpp"

namespace kestal {

// The error texts of `read_hidden_password` that are not system errors.
inline constexpr std::string_view end_of_file_text = "unexpected end of file";
inline constexpr std::string_view interrupted_text = "interrupted";

// `read_hidden_password` writes `prompt` to the terminal device (not to standard output,
// so it works with both standard streams redirected), reads one line there without echo,
// using the terminal's own line editing, and returns it without its line end.
// End of input on an empty line fails with `end_of_file_text` and is ignored otherwise;
// the interrupt key fails with `interrupted_text`; without a terminal the error is the
// system's error text. The terminal's modes are restored before it returns.
[[nodiscard]] std::expected<SecretBytes, std::string> read_hidden_password(std::string_view prompt);

}  // namespace kestal
