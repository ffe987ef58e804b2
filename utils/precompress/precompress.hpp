#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "asset_walk.hpp"
#include "compress.hpp"
#include "thread_pool.hpp"

namespace kestal::precompress {

// The number of workers used when none is asked for and the system reports no processors.
inline constexpr std::size_t fallback_workers = 1;
// The most workers the pool starts.
inline constexpr std::size_t max_workers = 65535;

// `worker_count` is `requested` workers, or one per processor for 0, at most `max_workers`.
[[nodiscard]] std::size_t worker_count(std::uint64_t requested, std::size_t processors);

// `drop_repeated_files` keeps the first path of every set of copies, in list order, so that no
// two jobs write the same copies.
[[nodiscard]] std::vector<AssetFile> drop_repeated_files(std::vector<AssetFile> files);

// `estimated_cost` ranks a copy's job by the work it is expected to take, so that the
// longest jobs start first and do not finish last alone.
[[nodiscard]] std::uint64_t estimated_cost(std::uint64_t size, Variant variant);

// `compress_all_assets` prints the progress line of every file in list order, then queues the
// jobs of their four copies on `pool` and helps run them until all have finished. A failing
// job ends the process.
void compress_all_assets(ThreadPool& pool, std::vector<AssetFile> files);

// `precompress` walks every asset path, then compresses the files on a pool of `threads`
// workers (the default when absent), and returns the exit status after printing any error.
[[nodiscard]] int precompress(std::span<const std::string> assets,
                              std::optional<std::uint64_t> threads);

}  // namespace kestal::precompress
