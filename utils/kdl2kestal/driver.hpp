#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace kestal::kdl2kestal {

inline constexpr std::string_view version = "3.0.0-rc.10";

// `kdl2kestal_main` converts the file `input` into `output` and prints its messages and
// warnings to `err`; it gives the exit status. An absent path is one the command line lacked.
[[nodiscard]] int kdl2kestal_main(const std::optional<std::string>& input,
                                  const std::optional<std::string>& output, std::ostream& err);

}  // namespace kestal::kdl2kestal
