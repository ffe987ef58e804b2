#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace kestal::passwd {

inline constexpr std::string_view version = "3.0.0-rc.10";

// `Args` is the parsed command line. The field is not called `stdin`, which is a macro of
// the C library on some platforms.
struct Args {
    bool read_stdin = false;
};

// `generate_password_hash` hashes `password` with Argon2id (version 19, 19456 KiB, 2 passes,
// 1 lane) under a fresh 16-byte salt from the system's secure random source, and returns
// the PHC string. The error is the library's or the system's text.
[[nodiscard]] std::expected<std::string, std::string> generate_password_hash(
    std::string_view password);

// `run_prompt_mode` asks for the password and its confirmation on the terminal and prints
// the hash with a hint. A password that is not UTF-8 is refused before the confirmation.
// The error is the whole line to print.
[[nodiscard]] std::expected<void, std::string> run_prompt_mode();

// `run_stdin_mode` prints the hash of each line of standard input as soon as the line is
// complete, up to the end of input. It stops with an error, the whole line to print, at a
// line that is not UTF-8 or a failed read, printing no hash for it.
[[nodiscard]] std::expected<void, std::string> run_stdin_mode();

}  // namespace kestal::passwd
