/*
 * Finds the path of the running program through /proc and replaces the process image with another
 * program.
 */
#include "kestal/common/process.hpp"

#include <unistd.h>

#include <cerrno>
#include <climits>

#include "kestal/common/os_error.hpp"

namespace kestal {

std::expected<std::string, SystemError> current_executable_path() {
    std::string path(PATH_MAX, '\0');
    for (;;) {
        // readlink adds no terminator and cuts silently, so only a result shorter than the buffer
        // is known to be complete; 4096 bytes in a 4096-byte buffer lead to a retry with 8192.
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) {
            return std::unexpected(SystemError::last());
        }
        // A result that fills the buffer may have been cut short.
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Returns only on failure. The argv entries point into the caller's strings, with two extra slots
// for the program name and the closing null.
SystemError exec_program(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    if (program.find('/') != std::string::npos) {
        ::execv(program.c_str(), argv.data());
    } else {
        ::execvp(program.c_str(), argv.data());
    }
    return SystemError::last();
}

}  // namespace kestal
