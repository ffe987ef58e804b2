/*
 * Writes the configuration to a fresh temporary file and replaces the launcher's process with the
 * server that reads it. Candidate names come from a small generator, and exclusive creation
 * decides whether a name is free, so a clash merely leads to another draw. Failures travel upwards
 * as text: the inner functions add the path concerned, and the last step puts the failed action in
 * front.
 */
#include "launch.hpp"

#include <cstdio>
#include <system_error>
#include <vector>

#include "kestal/common/file_handle.hpp"
#include "kestal/common/new_file.hpp"
#include "kestal/common/os_error.hpp"
#include "kestal/common/process.hpp"
#include "kestal/common/secure_random.hpp"

namespace kestal::serve {
namespace {

// Seeds after this many attempts come from the secure source afresh, so that launchers
// that started with the same state stop drawing the same names.
constexpr std::uint32_t attempts_before_reseed = 3;

// A splitmix64 generator: fast, and each draw mixes the whole state.
class NameGenerator {
  public:
    // Any seed will do, even 0, because `next` adds a constant before it mixes.
    explicit NameGenerator(std::uint64_t seed) noexcept : state_(seed) {}

    void reseed(std::uint64_t seed) noexcept { state_ = seed; }

    std::uint64_t next() noexcept {
        // The sum and the products wrap modulo 2^64 by design. The added constant is odd, so the
        // state passes through all 2^64 values before it repeats.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }

    // Uniform over [0, bound): draws that fall into the incomplete last round are redrawn.
    std::uint64_t below(std::uint64_t bound) noexcept {
        // This is 2^64 modulo `bound`, worked out without needing 2^64 itself. For 62 it is 16, so
        // the 16 highest draws are rejected and the rest divide evenly among the remainders. The
        // outer modulo turns a full `bound` into 0 when nothing is left over, as with powers of
        // two. `bound` must not be 0.
        const std::uint64_t excess = (UINT64_MAX % bound + 1) % bound;
        for (;;) {
            const std::uint64_t value = next();
            if (value <= UINT64_MAX - excess) {
                return value % bound;
            }
        }
    }

    // Six characters out of 62 give about 57 billion names, none of which needs quoting or holds a
    // path separator.
    std::string file_name() {
        static constexpr std::string_view alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::string name = "kestal-serve-";
        for (int i = 0; i < 6; ++i) {
            name += alphabet[below(alphabet.size())];
        }
        name += ".conf";
        return name;
    }

  private:
    std::uint64_t state_;
};

// Shows a path the way error messages quote it: in double quotes, with control characters
// escaped so that the message stays one line.
std::string quote_path(const std::filesystem::path& path) {
    std::string out = "\"";
    for (const char c : path.native()) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char escaped[16];
                    std::snprintf(escaped, sizeof escaped, "\\u{%x}",
                                  static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += escaped;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

// For example, `permission denied at path "/tmp/a"`.
std::string at_path(std::string_view error, const std::filesystem::path& path) {
    return std::string(error) + " at path " + quote_path(path);
}

}  // namespace

// No test for existence comes before `create`: its own result tells whether the name was taken,
// which leaves no gap between looking and creating.
std::expected<TempConfigFile, std::string> create_temp_config_file(
    const std::filesystem::path& directory, const CreateFile& create, const SeedSource& seed) {
    std::filesystem::path absolute = directory;
    // Resolved once before the loop, so that the returned path still names the same file if the
    // current directory changes later. "conf" under "/srv" becomes "/srv/conf".
    if (absolute.is_relative()) {
        std::error_code error;
        const std::filesystem::path current = std::filesystem::current_path(error);
        if (error) {
            return std::unexpected(os_error_text(error.value()));
        }
        absolute = current / directory;
    }
    // A failing source leaves the generator where it was: names stay random enough to
    // go on, and exclusive creation keeps them from clashing.
    NameGenerator names(seed().value_or(0));
    for (std::uint32_t attempt = 0; attempt < temp_config_attempts; ++attempt) {
        // Attempts 0 to 2 use the first seed, and the fourth draws a new one. This happens once
        // per call; if the source fails, the sequence simply continues.
        if (attempt == attempts_before_reseed) {
            if (auto fresh = seed()) {
                names.reseed(*fresh);
            }
        }
        std::filesystem::path path = absolute / names.file_name();
        auto file = create(path.string());
        if (file) {
            return TempConfigFile{std::move(*file), std::move(path)};
        }
        // These two codes mean that the name is in use, so another is worth trying. Any other
        // error ends the search at once instead of being repeated for thousands of names.
        if (file.error().code != EEXIST && file.error().code != EADDRINUSE) {
            return std::unexpected(at_path(file.error().text(), path));
        }
    }
    // Names the directory, since no single file is to blame.
    return std::unexpected(at_path("too many temporary files exist", absolute));
}

std::expected<TempConfigFile, std::string> create_temp_config_file() {
    return create_temp_config_file(temp_directory(), create_new_file, secure_random_u64);
}

// Writes through the descriptor from the creation rather than reopening the path, so the text
// reaches the very file that was created.
std::expected<void, std::string> write_config(const TempConfigFile& config, std::string_view text) {
    auto written = write_all(config.file.fd(), text);
    if (!written) {
        return std::unexpected(at_path(written.error(), config.path));
    }
    return {};
}

std::string find_server_program(const std::filesystem::path& launcher_path) {
    const std::filesystem::path beside = launcher_path.parent_path() / "kestal";
    std::error_code error;
    // With the error code overload a failed lookup does not throw; it counts as absent and leads
    // to the bare name.
    if (std::filesystem::exists(beside, error)) {
        return beside.string();
    }
    return "kestal";
}

// The whole text must be written before the last step, because after a successful exec nothing
// here runs any more. That is why every return carries an error message.
std::string start_server(std::string_view config_text) {
    auto config = create_temp_config_file();
    if (!config) {
        return "Failed to create temporary file: " + config.error();
    }
    if (auto written = write_config(*config, config_text); !written) {
        return "Failed to write to temporary file: " + written.error();
    }
    const std::vector<std::string> args = {"run", "-c", config->path.string()};
    auto launcher = current_executable_path();
    if (!launcher) {
        return "Failed to get current executable path: " + launcher.error().text();
    }
    const std::string program = find_server_program(*launcher);
    return "Failed to execute kestal: " + exec_program(program, args).text();
}

}  // namespace kestal::serve
