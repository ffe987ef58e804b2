#include "thread_pool.hpp"

#include <algorithm>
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

std::expected<std::unique_ptr<ThreadPool>, std::string> ThreadPool::start(std::size_t workers) {
    std::unique_ptr<ThreadPool> pool(new ThreadPool);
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
    for (std::jthread& worker : workers_) {
        worker.request_stop();
    }
    workers_.clear();
}

void ThreadPool::submit(std::uint64_t priority, Job job) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({priority, next_sequence_++, std::move(job)});
        std::ranges::push_heap(queue_, RunsLater{});
    }
    wake_.notify_one();
}

ThreadPool::Job ThreadPool::take() {
    std::ranges::pop_heap(queue_, RunsLater{});
    Job job = std::move(queue_.back().job);
    queue_.pop_back();
    return job;
}

void ThreadPool::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!wake_.wait(lock, stop, [this] { return !queue_.empty(); })) {
            return;
        }
        Job job = take();
        lock.unlock();
        job();
        job = nullptr;  // whatever the job holds is released outside the lock
        lock.lock();
    }
}

void JobGroup::spawn(std::uint64_t priority, ThreadPool::Job job) {
    {
        std::lock_guard lock(pool_.mutex_);
        ++unfinished_;
    }
    pool_.submit(priority, [this, job = std::move(job)]() mutable {
        job();
        job = nullptr;
        // Notified under the lock: once the waiter sees zero, the group may end at once.
        std::lock_guard lock(pool_.mutex_);
        if (--unfinished_ == 0) {
            pool_.wake_.notify_all();
        }
    });
}

void JobGroup::wait() {
    std::unique_lock lock(pool_.mutex_);
    while (unfinished_ > 0) {
        if (pool_.queue_.empty()) {
            pool_.wake_.wait(lock);
            continue;
        }
        ThreadPool::Job job = pool_.take();
        lock.unlock();
        job();
        job = nullptr;
        lock.lock();
    }
}

}  // namespace kestal::precompress
