/*
 * Turns passwords into Argon2id hash strings with libsodium, either typed twice at a terminal or
 * read line by line from standard input. Both modes check for UTF-8 first and then go through
 * `generate_password_hash`. Failures travel up as complete error texts. Passwords are kept in
 * `SecretBytes`, and plain buffers or views of them are used only briefly.
 */
#include "passwd.hpp"

#include <sodium.h>

#include <array>
#include <cerrno>

#include "kestal/common/files.hpp"
#include "kestal/common/os_error.hpp"
#include "kestal/common/secret_bytes.hpp"
#include "kestal/common/stdin_read.hpp"
#include "kestal/common/terminal.hpp"
#include "kestal/common/utf8.hpp"

namespace kestal::passwd {
namespace {

constexpr unsigned long long hash_passes = 2;
// libsodium takes the memory limit in bytes: 19456 KiB are 19922944 bytes.
constexpr std::size_t hash_memory_bytes = std::size_t{19456} * 1024;

std::expected<void, std::string> print(std::string_view text) {
    if (auto written = write_stdout(text); !written) {
        return std::unexpected("Error writing to stdout: " + written.error());
    }
    return {};
}

std::expected<void, std::string> print_hash_of(std::string_view password) {
    auto hash = generate_password_hash(password);
    if (!hash) {
        return std::unexpected("Error generating password hash: " + hash.error());
    }
    return print(*hash + "\n");
}

// A password that is not UTF-8 is refused in both modes, rather than hashed as it is.
std::unexpected<std::string> not_utf8() {
    return std::unexpected("Error reading password: " + std::string(invalid_utf8_text));
}

bool same_bytes(std::string_view a, std::string_view b) {
    // `sodium_memcmp` takes one length for both sides, so the sizes must be equal before it may
    // run. Its time does not depend on where the bytes differ.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::expected<std::string, std::string> generate_password_hash(std::string_view password) {
    // Calling this for every password is fine: libsodium returns 1 when it is already initialised,
    // and only a negative result is a failure.
    if (sodium_init() < 0) {
        return std::unexpected(std::string("the hashing library could not be initialised"));
    }
    std::array<char, crypto_pwhash_STRBYTES> out{};
    // Cleared so that a leftover value from an earlier call is not reported as the cause of a
    // hashing failure.
    errno = 0;
    if (crypto_pwhash_str_alg(out.data(), password.data(), password.size(), hash_passes,
                              hash_memory_bytes, crypto_pwhash_ALG_ARGON2ID13) != 0) {
        return std::unexpected(errno != 0 ? last_os_error_text() : "hashing failed");
    }
    // The buffer has a fixed size and is padded with zero bytes; building from the pointer stops
    // at the first of them.
    return std::string(out.data());
}

std::expected<void, std::string> run_prompt_mode() {
    auto password = read_hidden_password("Password: ");
    if (!password) {
        return std::unexpected("Error reading password: " + password.error());
    }
    // As in standard-input mode; the terminal is restored by now.
    if (!is_valid_utf8(password->view())) {
        return not_utf8();
    }
    auto confirmation = read_hidden_password("Confirm password: ");
    if (!confirmation) {
        return std::unexpected("Error reading password confirmation: " + confirmation.error());
    }
    if (!same_bytes(password->view(), confirmation->view())) {
        return std::unexpected(std::string("Passwords don't match!"));
    }
    // Neither entry is needed past this point, so wipe the confirmation before hashing.
    *confirmation = SecretBytes();
    auto hash = generate_password_hash(password->view());
    *password = SecretBytes();
    // Checked only after the password has been released, so the error path does not keep it
    // either.
    if (!hash) {
        return std::unexpected("Error generating password hash: " + hash.error());
    }
    return print("The generated password hash: " + *hash +
                 "\nRefer to the Kestal configuration documentation for information on how to "
                 "configure the users with passwords\n");
}

std::expected<void, std::string> run_stdin_mode() {
    // Bytes read but not yet hashed; a line may arrive in many reads.
    SecretBytes pending;
    // How much of `pending` is known to hold no line feed. If "ab" came first and "c\n" follows,
    // the search resumes at 2 rather than at the start.
    std::size_t scanned = 0;
    std::array<char, 4096> chunk{};
    for (;;) {
        std::size_t line_feed;
        while ((line_feed = pending.view().find('\n', scanned)) != std::string_view::npos) {
            // A view into `pending`, valid only until `erase_front` below.
            std::string_view line = pending.view().substr(0, line_feed);
            if (line.ends_with('\r')) {
                line.remove_suffix(1);
            }
            if (!is_valid_utf8(line)) {
                return not_utf8();
            }
            if (auto printed = print_hash_of(line); !printed) {
                return printed;
            }
            // Moves past the line and its line feed; what remains has not been searched, so
            // `scanned` returns to zero.
            pending.erase_front(line_feed + 1);
            scanned = 0;
        }
        scanned = pending.size();
        auto read = read_stdin_some(chunk);
        if (!read) {
            return std::unexpected("Error reading password: " + read.error());
        }
        if (*read == 0) {
            break;
        }
        pending.append({chunk.data(), *read});
        // The chunk is wiped only after its bytes have been copied into `pending`.
        wipe_secret({chunk.data(), *read});
    }
    // The last line, when no line feed ends it; its carriage return is part of it.
    if (pending.empty()) {
        // Input that ends with a line feed gets no extra hash, whereas an empty line inside it is
        // hashed as an empty password.
        return {};
    }
    if (!is_valid_utf8(pending.view())) {
        return not_utf8();
    }
    return print_hash_of(pending.view());
}

}  // namespace kestal::passwd
