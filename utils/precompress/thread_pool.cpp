/*
 * Runs prioritised jobs on a fixed set of worker threads and lets a `JobGroup` wait for its own
 * jobs. One mutex guards the job heap, the running count, the list of idle workers and the groups'
 * unfinished counts. A pushed job wakes an idle worker, which takes jobs until none may start and
 * then sleeps again. A thread waiting for a group runs queued jobs too.
 */
#include "thread_pool.hpp"

#include <algorithm>
#include <limits>
#include <system_error>
#include <utility>

#include "kestal/common/os_error.hpp"

namespace kestal::precompress {
namespace {

// Heap order: the top is the highest priority, then the earliest queued.
struct RunsLater {
    template <typename Entry>
    bool operator()(const Entry& a, const Entry& b) const {
        if (a.priority != b.priority) {
            return a.priority < b.priority;
        }
        return a.sequence > b.sequence;
    }
};

}  // namespace

std::expected<std::unique_ptr<ThreadPool>, std::string> ThreadPool::start(std::size_t workers,
                                                                          std::size_t max_running) {
    // The limit lies between 1 and the number of workers: 8 workers with `max_running` 4 run 4
    // counted jobs at once, and 2 workers with 8 run 2.
    std::unique_ptr<ThreadPool> pool(
        new ThreadPool(std::clamp<std::size_t>(max_running, 1, std::max<std::size_t>(workers, 1))));
    try {
        pool->workers_.reserve(workers);
        for (std::size_t i = 0; i < workers; ++i) {
            pool->workers_.emplace_back(
                [raw = pool.get()](std::stop_token stop) { raw->work(std::move(stop)); });
        }
    } catch (const std::system_error& error) {
        // The pool's destructor stops the workers already started.
        return std::unexpected(os_error_text(error.code().value()));
    }
    return pool;
}

ThreadPool::~ThreadPool() {
    // All workers are told to stop before `clear` joins the first, so they wind down together.
    // Each finishes the job it is in; jobs still queued are not run.
    for (std::jthread& worker : workers_) {
        worker.request_stop();
    }
    workers_.clear();
}

void ThreadPool::push(Entry entry) {
    std::lock_guard lock(mutex_);
    entry.sequence = next_sequence_++;
    queue_.push_back(std::move(entry));
    std::ranges::push_heap(queue_, RunsLater{});
    wake_one();
}

void ThreadPool::push_all(std::vector<Entry> entries) {
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries) {
        entry.sequence = next_sequence_++;
        queue_.push_back(std::move(entry));
    }
    std::ranges::make_heap(queue_, RunsLater{});
    // One wake-up per free slot: with 1 running and a limit of 4, up to three workers are woken.
    for (std::size_t i = running_; i < max_running_; ++i) {
        wake_one();
    }
}

void ThreadPool::submit(std::uint64_t priority, Job job) {
    push({priority, 0, true, std::move(job)});
}

void ThreadPool::submit_unlimited(Job job) {
    // Not counted, so a job that waits for a group takes no slot from that group's jobs. With a
    // limit of 1, a counted waiter would hold the only slot and wait for ever.
    push({std::numeric_limits<std::uint64_t>::max(), 0, false, std::move(job)});
}

bool ThreadPool::can_take() const {
    // Only the top entry is looked at. The mutex must be held here, and in `wake_one` and `take`.
    return !queue_.empty() && (!queue_.front().counted || running_ < max_running_);
}

void ThreadPool::wake_one() {
    if (can_take() && !idle_.empty()) {
        Sleeper* sleeper = idle_.back();
        // Removed before it wakes, so that the next call picks a different sleeper.
        idle_.pop_back();
        sleeper->woken = true;
        sleeper->signal.notify_one();
    }
}

ThreadPool::Job ThreadPool::take() {
    std::ranges::pop_heap(queue_, RunsLater{});
    Entry entry = std::move(queue_.back());
    queue_.pop_back();
    if (!entry.counted) {
        return std::move(entry.job);
    }
    // The slot is taken under the caller's lock, before the job starts, so two threads cannot
    // claim the same one.
    ++running_;
    return [this, job = std::move(entry.job)]() mutable {
        job();
        job = nullptr;
        // No one is woken: the thread that ran this job looks for the next one itself.
        std::lock_guard lock(mutex_);
        --running_;
    };
}

void ThreadPool::run(std::unique_lock<std::mutex>& lock, Job job) {
    lock.unlock();
    job();
    job = nullptr;  // whatever the job holds is released outside the lock
    lock.lock();
}

void ThreadPool::work(std::stop_token stop) {
    Sleeper self;
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (can_take()) {
            run(lock, take());
            continue;
        }
        self.woken = false;
        idle_.push_back(&self);
        if (!self.signal.wait(lock, stop, [&] { return self.woken; })) {
            // The wait ended by a stop request, so no waker removed `self`. It lives on this stack
            // and must leave the list before the function returns.
            std::erase(idle_, &self);
        }
    }
}

ThreadPool::Job JobGroup::counted(ThreadPool::Job job) {
    return [this, job = std::move(job)]() mutable {
        job();
        job = nullptr;
        // Notified under the lock: once the waiter sees zero, the group may end at once.
        std::lock_guard lock(pool_.mutex_);
        if (--unfinished_ == 0) {
            pool_.group_done_.notify_all();
        }
    };
}

void JobGroup::spawn(std::uint64_t priority, ThreadPool::Job job) {
    {
        std::lock_guard lock(pool_.mutex_);
        // Counted before it is queued; otherwise a quick job could finish first and take the count
        // below its true value.
        ++unfinished_;
    }
    pool_.submit(priority, counted(std::move(job)));
}

void JobGroup::spawn_all(std::vector<std::pair<std::uint64_t, ThreadPool::Job>> jobs) {
    {
        std::lock_guard lock(pool_.mutex_);
        unfinished_ += jobs.size();
    }
    std::vector<ThreadPool::Entry> entries;
    entries.reserve(jobs.size());
    for (auto& [priority, job] : jobs) {
        entries.push_back({priority, 0, true, counted(std::move(job))});
    }
    pool_.push_all(std::move(entries));
}

void JobGroup::wait() {
    std::unique_lock lock(pool_.mutex_);
    while (unfinished_ > 0) {
        if (pool_.can_take()) {
            pool_.run(lock, pool_.take());
        } else {
            // Woken when some group of this pool finishes, perhaps another one, so the loop checks
            // its own count again.
            pool_.group_done_.wait(lock);
        }
    }
}

}  // namespace kestal::precompress
