#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kestal::test {

// `RunOptions` describes one run of a program under test.
struct RunOptions {
    std::string stdin_text;
    // Where the program starts; the test's own working directory when empty.
    std::string working_directory;
    // Variables set (or, with nullopt, removed) on top of the test's environment.
    std::map<std::string, std::optional<std::string>> environment;
    // When false, standard input is closed instead of fed `stdin_text`.
    bool feed_stdin = true;
};

// `RunResult` is what a finished program left: its streams and how it ended.
struct RunResult {
    std::string out;
    std::string err;
    // The exit status, or -1 when a signal ended the program.
    int status = -1;
    // The signal that ended the program, or 0.
    int signal = 0;
};

// `run` starts `program` with `args`, feeds it standard input, collects both output
// streams and waits for it to end.
[[nodiscard]] RunResult run(const std::string& program, const std::vector<std::string>& args,
                            const RunOptions& options = {});

}  // namespace kestal::test
