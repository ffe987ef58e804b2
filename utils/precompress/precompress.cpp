#include "precompress.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <latch>
#include <limits>
#include <set>
#include <thread>
#include <utility>

#include "display_path.hpp"
#include "kestal/common/files.hpp"
#include "kestal/common/interrupt.hpp"
#include "kestal/common/replacement_file.hpp"
#include "process_end.hpp"

namespace kestal::precompress {
namespace {

void print_error(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
}

// One copy of one file; any failure ends the process.
void run_job(const std::string& path, Variant variant) noexcept {
    std::string failure;
    try {
        auto done = compress_variant(path, variant);
        if (done) {
            return;
        }
        failure = std::move(done.error());
    } catch (const std::exception& error) {
        failure = error.what();
    }
    end_process_with_error("Error compressing asset at " + display_path(path) + ": " + failure);
}

}  // namespace

std::size_t worker_count(std::uint64_t requested, std::size_t processors) {
    if (requested == 0) {
        requested = processors == 0 ? fallback_workers : processors;
    }
    return static_cast<std::size_t>(std::min<std::uint64_t>(requested, max_workers));
}

std::vector<AssetFile> drop_repeated_files(std::vector<AssetFile> files) {
    std::set<CopiesIdentity> seen;
    std::erase_if(files, [&](const AssetFile& file) { return !seen.insert(file.identity).second; });
    return files;
}

std::uint64_t estimated_cost(std::uint64_t size, Variant variant) {
    // Relative speeds of the four encoders on web text, and the fixed cost of a job (opening,
    // creating, renaming), in the same unit.
    constexpr std::uint64_t job_overhead = 4096;
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max() / 128;
    size = std::min(size, largest);
    switch (variant) {
        case Variant::br:
            return job_overhead + size * 128;
        case Variant::gz:
        case Variant::deflate:
            return job_overhead + size * 2;
        case Variant::zst:
            return job_overhead + size / 2;
    }
    return job_overhead;
}

void compress_all_assets(ThreadPool& pool, std::vector<AssetFile> files) {
    // Every line goes out before any job is queued, and all jobs are queued at once, so
    // that the longest jobs start first wherever their files stand in the list.
    constexpr std::size_t flush_at = 65536;
    std::string lines;
    auto flush = [&lines] {
        if (auto printed = write_stdout(lines); !printed) {
            end_process_with_error("Error writing to standard output: " + printed.error());
        }
        lines.clear();
    };
    std::vector<std::pair<std::uint64_t, ThreadPool::Job>> jobs;
    jobs.reserve(files.size() * variants.size());
    for (AssetFile& file : files) {
        lines += "Compressing asset at " + display_path(file.path) + "...\n";
        if (lines.size() >= flush_at) {
            flush();
        }
        for (const Variant variant : variants) {
            jobs.emplace_back(estimated_cost(file.size, variant),
                              [path = file.path, variant] { run_job(path, variant); });
        }
    }
    flush();
    JobGroup group(pool);
    group.spawn_all(std::move(jobs));
    group.wait();
}

int precompress(std::span<const std::string> assets, std::optional<std::uint64_t> threads) {
    if (assets.empty()) {
        print_error("Cannot obtain the assets paths");
        return 1;
    }
    if (!threads) {
        print_error("Cannot obtain the number of threads");
        return 1;
    }
    std::vector<AssetFile> files;
    std::vector<std::string> leftovers;
    for (const std::string& asset : assets) {
        auto found = collect_asset_paths(asset);
        if (!found) {
            print_error("Error obtaining paths at " + display_path(asset) + ": " + found.error());
            return 1;
        }
        files.insert(files.end(), std::make_move_iterator(found->files.begin()),
                     std::make_move_iterator(found->files.end()));
        leftovers.insert(leftovers.end(), std::make_move_iterator(found->leftovers.begin()),
                         std::make_move_iterator(found->leftovers.end()));
    }
    files = drop_repeated_files(std::move(files));
    // What a killed run left goes, unless another run is still writing it.
    for (const std::string& leftover : leftovers) {
        remove_abandoned_replacement_file(leftover);
    }

    // Stopped from outside, the run still leaves no temporary copy behind.
    on_interrupt(discard_replacement_files_for_exit);
    const std::size_t processors = std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
    auto pool = ThreadPool::start(worker_count(*threads, processors), processors);
    if (!pool) {
        print_error("Error initializing thread pool: " + pool.error());
        return 1;
    }
    std::latch finished(1);
    (*pool)->submit_unlimited([&] {
        compress_all_assets(**pool, std::move(files));
        finished.count_down();
    });
    finished.wait();
    // The workers are joined before the latch ends: the one that counted it down may still
    // be inside `count_down`.
    pool->reset();
    return 0;
}

}  // namespace kestal::precompress
