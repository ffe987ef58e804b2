// A stand-in for the server program in the launcher's tests. It records how it was started
// in the directory that KESTAL_STAND_IN_REPORT names, reads the configuration file given
// after "-c" with the project's parser, writes the tree it read, and ends with the status in
// KESTAL_STAND_IN_EXIT or by the signal in KESTAL_STAND_IN_SIGNAL.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <utility>

#include "kestalconf/lexer.hpp"
#include "kestalconf/parser.hpp"
#include "support/tree_dump.hpp"

namespace {

void write_report(const std::filesystem::path& dir, const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
}

// Descriptors above the standard streams that lead to `path`: a launcher that leaked its
// handle would show one here.
int open_descriptors_to(const std::filesystem::path& path) {
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const std::string fd = entry.path().filename().string();
        if (std::atoi(fd.c_str()) <= 2) {
            continue;
        }
        std::error_code link_error;
        if (std::filesystem::read_symlink(entry.path(), link_error) == path) {
            ++count;
        }
    }
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    const char* report_dir = std::getenv("KESTAL_STAND_IN_REPORT");
    if (report_dir == nullptr) {
        std::cerr << "stand-in: KESTAL_STAND_IN_REPORT is not set\n";
        return 100;
    }
    const std::filesystem::path report(report_dir);
    std::string args;
    for (int i = 0; i < argc; ++i) {
        args += argv[i];
        args += '\n';
    }
    write_report(report, "args", args);
    if (argc != 4 || std::string(argv[1]) != "run" || std::string(argv[2]) != "-c") {
        std::cerr << "stand-in: expected run -c PATH\n";
        return 101;
    }
    const std::filesystem::path config_path = argv[3];
    write_report(report, "process",
                 "parent " + std::to_string(::getppid()) + "\ninherited " +
                     std::to_string(open_descriptors_to(config_path)) + "\n");
    std::ifstream config(config_path, std::ios::binary);
    if (!config) {
        std::cerr << "stand-in: cannot open " << config_path << '\n';
        return 102;
    }
    std::ostringstream text;
    text << config.rdbuf();
    write_report(report, "config", text.str());

    auto tokens = kestalconf::tokenize(text.str());
    if (!tokens) {
        std::cerr << kestalconf::parse_error_display(tokens.error()) << '\n';
        return 103;
    }
    auto document = kestalconf::parse_document(std::move(tokens->tokens), tokens->blank_lines);
    if (!document) {
        std::cerr << kestalconf::parse_error_display(document.error()) << '\n';
        return 103;
    }
    write_report(report, "tree", kestalconf::test::dump(*document));

    if (const char* signal_number = std::getenv("KESTAL_STAND_IN_SIGNAL")) {
        ::raise(std::atoi(signal_number));
    }
    const char* status = std::getenv("KESTAL_STAND_IN_EXIT");
    return status != nullptr ? std::atoi(status) : 0;
}
