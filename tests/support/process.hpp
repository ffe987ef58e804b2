#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestal::test {

// `RunOptions` describes one run of a program under test.
struct RunOptions {
    std::string stdin_text = {};
    // Where the program starts; the test's own working directory when empty.
    std::string working_directory = {};
    // Variables set (or, with nullopt, removed) on top of the test's environment.
    std::map<std::string, std::optional<std::string>> environment = {};
    // When false, standard input is closed instead of fed `stdin_text`.
    bool feed_stdin = true;
    // When not 0, the most address space the program may take, in bytes: a limit that makes
    // its allocations fail, where running out of memory would take the machine's all.
    std::uint64_t address_space_limit = 0;
    // When not 0, the largest file the program may write, in bytes; a write past it fails.
    std::uint64_t file_size_limit = 0;
};

// `small_address_space` is an address space limit that the programs start and work on small
// inputs within, and that a million statements of input exceed many times.
inline constexpr std::uint64_t small_address_space = std::uint64_t{128} << 20;

// `sanitized_build` holds when the programs are built with a sanitizer, whose reserved shadow
// memory no address space limit leaves room for.
[[nodiscard]] bool sanitized_build();

// `RunResult` is what a finished program left: its streams and how it ended.
struct RunResult {
    std::string out;
    std::string err;
    // The exit status, or -1 when a signal ended the program.
    int status = -1;
    // The signal that ended the program, or 0.
    int signal = 0;
};

// `ArgumentVector` is a program's argument vector as execv takes it: the program, then `args`,
// then a null pointer.
class ArgumentVector {
  public:
    ArgumentVector(const std::string& program, const std::vector<std::string>& args);
    ArgumentVector(const ArgumentVector&) = delete;
    ArgumentVector& operator=(const ArgumentVector&) = delete;

    [[nodiscard]] char** data() { return pointers_.data(); }

  private:
    std::vector<std::string> strings_;
    std::vector<char*> pointers_;
};

// `check_system_call` throws with the system's message for errno when `ok` is false, so that a
// test harness that cannot start its program fails loudly.
void check_system_call(bool ok, const char* what);

// `run` starts `program` with `args`, feeds it standard input, collects both output
// streams and waits for it to end.
[[nodiscard]] RunResult run(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {});

}  // namespace kestal::test
