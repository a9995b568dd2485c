#include "platform/ui/worker.h"

#include <system_error>

#include "platform/ui/host.h"

namespace sonalt {

Worker::~Worker() { Join(); }

bool Worker::Start(std::function<void()> body) {
  if (thread.joinable()) return false;
  finished.store(false, std::memory_order_release);
  started = true;
  try {
    thread = std::thread([this, fn = std::move(body)] {
      // Set and wake even when fn throws, so a waiting UI thread is freed.
      struct Finish {
        Worker& worker;
        ~Finish() {
          Host& h = worker.host;
          worker.finished.store(true, std::memory_order_release);
          h.Wake();
        }
      } finish{*this};
      fn();
    });
  } catch (const std::system_error&) {
    started = false;
    return false;
  }
  return true;
}

void Worker::Join() {
  if (thread.joinable()) thread.join();
}

}  // namespace sonalt
