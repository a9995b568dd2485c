// The stream contract every backend shares, on the fake: whole frames only,
// a bounded queue, underruns counted once per dry stretch and never after
// the end, pull and push modes, Flush, and failures as values.
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

#include "platform/audio/fake_audio_output.h"
#include "platform/audio/frame_queue.h"

namespace sonalt::audio {
namespace {

// Exercises the ring buffer by itself and then streams opened from the fake output, whose time
// moves only when a test calls Advance. Advance(n) plays up to n frames and returns how many it
// played, so positions and underruns can be checked exactly. In push mode the test fills the queue
// with Write; in pull mode the stream calls back for its data. Test data comes from Ramp, whose
// bytes count up and wrap after 255, so that lost, repeated or swapped bytes show.
std::vector<std::uint8_t> Ramp(std::size_t n, std::uint8_t from = 1) {
  std::vector<std::uint8_t> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

TEST(FrameQueueTest, KeepsOrderAcrossTheRingsEndInWholeFrames) {
  // 3-byte frames, 12-byte ring: pushes and pops of uneven sizes wrap many
  // times; every byte must come out once, in order, in whole frames.
  FrameQueue q(13, 3);
  // The 13 bytes asked for are rounded down to four whole frames.
  ASSERT_EQ(q.Capacity(), 12u);
  const std::vector<std::uint8_t> all = Ramp(300);
  std::vector<std::uint8_t> out;
  std::size_t in = 0;
  const std::size_t pushes[] = {7, 5, 11, 2, 9};
  const std::size_t pops[] = {4, 8, 3, 10};
  // The limit on rounds ends the loop if Push stops taking data; the last check of the test then
  // fails instead of the test hanging.
  for (int round = 0; in < all.size() && round < 1000; ++round) {
    // Push may take less than it is offered. Of 7 bytes it takes at most 6, and the next round
    // offers the refused byte again because in grows only by what was taken.
    const std::size_t want = std::min(pushes[round % 5], all.size() - in);
    const std::size_t took = q.Push(std::span(all).subspan(in, want));
    EXPECT_EQ(took % 3, 0u);
    EXPECT_LE(q.Size(), q.Capacity());
    in += took;
    std::vector<std::uint8_t> buf(pops[round % 4]);
    const std::size_t got = q.Pop(buf);
    EXPECT_EQ(got % 3, 0u);
    out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(got));
  }
  std::vector<std::uint8_t> rest(q.Capacity());
  // Pop fills the full-size buffer first, and resize then cuts it to the bytes received.
  rest.resize(q.Pop(rest));
  out.insert(out.end(), rest.begin(), rest.end());
  EXPECT_EQ(out, std::vector<std::uint8_t>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(in)));
  EXPECT_EQ(in, all.size());
}

TEST(FakeAudioTest, PushModePlaysWhatWasWrittenAndCountsDryStretchesOnce) {
  FakeAudioOutput output;
  const StreamFormat format{8000, 2, SampleFormat::s16le};  // 4-byte frames
  StreamOptions options;
  options.Latency = std::chrono::milliseconds(10);  // 80 frames, 320 bytes
  OpenResult r = output.Open(format, options);
  ASSERT_TRUE(r.Stream) << r.Failure->Detail;
  // The reference gives access to the fake's own methods; r.Stream still owns the object.
  auto& s = static_cast<FakeAudioStream&>(*r.Stream);
  ASSERT_EQ(output.Current(), &s);

  const auto data = Ramp(1000);
  EXPECT_EQ(s.Write(std::span(data).first(7)), 4u) << "a partial frame is not taken";
  // 4 of the 320 bytes are already used, which leaves 316.
  EXPECT_EQ(s.Write(std::span(data).subspan(4)), 316u) << "the queue is bounded";
  EXPECT_EQ(s.Write(std::span(data).subspan(320)), 0u);

  EXPECT_EQ(s.Advance(30), 30u);
  EXPECT_EQ(s.Underruns(), 0u);
  // 30 of the 80 queued frames have played, so 50 remain and the other 50 asked for find the queue
  // empty.
  EXPECT_EQ(s.Advance(100), 50u) << "only what was queued plays";
  EXPECT_EQ(s.Underruns(), 1u);
  EXPECT_EQ(s.Advance(10), 0u);
  EXPECT_EQ(s.Underruns(), 1u) << "one dry stretch is one underrun";
  EXPECT_EQ(s.Write(std::span(data).subspan(320, 8)), 8u);
  EXPECT_EQ(s.Advance(10), 2u);
  EXPECT_EQ(s.Underruns(), 2u) << "a second dry stretch";
  // 30 + 50 + 2 frames, which at 4 bytes each are the 328 bytes compared next.
  EXPECT_EQ(s.FramesPlayed(), 82u);
  EXPECT_EQ(s.Played(), std::vector<std::uint8_t>(data.begin(), data.begin() + 328));

  // An empty queue alone does not count as drained: before Finish more data could still come.
  EXPECT_FALSE(s.WaitDrained(std::chrono::milliseconds(0)));
  s.Finish();
  EXPECT_EQ(s.Write(data), 0u) << "nothing is taken after Finish";
  EXPECT_TRUE(s.WaitDrained(std::chrono::milliseconds(0)));
  s.Advance(10);
  EXPECT_EQ(s.Underruns(), 2u) << "the end is no underrun";
  // Destroys the stream, so s must not be used from here on.
  r.Stream.reset();
  EXPECT_EQ(output.Current(), nullptr);
}

TEST(FakeAudioTest, PullModeAsksForWholeFramesUntilTheProducerEnds) {
  FakeAudioOutput output;
  const StreamFormat format{44100, 3, SampleFormat::s24le};  // 9-byte frames
  const auto source = Ramp(9 * 25);
  std::size_t given = 0;
  std::set<std::size_t> asked;
  StreamOptions options;
  options.Pull = [&](std::span<std::uint8_t> out) {
    // Records only the remainder of each request's size by the 9-byte frame; a set holding just 0
    // at the end means no request ever split a frame.
    asked.insert(out.size() % 9);
    const std::size_t n = std::min(out.size(), source.size() - given);
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(given), n, out.begin());
    given += n;
    // The end is reported together with the last bytes, not by a further empty call. The source
    // holds 25 frames, so the second Advance gets the remaining 15 and no underrun is counted.
    return PullResult{n, given == source.size()};
  };
  OpenResult r = output.Open(format, options);
  ASSERT_TRUE(r.Stream);
  auto& s = static_cast<FakeAudioStream&>(*r.Stream);
  EXPECT_EQ(s.Write(source), 0u) << "a pulled stream takes no pushed frames";
  EXPECT_EQ(s.Advance(10), 10u);
  EXPECT_EQ(s.Advance(100), 15u);
  EXPECT_EQ(s.Underruns(), 0u) << "the producer said End";
  EXPECT_TRUE(s.WaitDrained(std::chrono::milliseconds(0)));
  EXPECT_EQ(s.Played(), source);
  EXPECT_EQ(asked, std::set<std::size_t>{0}) << "the callback only sees whole frames";
}

TEST(FakeAudioTest, FlushDropsWhatIsQueuedAndThePositionKeepsCounting) {
  FakeAudioOutput output;
  OpenResult r = output.Open({8000, 1, SampleFormat::u8}, {});
  auto& s = static_cast<FakeAudioStream&>(*r.Stream);
  const auto data = Ramp(100);
  ASSERT_EQ(s.Write(data), 100u);
  s.Advance(40);
  // 60 of the 100 one-byte frames are dropped here. They never count as played, so five more
  // frames bring the position to 45.
  s.Flush();
  EXPECT_EQ(s.Queued(), 0u);
  ASSERT_EQ(s.Write(std::span(data).first(5)), 5u);
  s.Advance(5);
  EXPECT_EQ(s.FramesPlayed(), 45u);
  std::vector<std::uint8_t> expected(data.begin(), data.begin() + 40);
  expected.insert(expected.end(), data.begin(), data.begin() + 5);
  EXPECT_EQ(s.Played(), expected);
  s.Stop();
  EXPECT_EQ(s.Write(data), 0u);
  EXPECT_EQ(s.Advance(5), 0u);
}

TEST(FakeAudioTest, FailuresAreValuesWithTheirOwnUserText) {
  FakeAudioOutput output;
  output.FailOpens(AudioFailure{AudioError::noServer, "test"});
  const OpenResult r = output.Open({44100, 2, SampleFormat::s16le}, {});
  EXPECT_FALSE(r.Stream);
  ASSERT_TRUE(r.Failure);
  EXPECT_EQ(r.Failure->Code, AudioError::noServer);
  // Lifts the forced failure, so the next refusal comes from the format itself, which has zero
  // channels.
  output.FailOpens(std::nullopt);
  EXPECT_EQ(output.Open({44100, 0, SampleFormat::s16le}, {}).Failure->Code, AudioError::formatRefused);
  // Refused opens are recorded as well.
  EXPECT_EQ(output.Opened().size(), 2u);

  std::set<std::string_view> texts;
  for (AudioError e : {AudioError::noServer, AudioError::formatRefused, AudioError::streamFailed}) {
    EXPECT_FALSE(AudioErrorText(e).empty());
    texts.insert(AudioErrorText(e));
  }
  // Equal texts would fall together in the set, so three entries mean that each error has its own
  // wording.
  EXPECT_EQ(texts.size(), 3u);
}

}  // namespace
}  // namespace sonalt::audio
