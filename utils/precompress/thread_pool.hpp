#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestal::precompress {

// `ThreadPool` is a fixed set of workers over one queue ordered by priority: the job with
// the highest priority runs first, jobs of equal priority in the order they were queued.
class ThreadPool {
  public:
    using Job = std::move_only_function<void()>;

    // `start` starts every worker now; the error is the system's text of a worker that
    // could not be started, after those already started have stopped.
    [[nodiscard]] static std::expected<std::unique_ptr<ThreadPool>, std::string> start(
        std::size_t workers);

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    // Stops the workers once they are idle.
    ~ThreadPool();

    void submit(std::uint64_t priority, Job job);

    [[nodiscard]] std::size_t size() const { return workers_.size(); }

  private:
    friend class JobGroup;

    struct Entry {
        std::uint64_t priority;
        std::uint64_t sequence;
        Job job;
    };

    ThreadPool() = default;
    void work(std::stop_token stop);
    // Takes the next job; the lock must be held and the queue not empty.
    Job take();

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::vector<Entry> queue_;  // a heap
    std::uint64_t next_sequence_ = 0;
    std::vector<std::jthread> workers_;
};

// `JobGroup` counts the jobs it queues, so that one can wait for them all.
class JobGroup {
  public:
    explicit JobGroup(ThreadPool& pool) : pool_(pool) {}
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    void spawn(std::uint64_t priority, ThreadPool::Job job);

    // `wait` returns once every spawned job has finished; until then the calling thread runs
    // queued jobs too.
    void wait();

  private:
    ThreadPool& pool_;
    std::size_t unfinished_ = 0;  // guarded by the pool's mutex
};

}  // namespace kestal::precompress
