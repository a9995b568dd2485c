#include "core/jobs/job_queue.h"

namespace sonalt {

JobQueue::~JobQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    quit_ = true;
    dropped.swap(jobs_);
  }
  wake_.notify_one();
  if (thread_.joinable()) thread_.join();
  // dropped goes here, outside the lock: a job's captures may be large.
}

void JobQueue::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

void JobQueue::Loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
    if (quit_) return;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    // The job's captures go before the lock is taken again.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace sonalt
