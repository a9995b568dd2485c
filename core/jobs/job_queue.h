#pragma once
// One thread that runs its owner's jobs in turn, in the order given, kept
// from job to job rather than made for each: the text decoder reads ahead,
// writes its blocks and parses its later parts on such queues, and the
// preview computes its overview and its view on one each.

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

namespace sonalt {

class JobQueue {
 public:
  JobQueue() = default;
  JobQueue(const JobQueue&) = delete;
  JobQueue& operator=(const JobQueue&) = delete;
  // Drops the jobs not begun (their futures report a broken promise),
  // waits for the one running, and ends the thread. An owner declares its
  // queues after what their jobs use, so that they end first.
  ~JobQueue();

  // Queues job; the thread is made with the first one. Throws
  // std::system_error when it cannot be made (job is not run then).
  void Post(std::function<void()> job);

  // Post with the job's result (or its exception) in a future.
  template <class F>
  auto Run(F f) -> std::future<decltype(f())> {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(f));
    std::future<R> result = task->get_future();
    Post([task] { (*task)(); });
    return result;
  }

 private:
  void Loop();

  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool quit = false;
  std::thread thread;
};

}  // namespace sonalt
