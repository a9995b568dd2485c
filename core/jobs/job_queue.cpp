#include "core/jobs/job_queue.h"

namespace sonalt {

JobQueue::~JobQueue() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex);
    quit = true;
    dropped.swap(jobs);
  }
  wake.notify_one();
  if (thread.joinable()) thread.join();
  // dropped goes here, outside the lock: a job's captures may be large.
}

void JobQueue::Post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex);
    if (!thread.joinable()) thread = std::thread([this] { Loop(); });
    jobs.push_back(std::move(job));
  }
  wake.notify_one();
}

void JobQueue::Loop() {
  std::unique_lock lock(mutex);
  for (;;) {
    wake.wait(lock, [this] { return quit || !jobs.empty(); });
    if (quit) return;
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    lock.unlock();
    job();
    // The job's captures go before the lock is taken again.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace sonalt
