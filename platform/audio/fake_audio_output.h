#pragma once
// A sound output for tests: nothing is heard; every frame "played" is kept,
// and time moves only when the test calls Advance, so positions, underruns
// and the end of a stream are exact and repeatable.

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "platform/audio/audio_output.h"

namespace sonalt::audio {

class FakeAudioOutput;

class FakeAudioStream : public AudioStream {
 public:
  FakeAudioStream(FakeAudioOutput& owner, const StreamFormat& format, const StreamOptions& options);
  ~FakeAudioStream() override;

  // Plays frames frames of the clock, taken from what is held (Hold) and
  // then from the pull callback or the queue, on the caller's thread. A
  // stretch that finds too few frames counts one underrun until frames
  // come again. Returns the frames played.
  std::uint64_t Advance(std::uint64_t frames);
  // Takes up to frames frames ahead of playing them, as a server's buffer
  // does (what Replace writes over); the frames taken.
  std::uint64_t Hold(std::uint64_t frames);
  std::uint64_t Held() const { return held.size() / format.FrameBytes(); }
  // Everything played, in order.
  const std::vector<std::uint8_t>& Played() const { return played; }
  std::size_t Queued() const { return queue.Size(); }
  bool Stopped() const { return stopped.load(); }
  int Flushes() const { return flushes; }

  bool WaitDrained(std::chrono::milliseconds timeout) override;
  std::uint64_t Flush() override;
  void Stop() override;
  std::uint64_t FramesPlayed() const override { return framesPlayed; }
  std::optional<AudioFailure> Failure() const override { return failure; }
  std::optional<std::uint64_t> ReplaceHeld(std::chrono::milliseconds keep,
                                           const std::function<void(std::optional<std::uint64_t>)>& place) override;
  // The server breaking the stream off.
  void Fail(AudioFailure f) { failure = std::move(f); }

 private:
  FakeAudioOutput& owner;
  std::vector<std::uint8_t> played;
  std::vector<std::uint8_t> held;
  std::uint64_t framesPlayed = 0;
  bool starving = false;
  int flushes = 0;
  std::optional<AudioFailure> failure;
};

class FakeAudioOutput : public AudioOutput {
 public:
  ~FakeAudioOutput() override;
  OpenResult Open(const StreamFormat& format, const StreamOptions& options) override;

  // Every later Open fails with f (nothing: Open succeeds again).
  void FailOpens(std::optional<AudioFailure> f) { openFailure = std::move(f); }
  // The stream opened last while it exists, else null.
  FakeAudioStream* Current() const { return current; }
  // The formats of every Open, refused ones included.
  const std::vector<StreamFormat>& Opened() const { return opened; }

 private:
  friend class FakeAudioStream;
  std::optional<AudioFailure> openFailure;
  std::vector<StreamFormat> opened;
  FakeAudioStream* current = nullptr;
  std::set<FakeAudioStream*> alive;
};

}  // namespace sonalt::audio
