/*
 * Carries sound from a producer to an output in one of two modes, fixed when the stream is built.
 * Without a pull callback, Write pushes into a queue sized from the latency and Take pops from it.
 * With one, Write and WaitWritable return 0 and Take asks the callback directly. The atomic
 * finished flag marks the end of input in both modes.
 */
#include "platform/audio/audio_output.h"

#include <algorithm>

namespace sonalt::audio {

std::uint32_t BytesPerSample(SampleFormat format) {
  switch (format) {
    case SampleFormat::u8:
    case SampleFormat::alaw:
    case SampleFormat::ulaw:
      return 1;
    case SampleFormat::s16le:
    case SampleFormat::s16be:
      return 2;
    case SampleFormat::s24le:
    case SampleFormat::s24be:
      return 3;
    case SampleFormat::s32le:
    case SampleFormat::f32le:
    case SampleFormat::s32be:
    case SampleFormat::f32be:
      return 4;
  }
  return 1;
}

std::string_view AudioErrorText(AudioError error) {
  switch (error) {
    case AudioError::noServer:
      return "サウンドサーバーに接続できないため、音を再生できません";
    case AudioError::formatRefused:
      return "この形式の音はサウンドサーバーで再生できません";
    case AudioError::streamFailed:
      return "音の再生が中断されました";
  }
  return {};
}

// At 44100 Hz and 100 ms this gives 4410 frames, or 17640 bytes with 4-byte frames. The minimum of
// one frame keeps a tiny latency from giving an empty queue.
std::size_t QueueBytesFor(const StreamFormat& format, std::chrono::milliseconds latency) {
  const std::uint64_t frames =
      std::max<std::uint64_t>(1, static_cast<std::uint64_t>(format.Rate) * latency.count() / 1000);
  return static_cast<std::size_t>(frames * format.FrameBytes());
}

AudioStream::AudioStream(const StreamFormat& f, const StreamOptions& options)
    : format(f), pull(options.Pull), queue(QueueBytesFor(f, options.Latency), f.FrameBytes()) {}

std::size_t AudioStream::Write(std::span<const std::uint8_t> bytes) {
  if (pull || finished.load(std::memory_order_acquire) || stopped.load(std::memory_order_acquire)) {
    return 0;
  }
  const std::size_t n = queue.Push(bytes);
  if (n > 0) Wake();
  return n;
}

std::size_t AudioStream::WaitWritable(std::size_t minBytes, std::chrono::milliseconds timeout) {
  if (pull || stopped.load(std::memory_order_acquire)) return 0;
  return queue.WaitFree(minBytes, timeout);
}

// Queued bytes stay available to Take; only further Write calls are turned away.
void AudioStream::Finish() {
  finished.store(true, std::memory_order_release);
  Wake();
}

std::size_t AudioStream::Take(std::span<std::uint8_t> out) {
  const std::size_t frame = format.FrameBytes();
  out = out.first(out.size() / frame * frame);
  if (!pull) return queue.Pop(out);
  if (finished.load(std::memory_order_acquire)) return 0;
  // The callback's count is capped to the buffer and cut to whole frames: 10 bytes with 4-byte
  // frames yield 8. Bytes delivered together with End still count, and the next call returns 0.
  const PullResult r = pull(out);
  const std::size_t n = std::min(r.Bytes, out.size()) / frame * frame;
  if (r.End) finished.store(true, std::memory_order_release);
  return n;
}

bool AudioStream::Exhausted() const {
  return finished.load(std::memory_order_acquire) && queue.Size() == 0;
}

// Either branch here stores the result in replacedFrom, so an earlier position never outlives a
// later call.
std::optional<std::uint64_t> AudioStream::Replace(std::chrono::milliseconds keep,
                                                  const std::function<void(std::optional<std::uint64_t>)>& place) {
  if (!pull || stopped.load(std::memory_order_acquire)) {
    replacedFrom.reset();
    place(std::nullopt);
  } else {
    replacedFrom = ReplaceHeld(keep, place);
  }
  return replacedFrom;
}

std::optional<std::uint64_t> AudioStream::ReplaceHeld(std::chrono::milliseconds,
                                                      const std::function<void(std::optional<std::uint64_t>)>& place) {
  place(std::nullopt);
  return std::nullopt;
}

// Running dry after the end of input is expected, so it is not counted.
void AudioStream::NoteUnderrun() {
  if (!finished.load(std::memory_order_acquire)) underruns.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace sonalt::audio
