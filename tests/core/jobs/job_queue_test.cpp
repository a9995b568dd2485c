// The job queue: its jobs run in the order given on one thread of its own,
// a result or an exception comes back through the future, and at the end
// the jobs not begun are dropped while the running one finishes.
#include "core/jobs/job_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace sonalt {
namespace {

TEST(JobQueueTest, RunsItsJobsInTurnOnOneThreadOfItsOwn) {
  JobQueue queue;
  std::vector<int> order;  // touched by the queue's thread alone until the last future
  std::vector<std::thread::id> threads;
  std::vector<std::future<int>> results;
  for (int n = 0; n < 50; ++n) {
    results.push_back(queue.Run([&order, &threads, n] {
      order.push_back(n);
      threads.push_back(std::this_thread::get_id());
      return n * n;
    }));
  }
  for (int n = 0; n < 50; ++n) EXPECT_EQ(results[static_cast<std::size_t>(n)].get(), n * n);
  ASSERT_EQ(order.size(), 50u);
  for (int n = 0; n < 50; ++n) EXPECT_EQ(order[static_cast<std::size_t>(n)], n);
  for (const std::thread::id id : threads) {
    EXPECT_EQ(id, threads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }

  std::future<void> failing = queue.Run([]() -> void { throw std::runtime_error("read failed"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
  EXPECT_EQ(queue.Run([] { return 7; }).get(), 7) << "a job's exception ends no more than the job";
}

TEST(JobQueueTest, AtTheEndTheRunningJobFinishesAndTheOthersAreDropped) {
  std::promise<void> started;
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  std::atomic<int> laterRan{0};
  std::future<void> later;
  std::thread releaser;
  {
    JobQueue queue;
    queue.Post([&] {
      started.set_value();
      while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      finished.store(true);
    });
    later = queue.Run([&] { ++laterRan; });
    queue.Post([&] { ++laterRan; });
    started.get_future().wait();
    releaser = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      release.store(true);
    });
  }  // waits for the first job
  releaser.join();
  EXPECT_TRUE(finished.load());
  EXPECT_EQ(laterRan.load(), 0);
  try {
    later.get();
    ADD_FAILURE() << "a dropped job's future must not report a result";
  } catch (const std::future_error& e) {
    EXPECT_EQ(e.code(), std::future_errc::broken_promise);
  }
}

}  // namespace
}  // namespace sonalt
