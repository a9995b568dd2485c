#pragma once
// A worker thread whose end its host can see: the UI thread waits for it with
// Host::WaitForWorker and keeps serving its Invoke requests meanwhile. The
// object must outlive the thread; its destructor joins a thread still
// running (the owner should have waited through the host before that).

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace sonalt {

class Host;

class Worker {
 public:
  explicit Worker(Host& owner) : host(owner) {}
  ~Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Starts body on a new thread; false when a thread is still attached or
  // none could be started.
  bool Start(std::function<void()> body);
  // True from Start until the body has returned.
  bool IsRunning() const { return started && !finished.load(std::memory_order_acquire); }
  // True after the body has returned (the thread may still need joining).
  bool IsFinished() const { return finished.load(std::memory_order_acquire); }
  bool Joinable() const { return thread.joinable(); }
  void Join();

 private:
  Host& host;
  std::thread thread;
  bool started = false;
  std::atomic<bool> finished{false};
};

}  // namespace sonalt
