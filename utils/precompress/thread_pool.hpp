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
#include <utility>
#include <vector>

namespace kestal::precompress {

// `ThreadPool` is a fixed set of workers over one queue ordered by priority: the job with
// the highest priority runs first, jobs of equal priority in the order they were queued.
// At most `max_running` queued jobs run at once, however many workers there are: more
// CPU-bound jobs than processors would only share them, and the longest jobs, started
// first, would then finish last. The worker that went idle last is woken first, so that
// the same few workers (and their memory) keep serving.
class ThreadPool {
  public:
    using Job = std::move_only_function<void()>;

    // `start` starts every worker now; the error is the system's text of a worker that
    // could not be started, after those already started have stopped. `max_running` is
    // raised to 1 and lowered to `workers` where needed.
    [[nodiscard]] static std::expected<std::unique_ptr<ThreadPool>, std::string> start(
        std::size_t workers, std::size_t max_running);

    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    // Stops the workers once they are idle.
    ~ThreadPool();

    void submit(std::uint64_t priority, Job job);

    // `submit_unlimited` queues a job ahead of all others that does not count against
    // `max_running`: one that mostly waits for jobs it queues itself.
    void submit_unlimited(Job job);

    [[nodiscard]] std::size_t size() const { return workers_.size(); }

  private:
    friend class JobGroup;

    struct Entry {
        std::uint64_t priority;
        std::uint64_t sequence;
        bool counted;
        Job job;
    };

    // An idle worker, woken by its own signal.
    struct Sleeper {
        std::condition_variable_any signal;
        bool woken = false;
    };

    explicit ThreadPool(std::size_t max_running) : max_running_(max_running) {}
    void work(std::stop_token stop);
    void push(Entry entry);
    // Wakes the most recently idle worker if a job may start; the lock must be held.
    void wake_one();
    void push_all(std::vector<Entry> entries);
    // Whether a job may start now; the lock must be held.
    [[nodiscard]] bool can_take() const;
    // Takes the next job, which `can_take` allowed; the lock must be held.
    Job take();
    // Runs a job taken from the queue, the lock released meanwhile.
    void run(std::unique_lock<std::mutex>& lock, Job job);

    std::mutex mutex_;
    std::vector<Sleeper*> idle_;              // the most recently idle last
    std::condition_variable_any group_done_;  // a group's last job has finished
    std::vector<Entry> queue_;                // a heap
    std::uint64_t next_sequence_ = 0;
    const std::size_t max_running_;
    std::size_t running_ = 0;  // counted jobs in progress
    std::vector<std::jthread> workers_;
};

// `JobGroup` counts the jobs it queues, so that one can wait for them all.
class JobGroup {
  public:
    explicit JobGroup(ThreadPool& pool) : pool_(pool) {}
    JobGroup(const JobGroup&) = delete;
    JobGroup& operator=(const JobGroup&) = delete;

    void spawn(std::uint64_t priority, ThreadPool::Job job);

    // `spawn_all` queues many jobs at once, so that the first to start are the ones of
    // highest priority among all of them.
    void spawn_all(std::vector<std::pair<std::uint64_t, ThreadPool::Job>> jobs);

    // `wait` returns once every spawned job has finished; until then the calling thread runs
    // queued jobs too.
    void wait();

  private:
    // Wraps `job` to count it as finished when it ends.
    ThreadPool::Job counted(ThreadPool::Job job);

    ThreadPool& pool_;
    std::size_t unfinished_ = 0;  // guarded by the pool's mutex
};

}  // namespace kestal::precompress
