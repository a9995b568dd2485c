#pragma once
// A bounded byte ring that takes and gives whole frames, between the thread
// that writes and the backend's thread that plays. Never blocks but in
// WaitFree; its size is fixed when made.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace sonalt::audio {

class FrameQueue {
 public:
  // capacity is rounded down to whole frames (at least one frame).
  FrameQueue(std::size_t capacity, std::size_t frameBytes);

  // Copies the whole frames of data that fit; the bytes taken.
  std::size_t Push(std::span<const std::uint8_t> data);
  // Moves up to out.size() bytes (whole frames) out; the bytes given.
  std::size_t Pop(std::span<std::uint8_t> out);
  void Clear();
  // Wakes every WaitFree.
  void Close();

  std::size_t Size() const;
  std::size_t Free() const;
  std::size_t Capacity() const { return ring.size(); }
  // Waits up to timeout until at least want bytes are free (or Close);
  // the free bytes.
  std::size_t WaitFree(std::size_t want, std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex;
  std::condition_variable freed;
  std::vector<std::uint8_t> ring;
  std::size_t frame;
  std::size_t head = 0;  // next byte to pop
  std::size_t used = 0;
  bool closed = false;
};

}  // namespace sonalt::audio
