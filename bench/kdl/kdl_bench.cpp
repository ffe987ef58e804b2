// Times the KDL parser on generated documents of 2 MB and 20 MB and prints the throughput, the
// best of several rounds in thread CPU time.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "kdl/kdl.hpp"

namespace {

// A configuration-like document: host blocks with nested children, quoted strings with escapes,
// raw and multi-line strings, numbers of every radix, properties and comments.
std::string generate(std::size_t target_bytes) {
    std::string text;
    text.reserve(target_bytes + 4096);
    for (std::size_t block = 0; text.size() < target_bytes; ++block) {
        const std::string n = std::to_string(block);
        text += "// host block " + n + "\n";
        text += "site-" + n + ".example.com:8080,www.site-" + n + ".example.com {\n";
        text += "    root \"/var/www/site-" + n + "\" index=\"index.html\" /* legacy */\n";
        text += "    header \"X-Note\" \"tab\\there \\\"quoted\\\" \\u{1F600} line\\n\"\n";
        text += "    limits max-body=0x10_0000 timeout=30 ratio=0.75 mask=0o755 flags=0b1010 \\\n";
        text += "        burst=1_000 scale=1.5e-3 enabled=#true fallback=#null\n";
        text += "    proxy \"http://backend-" + n + ":9000\" {\n";
        text += "        (duration)health-interval \"10s\"\n";
        text += "        upstream #\"C:\\path\\to\\" + n + "\"# weight=3\n";
        text += "        /- disabled \"skipped\" { child }\n";
        text +=
            "        rewrite \"\"\"\n            ^/old/(.*)$\n            /new/$1\n            "
            "\"\"\"\n";
        text += "    }\n";
        text += "    log { output \"stdout\"; format \"json\"; level \"info\" }\n";
        text += "}\n";
    }
    return text;
}

// Thread CPU time, so that other work on a shared machine does not count against the parser.
double cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double parse_seconds(const std::string& text) {
    const double start = cpu_seconds();
    auto nodes = kestal::parse_kdl_document(text);
    const double end = cpu_seconds();
    if (!nodes) {
        std::fprintf(stderr, "parse failed: %s\n", nodes.error().c_str());
        std::exit(1);
    }
    return end - start;
}

}  // namespace

int main() {
    const std::string small = generate(2'000'000);
    const std::string large = generate(20'000'000);
    // The first parse of the large document also pays for the pages the tree first touches;
    // the best of the later rounds measures the parser itself.
    const double large_cold = parse_seconds(large);
    double small_seconds = 1e30;
    for (int round = 0; round < 30; ++round) {
        small_seconds = std::min(small_seconds, parse_seconds(small));
    }
    double large_seconds = 1e30;
    for (int round = 0; round < 10; ++round) {
        large_seconds = std::min(large_seconds, parse_seconds(large));
    }
    std::printf("%-6s %10s %10s %10s\n", "doc", "bytes", "ms", "MB/s");
    std::printf("%-6s %10zu %10.2f %10.1f\n", "2MB", small.size(), small_seconds * 1e3,
                static_cast<double>(small.size()) / small_seconds / 1e6);
    std::printf("%-6s %10zu %10.2f %10.1f\n", "20MB", large.size(), large_seconds * 1e3,
                static_cast<double>(large.size()) / large_seconds / 1e6);
    std::printf("time ratio 20MB/2MB: %.2f\n", large_seconds / small_seconds);
    std::printf("first 20MB parse: %.2f ms, %.1f MB/s\n", large_cold * 1e3,
                static_cast<double>(large.size()) / large_cold / 1e6);
    return 0;
}
