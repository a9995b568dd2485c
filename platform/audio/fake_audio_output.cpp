/*
 * Plays streams into memory, on a clock that moves when Advance is called. Advance first uses up
 * the frames in held, put there by Hold, then draws more through Take; it appends both to played
 * and moves framesPlayed by their sum. ReplaceHeld cuts held short and refills it through Hold,
 * while Flush empties it. Streams enter themselves in their output's alive set and leave it when
 * destroyed, so the output has to outlive them.
 */
#include "platform/audio/fake_audio_output.h"

#include <algorithm>
#include <cassert>

namespace sonalt::audio {

FakeAudioStream::FakeAudioStream(FakeAudioOutput& o, const StreamFormat& f, const StreamOptions& options)
    : AudioStream(f, options), owner(o) {
  owner.alive.insert(this);
  owner.current = this;
}

FakeAudioStream::~FakeAudioStream() {
  owner.alive.erase(this);
  if (owner.current == this) owner.current = nullptr;
}

std::uint64_t FakeAudioStream::Advance(std::uint64_t frames) {
  if (stopped.load() || failure) return 0;
  const std::size_t frameBytes = format.FrameBytes();
  std::uint64_t done = 0;
  const std::uint64_t fromHeld = std::min<std::uint64_t>(frames, Held());
  played.insert(played.end(), held.begin(), held.begin() + static_cast<std::ptrdiff_t>(fromHeld * frameBytes));
  held.erase(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(fromHeld * frameBytes));
  done = fromHeld;
  if (fromHeld > 0) starving = false;
  std::vector<std::uint8_t> buffer(4096 * frameBytes);
  while (done < frames) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(frames - done, 4096)) * frameBytes;
    const std::size_t got = Take(std::span(buffer).first(want));
    played.insert(played.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
    done += got / frameBytes;
    if (got > 0) starving = false;
    if (got == want) continue;
    // One underrun is counted per dry stretch: with 3 frames held and 4 to take, Advance(10)
    // returns 7 and counts one; a second call that finds nothing counts none, as starving stays
    // set until frames come.
    if (!Exhausted() && !starving) {
      starving = true;
      NoteUnderrun();
    }
    break;
  }
  framesPlayed += done;
  return done;
}

std::uint64_t FakeAudioStream::Hold(std::uint64_t frames) {
  if (stopped.load() || failure) return 0;
  const std::size_t before = held.size();
  held.resize(before + static_cast<std::size_t>(frames) * format.FrameBytes());
  const std::size_t got = Take(std::span(held).subspan(before));
  held.resize(before + got);
  return got / format.FrameBytes();
}

std::optional<std::uint64_t> FakeAudioStream::ReplaceHeld(
    std::chrono::milliseconds keep, const std::function<void(std::optional<std::uint64_t>)>& place) {
  // At 44100 Hz a keep of 20 ms is 882 frames; with 2000 held, 1118 are dropped and as many asked
  // for again.
  const std::uint64_t kept = static_cast<std::uint64_t>(keep.count()) * format.Rate / 1000;
  if (Held() <= kept) {
    place(std::nullopt);
    return std::nullopt;
  }
  const std::uint64_t dropped = Held() - kept;
  held.resize(static_cast<std::size_t>(kept) * format.FrameBytes());
  // Comes before Hold, since place may change what the pull gives.
  place(framesPlayed + kept);
  Hold(dropped);
  return framesPlayed + kept;
}

// Answers at once whatever the timeout, as the clock does not move by itself.
bool FakeAudioStream::WaitDrained(std::chrono::milliseconds) { return stopped.load() || (held.empty() && Exhausted()); }

std::uint64_t FakeAudioStream::Flush() {
  DropQueued();
  held.clear();
  ++flushes;
  return framesPlayed;
}

void FakeAudioStream::Stop() {
  stopped.store(true);
  queue.Close();
}

FakeAudioOutput::~FakeAudioOutput() {
  assert(alive.empty() && "a fake stream outlives its output");
}

OpenResult FakeAudioOutput::Open(const StreamFormat& format, const StreamOptions& options) {
  opened.push_back(format);
  if (openFailure) return {nullptr, openFailure};
  if (format.Rate == 0 || format.Channels == 0 || format.Channels > 16) {
    return {nullptr, AudioFailure{AudioError::formatRefused, "fake: no such format"}};
  }
  return {std::make_unique<FakeAudioStream>(*this, format, options), std::nullopt};
}

}  // namespace sonalt::audio
