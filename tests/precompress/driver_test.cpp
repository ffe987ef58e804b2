#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command_line.hpp"
#include "display_path.hpp"
#include "kestal/common/cli.hpp"
#include "precompress.hpp"
#include "support/temp_dir.hpp"
#include "thread_pool.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestal::precompress;

TEST(WorkerCount, DefaultsAndLimits) {
    struct Case {
        std::uint64_t requested;
        std::size_t processors;
        std::size_t expected;
    };
    const Case cases[] = {
        {0, 12, 12},       {0, 0, 1},         {4, 12, 4},         {64, 2, 64},
        {65535, 8, 65535}, {65536, 8, 65535}, {100000, 8, 65535}, {UINT64_MAX, 8, 65535},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(worker_count(c.requested, c.processors), c.expected) << c.requested;
    }
}

TEST(CommandLine, ThreadsAndAssets) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> assets;
        std::uint64_t threads;
    };
    const std::vector<Case> cases = {
        {{"site"}, {"site"}, 64},
        {{"-t", "4", "-t", "8", "site"}, {"site"}, 4},
        {{"--threads=+8", "site"}, {"site"}, 8},
        {{"-t", "0", "b", "a"}, {"b", "a"}, 0},
        {{"b", "-t", "2", "a"}, {"b", "a"}, 2},
        {{"-t", "3", "8"}, {"8"}, 3},
        // Decimal, whatever the leading zeros.
        {{"-t", "010", "site"}, {"site"}, 10},
        {{"-t", "08", "site"}, {"site"}, 8},
        {{"--threads=+012", "site"}, {"site"}, 12},
    };
    for (const Case& c : cases) {
        CommandLine values;
        auto app = make_command(values);
        std::vector<const char*> argv = {"kestal-precompress"};
        for (const std::string& arg : c.args) {
            argv.push_back(arg.c_str());
        }
        ASSERT_EQ(kestal::cli::parse(*app, static_cast<int>(argv.size()), argv.data()),
                  std::nullopt);
        EXPECT_EQ(values.assets, c.assets);
        EXPECT_EQ(values.thread_count(), c.threads);
    }
}

TEST(DisplayPath, ReplacesIllFormedParts) {
    struct Case {
        std::string path;
        std::string shown;
    };
    const Case cases[] = {
        {"site/style.css", "site/style.css"},
        {"caf\xC3\xA9.css", "caf\xC3\xA9.css"},
        {"a\xFF.css", "a\xEF\xBF\xBD.css"},
        {"cut\xE2\x82", "cut\xEF\xBF\xBD"},
        {"\xF0\x9F\x98.js", "\xEF\xBF\xBD.js"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3(", "\xEF\xBF\xBD("},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(display_path(c.path), c.shown) << testing::PrintToString(c.path);
    }
}

// The paths kept from the walks of `assets`, in order.
std::vector<std::string> kept_paths(const std::vector<std::string>& assets) {
    std::vector<AssetFile> files;
    for (const std::string& asset : assets) {
        auto found = collect_asset_paths(asset);
        EXPECT_TRUE(found) << asset;
        if (found) {
            files.insert(files.end(), found->files.begin(), found->files.end());
        }
    }
    std::vector<std::string> paths;
    for (const AssetFile& file : drop_repeated_files(std::move(files))) {
        paths.push_back(file.path);
    }
    return paths;
}

TEST(DropRepeatedFiles, KeepsOneJobPerSetOfCopies) {
    kestal::test::TempDir dir;
    const std::string a = dir.write("a/f.css", "f").string();
    const std::string b = (dir.path() / "b").string();
    fs::create_directory(b);
    fs::create_hard_link(a, b + "/g.css");
    fs::create_symlink("f.css", dir.path() / "a" / "link.css");
    fs::create_directory_symlink("a", dir.path() / "alias");
    const std::string top = dir.path().string();
    const std::string link = top + "/a/link.css";
    const std::string alias = top + "/alias/f.css";
    struct Case {
        std::vector<std::string> assets;
        std::vector<std::string> kept;  // in list order; empty: compare as sets
    };
    const Case cases[] = {
        // Two names of one file, by a hard link in another directory and by a symbolic
        // link beside it: each name gets its copies.
        {{a, b + "/g.css", link}, {a, b + "/g.css", link}},
        {{link, a}, {link, a}},
        // The same name twice, or reached through a link to its directory, writes the same
        // copies: the first path stays.
        {{a, a}, {a}},
        {{alias, a, top + "/a/./f.css"}, {alias}},
        {{top + "/a", link, a}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.assets));
        const auto kept = kept_paths(c.assets);
        if (!c.kept.empty()) {
            EXPECT_EQ(kept, c.kept);
        } else {
            std::vector<std::string> sorted_kept = kept;
            std::sort(sorted_kept.begin(), sorted_kept.end());
            EXPECT_EQ(sorted_kept, (std::vector<std::string>{a, link}));
        }
    }
}

TEST(ThreadPool, RunsTheHighestPriorityFirstAndTiesInOrder) {
    auto pool = ThreadPool::start(1, 1);
    ASSERT_TRUE(pool);
    std::latch started(1);
    std::latch blocked(1);
    std::latch finished(5);
    std::mutex mutex;
    std::vector<int> order;
    // The one worker is held until every job is queued; it must have taken the blocking job
    // first, or it could take one of the others before it.
    (*pool)->submit(0, [&] {
        started.count_down();
        blocked.wait();
    });
    started.wait();
    for (const auto& [priority, name] :
         std::vector<std::pair<std::uint64_t, int>>{{1, 1}, {5, 2}, {3, 3}, {5, 4}, {0, 5}}) {
        (*pool)->submit(priority, [&, name] {
            std::lock_guard lock(mutex);
            order.push_back(name);
            finished.count_down();
        });
    }
    blocked.count_down();
    finished.wait();
    pool->reset();  // joined while what the jobs use is still there
    EXPECT_EQ(order, (std::vector<int>{2, 4, 3, 1, 5}));
}

TEST(ThreadPool, GroupWaitsForEveryJobAndHelps) {
    auto pool = ThreadPool::start(4, 4);
    ASSERT_TRUE(pool);
    EXPECT_EQ((*pool)->size(), 4U);
    std::atomic<int> done = 0;
    std::latch finished(1);
    (*pool)->submit_unlimited([&] {
        JobGroup group(**pool);
        std::vector<std::pair<std::uint64_t, ThreadPool::Job>> batch;
        for (int i = 0; i < 1000; ++i) {
            group.spawn(static_cast<std::uint64_t>(i % 7), [&] { done.fetch_add(1); });
            batch.emplace_back(static_cast<std::uint64_t>(i % 5), [&] { done.fetch_add(1); });
        }
        group.spawn_all(std::move(batch));
        group.wait();
        EXPECT_EQ(done.load(), 2000);
        finished.count_down();
    });
    finished.wait();
    pool->reset();  // joined while what the jobs use is still there
    EXPECT_EQ(done.load(), 2000);
}

TEST(ThreadPool, BatchStartsWithTheHighestPriority) {
    auto pool = ThreadPool::start(4, 1);
    ASSERT_TRUE(pool);
    std::mutex mutex;
    std::vector<int> order;
    std::latch finished(1);
    (*pool)->submit_unlimited([&] {
        JobGroup group(**pool);
        std::vector<std::pair<std::uint64_t, ThreadPool::Job>> batch;
        for (int i = 0; i < 6; ++i) {
            batch.emplace_back(static_cast<std::uint64_t>(i == 4 ? 50 : i), [&, i] {
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        }
        group.spawn_all(std::move(batch));
        group.wait();
        finished.count_down();
    });
    finished.wait();
    pool->reset();  // joined while what the jobs use is still there
    // One job at a time, so the order is the priority order.
    EXPECT_EQ(order, (std::vector<int>{4, 5, 3, 2, 1, 0}));
}

TEST(ThreadPool, RunsNoMoreJobsAtOnceThanAllowed) {
    auto pool = ThreadPool::start(8, 3);
    ASSERT_TRUE(pool);
    EXPECT_EQ((*pool)->size(), 8U);
    std::atomic<int> running = 0;
    std::atomic<int> peak = 0;
    std::latch finished(1);
    // The job that queues and waits does not take one of the three places.
    (*pool)->submit_unlimited([&] {
        JobGroup group(**pool);
        for (int i = 0; i < 60; ++i) {
            group.spawn(1, [&] {
                const int now = running.fetch_add(1) + 1;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                running.fetch_sub(1);
            });
        }
        group.wait();
        finished.count_down();
    });
    finished.wait();
    pool->reset();  // joined while what the jobs use is still there
    EXPECT_EQ(peak.load(), 3);
}

}  // namespace
