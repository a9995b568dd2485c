#pragma once
// Sound output: a stream of PCM frames played by the desktop's sound server
// (pulse_audio_output.h) or by a fake whose clock a test drives
// (fake_audio_output.h). A stream is fed either by a pull callback that the
// backend calls on its own thread whenever it wants frames, or by Write into
// a bounded queue that never blocks. What to play (the conversion's bytes,
// a seek, a settings change) is the caller's: a new format is a new stream;
// a seek is Flush and new frames; new frames in place of those the server
// holds, without a gap, are Replace.
//
// Nothing here knows a window toolkit; errors are values with a user text.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/audio/frame_queue.h"

namespace sonalt::audio {

// Sample encodings of a frame's samples; the big-endian ones for AIFF.
enum class SampleFormat { u8, s16le, s24le, s32le, f32le, alaw, ulaw, s16be, s24be, s32be, f32be };

// 1, 2, 3 or 4.
std::uint32_t BytesPerSample(SampleFormat format);

struct StreamFormat {
  std::uint32_t Rate = 44100;   // frames per second
  std::uint32_t Channels = 2;   // 1..16, interleaved
  SampleFormat Format = SampleFormat::s16le;
  // The speakers of the channels in order, as a WAV file's channel mask
  // names them (SPEAKER_* bits, lowest first); channels beyond its bits are
  // auxiliary. 0: the server's default map for the count.
  std::uint32_t ChannelMask = 0;

  std::uint32_t FrameBytes() const { return Channels * BytesPerSample(Format); }
  bool operator==(const StreamFormat&) const = default;
};

enum class AudioError {
  noServer,       // no sound server answered (none running, none reachable)
  formatRefused,  // the server or the fake does not take this format
  streamFailed,   // the server broke the stream off or refused it otherwise
};

// The text shown to the user; one table for every backend.
std::string_view AudioErrorText(AudioError error);

struct AudioFailure {
  AudioError Code = AudioError::streamFailed;
  std::string Detail;  // the backend's own words, for a log line
};

// What a pull callback gives: bytes written into the span (whole frames),
// and End once the producer has nothing more to play.
struct PullResult {
  std::size_t Bytes = 0;
  bool End = false;
};
using PullCallback = std::function<PullResult(std::span<std::uint8_t> out)>;

struct StreamOptions {
  // Set: the stream pulls; Write takes nothing. Called on the backend's
  // thread, never after Stop has returned.
  PullCallback Pull;
  // The push queue's size, and about as much is asked of the server as
  // its buffer; it bounds the delay from Write (or Flush) to sound.
  std::chrono::milliseconds Latency{50};
  // 0: the server splits Latency as it likes. Else the server's output
  // holds about this much of it and its queue the rest, so Replace is heard
  // this soon while a stall of the producer may last nearly Latency.
  std::chrono::milliseconds Reach{0};
  std::string Name = "Sonalt";  // shown by the server's mixer
};

class AudioStream {
 public:
  virtual ~AudioStream() = default;
  AudioStream(const AudioStream&) = delete;
  AudioStream& operator=(const AudioStream&) = delete;

  const StreamFormat& Format() const { return format; }

  // Push mode: takes the whole frames that fit the queue now and returns
  // the bytes taken (0 in pull mode, after Finish or Stop). Never blocks.
  std::size_t Write(std::span<const std::uint8_t> bytes);
  // Waits up to timeout until minBytes fit the queue; the bytes that fit.
  std::size_t WaitWritable(std::size_t minBytes, std::chrono::milliseconds timeout);

  // No more frames will come: what is queued plays out, then the stream is
  // drained. Underruns are no longer counted.
  void Finish();
  // True once everything given has been played (or the stream stopped).
  virtual bool WaitDrained(std::chrono::milliseconds timeout) = 0;

  // Drops the frames queued here and those the server still holds, for a
  // seek; the played position keeps counting from where it is. Returns the
  // stream frame (as FramesPlayed counts) the frames after it are heard
  // from: later than the one heard now by what the server's output had
  // taken already.
  virtual std::uint64_t Flush() = 0;
  // Pull mode: what the server holds beyond keep from the frame being
  // heard (and beyond what its output has taken) is written over with what
  // the pull gives next, without a gap. place runs first, with the stream
  // frame (as FramesPlayed counts) the replacement is heard from, or
  // nothing when nothing could be replaced (the pull's next frames then
  // follow what is held); it may change what the pull gives. Returns that
  // frame too.
  std::optional<std::uint64_t> Replace(std::chrono::milliseconds keep,
                                       const std::function<void(std::optional<std::uint64_t>)>& place);
  // The frame the last Replace was heard from, if it replaced anything.
  std::optional<std::uint64_t> ReplacedFrom() const { return replacedFrom; }
  // Stops at once and for good; idempotent.
  virtual void Stop() = 0;

  // Frames heard so far since the stream opened.
  virtual std::uint64_t FramesPlayed() const = 0;
  // Times the output ran dry before Finish.
  std::uint64_t Underruns() const { return underruns.load(std::memory_order_relaxed); }
  // Set once the server broke the stream off.
  virtual std::optional<AudioFailure> Failure() const = 0;

 protected:
  AudioStream(const StreamFormat& format, const StreamOptions& options);

  // The backend's side: fills out with up to out.size() bytes (whole
  // frames) from the pull callback or the queue; the bytes given.
  std::size_t Take(std::span<std::uint8_t> out);
  // True once Finish was called or the producer said End, and nothing is
  // left in the queue.
  bool Exhausted() const;
  bool Finished() const { return finished.load(std::memory_order_acquire); }
  void NoteUnderrun();
  void DropQueued() { queue.Clear(); }
  // Called from Write and Finish once new frames or the end are known, so
  // a backend can feed its server without waiting for its next request.
  virtual void Wake() {}
  // The backend's Replace; by default nothing is held that could be.
  virtual std::optional<std::uint64_t> ReplaceHeld(std::chrono::milliseconds keep,
                                                   const std::function<void(std::optional<std::uint64_t>)>& place);

  StreamFormat format;
  PullCallback pull;
  FrameQueue queue;
  std::atomic<bool> finished{false};
  std::atomic<bool> stopped{false};
  std::atomic<std::uint64_t> underruns{0};
  std::optional<std::uint64_t> replacedFrom;
};

struct OpenResult {
  std::unique_ptr<AudioStream> Stream;  // null when Failure is set
  std::optional<AudioFailure> Failure;
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Opens a stream that starts playing as soon as it has frames. Returns
  // within the backend's bounded connect time.
  virtual OpenResult Open(const StreamFormat& format, const StreamOptions& options) = 0;
};

// Bytes of the queue for format and latency: whole frames, at least one.
std::size_t QueueBytesFor(const StreamFormat& format, std::chrono::milliseconds latency);

}  // namespace sonalt::audio
