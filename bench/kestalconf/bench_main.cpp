// Reads a configuration file, then tokenizes and parses it, printing the time of each step and
// what it produced. Run it under callgrind or /usr/bin/time for figures that do not depend on load.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "kestalconf/lexer.hpp"
#include "kestalconf/parser.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: kestalconf_bench FILE\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot open " << argv[1] << '\n';
        return 1;
    }
    // Read at the file's size, so that the input itself costs its size in memory and no more.
    in.seekg(0, std::ios::end);
    std::string text(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));

    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto tokens = kestalconf::tokenize(text);
    const auto lexed = Clock::now();
    if (!tokens) {
        std::cerr << kestalconf::parse_error_display(tokens.error()) << '\n';
        return 1;
    }
    const std::size_t token_count = tokens->tokens.size();
    auto document = kestalconf::parse_document(std::move(tokens->tokens), tokens->blank_lines);
    const auto parsed = Clock::now();
    if (!document) {
        std::cerr << kestalconf::parse_error_display(document.error()) << '\n';
        return 1;
    }
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("bytes %zu tokens %zu statements %zu\n", text.size(), token_count,
                document->statements.size());
    std::printf("tokenize %.1f ms, parse %.1f ms, %.1f MB/s\n", ms(lexed - start),
                ms(parsed - lexed), static_cast<double>(text.size()) / 1e3 / ms(parsed - start));
    return 0;
}
