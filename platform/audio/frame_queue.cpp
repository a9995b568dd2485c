/*
 * Carries bytes from a writer to a player through a ring described by head and used, both guarded
 * by one mutex. Pop and Clear make room and wake WaitFree, and Close ends its waits for good.
 */
#include "platform/audio/frame_queue.h"

#include <algorithm>
#include <cstring>

namespace sonalt::audio {

// With 4-byte frames a capacity of 10 gives 8 bytes and a capacity of 3 gives 4. The ring is
// initialised before frame, so it is sized from the parameter.
FrameQueue::FrameQueue(std::size_t capacity, std::size_t frameBytes)
    : ring(std::max(capacity / std::max<std::size_t>(frameBytes, 1), std::size_t{1}) *
           std::max<std::size_t>(frameBytes, 1)),
      frame(std::max<std::size_t>(frameBytes, 1)) {}

std::size_t FrameQueue::Push(std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex);
  const std::size_t n = std::min(data.size(), ring.size() - used) / frame * frame;
  std::size_t tail = (head + used) % ring.size();
  // A copy that reaches the ring's end goes on at its start: 8 bytes pushed at tail 4 of a 12-byte
  // ring need no split, at tail 8 they split 4 and 4.
  const std::size_t first = std::min(n, ring.size() - tail);
  std::memcpy(ring.data() + tail, data.data(), first);
  std::memcpy(ring.data(), data.data() + first, n - first);
  used += n;
  return n;
}

std::size_t FrameQueue::Pop(std::span<std::uint8_t> out) {
  std::size_t n;
  {
    std::lock_guard lock(mutex);
    n = std::min(out.size(), used) / frame * frame;
    const std::size_t first = std::min(n, ring.size() - head);
    std::memcpy(out.data(), ring.data() + head, first);
    std::memcpy(out.data() + first, ring.data(), n - first);
    head = (head + n) % ring.size();
    used -= n;
  }
  if (n > 0) freed.notify_all();
  return n;
}

void FrameQueue::Clear() {
  {
    std::lock_guard lock(mutex);
    head = 0;
    used = 0;
  }
  freed.notify_all();
}

void FrameQueue::Close() {
  {
    std::lock_guard lock(mutex);
    closed = true;
  }
  freed.notify_all();
}

std::size_t FrameQueue::Size() const {
  std::lock_guard lock(mutex);
  return used;
}

std::size_t FrameQueue::Free() const {
  std::lock_guard lock(mutex);
  return ring.size() - used;
}

std::size_t FrameQueue::WaitFree(std::size_t want, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex);
  // A want above the capacity could never be met and would always run into the timeout.
  want = std::min(want, ring.size());
  freed.wait_for(lock, timeout, [&] { return closed || ring.size() - used >= want; });
  return ring.size() - used;
}

}  // namespace sonalt::audio
