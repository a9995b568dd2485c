// The preview's model without a window: what its stream plays is what
// sonalt-cli convert writes (a table over the five states, offsets and
// skips), a settings change while playing goes on from the same place
// (writing over what the output holds where it can),
// seeks, zoom and loops move the sound and the views, results computed for
// old settings are dropped, the sweep sets and auditions its cells, and
// without a sound output everything but playing still works.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "app/preview_model.h"
#include "platform/audio/fake_audio_output.h"
#include "tests/core/preview/converted.h"

namespace sonalt {
namespace {

using namespace std::chrono_literals;
using preview::test::Bytes;
using preview::test::kPanelStates;
using preview::test::PanelCase;

PreviewTarget TargetFor(const std::string& path, const PanelCase& s, std::uint32_t bits, std::uint32_t skip) {
  return {path, preview::test::ConversionFor(s, bits, skip)};
}

// The UI thread's queue, drained by the test.
class Queue {
 public:
  PreviewModel::Poster Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      items.push_back(std::move(fn));
    };
  }
  // Runs what was posted until the model has nothing left to do.
  void Drain(const PreviewModel& model) {
    DrainUntil(model, [&] { return !model.Busy(); });
    ASSERT_FALSE(model.Busy()) << "the worker never finished";
  }
  // Runs what was posted until done() (at most 20 s).
  void DrainUntil(const PreviewModel& model, const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!done() && model.Busy() && std::chrono::steady_clock::now() < until) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex);
        if (!items.empty()) {
          fn = std::move(items.front());
          items.pop_front();
        }
      }
      if (fn) {
        fn();
      } else {
        std::this_thread::sleep_for(1ms);
      }
    }
  }

 private:
  std::mutex mutex;
  std::deque<std::function<void()>> items;
};

class PreviewModelTest : public testing::Test {
 protected:
  void SetUp() override {
    input = preview::test::TestBytes(6001, 21);
    converted.SetInput(input);
  }
  // What convert writes for the state, as a player gets it.
  const Bytes& Expected(const PanelCase& s, std::uint32_t bits, std::uint32_t skip) {
    return s.Pcm ? converted.Data(s, bits, skip) : converted.Decoded(s, bits, skip);
  }
  std::string Path() const { return converted.InputPath(); }

  preview::test::Converted converted;
  Bytes input;
  audio::FakeAudioOutput output;
  Queue queue;
};

TEST_F(PreviewModelTest, WhatItPlaysIsWhatConvertWritesForEveryStateOffsetAndSkip) {
  PreviewModel model(&output, queue.Poster());
  for (const PanelCase& state : kPanelStates) {
    for (std::uint32_t bits : {0u, 1u, 9u, 16u}) {
      for (std::uint32_t skip : {0u, 1u, 2u}) {
        SCOPED_TRACE(testing::Message() << state.Name << ", offset " << bits << ", skip " << skip);
        model.SetTarget(TargetFor(Path(), state, bits, skip));
        ASSERT_TRUE(model.Problem().empty()) << model.Problem();
        model.Seek(0);
        model.Play();
        ASSERT_TRUE(model.Playing());
        audio::FakeAudioStream* stream = output.Current();
        ASSERT_NE(stream, nullptr);
        stream->Advance(model.Frames() + 100);
        const Bytes expected = Expected(state, bits, skip);
        EXPECT_EQ(stream->Played().size(), expected.size());
        EXPECT_TRUE(stream->Played() == expected) << "the played bytes differ";
        model.Tick();
        EXPECT_FALSE(model.Playing()) << "the end of the data ends playing";
        queue.Drain(model);
      }
    }
  }
}

TEST_F(PreviewModelTest, ASettingsChangeWhilePlayingGoesOnFromTheSamePlace) {
  PreviewModel model(&output, queue.Poster());
  const PanelCase& stereo16 = kPanelStates[2];
  model.SetTarget(TargetFor(Path(), stereo16, 0, 0));
  model.Play();
  audio::FakeAudioStream* stream = output.Current();
  ASSERT_NE(stream, nullptr);
  stream->Advance(500);
  model.Tick();
  EXPECT_EQ(model.Cursor(), 500u);

  // The same format: the stream stays and is not flushed (no gap); the new
  // bytes follow from frame 500, where the old ones stopped.
  model.SetTarget(TargetFor(Path(), stereo16, 5, 0));
  EXPECT_EQ(output.Current(), stream) << "a new stream for the same format";
  EXPECT_EQ(stream->Flushes(), 0);
  stream->Advance(100);
  const Bytes& offset5 = converted.Data(stereo16, 5, 0);
  EXPECT_TRUE(std::equal(stream->Played().begin() + 500 * 4, stream->Played().end(), offset5.begin() + 500 * 4));
  model.Tick();
  EXPECT_EQ(model.Cursor(), 600u);

  // Another format: a new stream, at the same share of the data.
  const PanelCase& mono8 = kPanelStates[3];
  model.SetTarget(TargetFor(Path(), mono8, 5, 0));
  ASSERT_NE(output.Current(), nullptr);
  EXPECT_EQ(output.Opened().size(), 2u);
  EXPECT_EQ(output.Opened().back(), (audio::StreamFormat{8000, 1, audio::SampleFormat::u8}));
  EXPECT_EQ(model.Cursor(), 600u * 4);  // 4 bytes a frame before, 1 now
  output.Current()->Advance(50);
  const Bytes& mono = converted.Data(mono8, 5, 0);
  EXPECT_TRUE(std::equal(output.Current()->Played().begin(), output.Current()->Played().end(), mono.begin() + 2400));
  queue.Drain(model);
}

TEST_F(PreviewModelTest, ASettingsChangeWritesOverWhatTheOutputHoldsFromTheSamePlace) {
  PreviewModel model(&output, queue.Poster());
  const PanelCase& stereo16 = kPanelStates[2];
  model.SetTarget(TargetFor(Path(), stereo16, 0, 0));
  model.Play();
  audio::FakeAudioStream* stream = output.Current();
  ASSERT_NE(stream, nullptr);
  stream->Advance(300);
  ASSERT_EQ(stream->Hold(600), 600u);  // frames 300..899, as a server holds them

  // All but the first few milliseconds held (160 frames at 8000 Hz) are
  // written over with the new bytes of the same frames; nothing is
  // flushed, and as much is held as before.
  model.SetTarget(TargetFor(Path(), stereo16, 5, 0));
  EXPECT_EQ(output.Current(), stream) << "a new stream for the same format";
  EXPECT_EQ(stream->Flushes(), 0);
  const std::optional<std::uint64_t> from = stream->ReplacedFrom();
  ASSERT_TRUE(from) << "nothing written over";
  EXPECT_GT(*from, 300u);
  EXPECT_LT(*from, 900u);
  EXPECT_EQ(stream->Held(), 600u);
  stream->Advance(700);
  const Bytes& offset0 = converted.Data(stereo16, 0, 0);
  const Bytes& offset5 = converted.Data(stereo16, 5, 0);
  const Bytes& played = stream->Played();
  ASSERT_EQ(played.size(), 1000u * 4);
  const auto cut = static_cast<std::ptrdiff_t>(*from * 4);
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + cut, offset0.begin())) << "the old bytes before the cut";
  EXPECT_TRUE(std::equal(played.begin() + cut, played.end(), offset5.begin() + cut)) << "the new bytes after it";
  model.Tick();
  EXPECT_EQ(model.Cursor(), 1000u);
  queue.Drain(model);
}

// The hex view's input row stands under the data byte each input byte
// became: with a delay of whole bytes the two cells of a column hold the
// same byte, and the delay's leading zero bytes have no input byte.
TEST_F(PreviewModelTest, EachInputByteStandsUnderTheDataByteItBecame) {
  PreviewModel model(&output, queue.Poster());
  struct Row {
    std::uint32_t Bits;
    std::uint32_t Skip;
    std::uint64_t Frame;  // mono 8 bit: a frame is a data byte
  };
  for (const Row& row : {Row{0, 0, 100}, Row{8, 0, 100}, Row{16, 3, 37}, Row{8, 0, 0}, Row{16, 0, 1}, Row{8, 5, 16}}) {
    SCOPED_TRACE(testing::Message() << "offset " << row.Bits << ", skip " << row.Skip << ", frame " << row.Frame);
    model.SetTarget(TargetFor(Path(), kPanelStates[3], row.Bits, row.Skip));
    model.Seek(row.Frame);
    const HexRow hex = model.Bytes();
    const std::uint32_t delayBytes = row.Bits / 8;
    EXPECT_EQ(hex.InputLead, hex.DataPosition < delayBytes ? delayBytes - hex.DataPosition : 0u);
    ASSERT_EQ(hex.Input.size() + hex.InputLead, hex.Data.size());
    for (std::size_t c = hex.InputLead; c < hex.Data.size(); ++c) {
      EXPECT_EQ(hex.Input[c - hex.InputLead], hex.Data[c]) << "column " << c;
      EXPECT_EQ(input[hex.InputPosition + c - hex.InputLead], hex.Data[c]) << "column " << c;
    }
    for (std::size_t c = 0; c < hex.InputLead; ++c) EXPECT_EQ(hex.Data[c], 0) << "the delay's zero bits";
  }
}

TEST_F(PreviewModelTest, SeekZoomAndLoopMoveTheSoundAndTheView) {
  PreviewModel model(&output, queue.Poster());
  const PanelCase& mono16 = kPanelStates[4];
  model.SetTarget(TargetFor(Path(), mono16, 0, 0));
  model.SetColumns(100, 50);
  const std::uint64_t frames = model.Frames();
  ASSERT_EQ(frames, 3001u);
  EXPECT_EQ(model.ViewFrames(), 160u) << "20 ms at 8000 Hz at first";
  model.Zoom(static_cast<double>(frames) / 160.0, 0);
  EXPECT_EQ(model.ViewFrames(), frames) << "zoomed out to the whole";

  model.Zoom(0.25, 2000);
  EXPECT_NEAR(static_cast<double>(model.ViewFrames()), frames / 4.0, 1.0);
  EXPECT_LE(model.ViewStart(), 2000u);
  EXPECT_GT(model.ViewStart() + model.ViewFrames(), 2000u);

  model.Seek(100);
  EXPECT_EQ(model.Cursor(), 100u);
  EXPECT_LE(model.ViewStart(), 100u) << "the view follows the cursor";
  queue.Drain(model);
  ASSERT_TRUE(model.ZoomResult());
  EXPECT_EQ(model.ZoomResult()->FirstFrame, model.ViewStart());
  EXPECT_EQ(model.ZoomResult()->Columns.Columns, 50u);
  ASSERT_TRUE(model.SpectrumResult());
  EXPECT_EQ(model.SpectrumResult()->Columns, 50u);

  const Bytes& data = converted.Data(mono16, 0, 0);
  const HexRow hex = model.Bytes();
  EXPECT_EQ(hex.DataPosition + hex.CursorByte, 200u);
  EXPECT_EQ(hex.InputPosition, hex.DataPosition);
  EXPECT_TRUE(std::equal(hex.Data.begin(), hex.Data.end(), data.begin() + static_cast<std::ptrdiff_t>(hex.DataPosition)));
  EXPECT_TRUE(std::equal(hex.Input.begin(), hex.Input.end(), input.begin() + static_cast<std::ptrdiff_t>(hex.InputPosition)));

  // Loop the view: after its end the sound goes back to its start.
  model.SetLoop(true);
  model.Play();
  audio::FakeAudioStream* stream = output.Current();
  ASSERT_NE(stream, nullptr);
  const std::uint64_t start = model.ViewStart(), span = model.ViewFrames();
  const std::uint64_t toEnd = start + span - 100;
  stream->Advance(toEnd + 10);
  const Bytes& played = stream->Played();
  EXPECT_TRUE(std::equal(played.begin(), played.begin() + static_cast<std::ptrdiff_t>(toEnd * 2), data.begin() + 200));
  EXPECT_TRUE(std::equal(played.begin() + static_cast<std::ptrdiff_t>(toEnd * 2), played.end(),
                         data.begin() + static_cast<std::ptrdiff_t>(start * 2)))
      << "no wrap to the view's start";
  model.Tick();
  EXPECT_EQ(model.Cursor(), start + 10);
  EXPECT_TRUE(model.Playing());

  // A seek while playing: flushed, and the sound goes on from there.
  model.Seek(start + 5);
  const std::size_t before = stream->Played().size();
  stream->Advance(4);
  EXPECT_TRUE(std::equal(stream->Played().begin() + static_cast<std::ptrdiff_t>(before), stream->Played().end(),
                         data.begin() + static_cast<std::ptrdiff_t>((start + 5) * 2)));
  model.Stop();
  EXPECT_FALSE(model.Playing());
  queue.Drain(model);
}

// Turning the loop on or off writes over what the output holds, so the
// change is heard a few milliseconds on, not after all that is held.
TEST_F(PreviewModelTest, TheLoopTakesHoldOverWhatTheOutputHolds) {
  const PanelCase& mono16 = kPanelStates[4];
  const Bytes& data = converted.Data(mono16, 0, 0);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on ? "loop on" : "loop off");
    PreviewModel model(&output, queue.Poster());
    model.SetTarget(TargetFor(Path(), mono16, 0, 0));
    model.SetColumns(100, 50);
    model.Zoom(static_cast<double>(model.Frames()) / static_cast<double>(model.ViewFrames()), 0);  // the whole file
    model.Zoom(0.25, 1500);
    const std::uint64_t start = model.ViewStart(), end = start + model.ViewFrames();
    model.Seek(end - 300);
    model.SetLoop(!on);
    model.Play();
    audio::FakeAudioStream* stream = output.Current();
    ASSERT_NE(stream, nullptr);
    stream->Advance(100);
    ASSERT_EQ(stream->Hold(600), 600u);  // up to 200 frames past the view's end

    model.SetLoop(on);
    const std::optional<std::uint64_t> from = stream->ReplacedFrom();
    ASSERT_TRUE(from) << "nothing written over";
    EXPECT_LT(*from, 300u) << "the held frames past the view's end were not written over";
    stream->Advance(700);
    const Bytes& played = stream->Played();
    ASSERT_EQ(played.size(), 800u * 2);
    // Frame n of the stream: from end - 300 on, wrapping at the view's end
    // while the loop is on (before the cut when turning it off, after it
    // when turning it on).
    for (std::uint64_t n = 0; n < 800; ++n) {
      const bool looping = on ? n >= *from : n < *from;
      std::uint64_t frame = end - 300 + n;
      if (looping && frame >= end) frame = start + (frame - end) % (end - start);
      ASSERT_EQ(played[n * 2], data[frame * 2]) << "frame " << n << " of the stream";
      ASSERT_EQ(played[n * 2 + 1], data[frame * 2 + 1]) << "frame " << n << " of the stream";
    }
    model.Tick();
    EXPECT_EQ(model.Cursor(), on ? start + (800 - 300) % (end - start) : end - 300 + 800);
    model.Stop();
    queue.Drain(model);
  }
}

TEST_F(PreviewModelTest, ResultsForOldSettingsAreDroppedAndTheNewOnesShown) {
  PreviewModel model(&output, queue.Poster());
  model.SetColumns(64, 32);
  model.SetTarget(TargetFor(Path(), kPanelStates[2], 0, 0));
  model.SetTarget(TargetFor(Path(), kPanelStates[2], 7, 3));  // before anything was shown
  queue.Drain(model);
  EXPECT_GT(model.Dropped(), 0);
  ASSERT_TRUE(model.OverviewResult());
  const preview::FileByteSource file(Path());
  const preview::DataView view(file, preview::test::FrameConversion(3, 7, 4));
  EXPECT_EQ(*model.OverviewResult(), preview::ComputeOverview(view, {2, 16}, 64));
}

// The ADPCM overview decodes the whole file; the zoomed views and the sweep
// do not wait for it, and a settings change makes it give way.
TEST_F(PreviewModelTest, TheViewsDoNotWaitForTheAdpcmOverview) {
  const std::string big = (std::filesystem::path(Path()).parent_path() / "big.bin").string();
  {
    std::ofstream out(big, std::ios::binary);
    const Bytes block = preview::test::TestBytes(1 << 20, 3);
    for (int i = 0; i < 24; ++i) out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  PreviewModel model(&output, queue.Poster());
  model.SetColumns(64, 32);
  model.SetTarget(TargetFor(big, kPanelStates[0], 0, 0));
  model.Seek(model.Frames() / 2);
  queue.DrainUntil(model, [&] { return model.ZoomResult().has_value() && !model.Sweep().empty(); });
  EXPECT_TRUE(!model.OverviewResult() || model.OverviewProvisional()) << "the views came after the whole file's decoding";
  model.SetTarget(TargetFor(big, kPanelStates[2], 0, 0));
  queue.Drain(model);
  ASSERT_TRUE(model.OverviewResult());
  const preview::FileByteSource file(big);
  EXPECT_EQ(*model.OverviewResult(), preview::ComputeOverview(preview::DataView(file, preview::test::FrameConversion(0, 0, 4)), {2, 16}, 64));
  std::filesystem::remove(big);
}

// A large ADPCM file shows a first look at once (drawn apart), then the
// overview of every decoded frame; a small one only the exact overview.
TEST_F(PreviewModelTest, ALargeAdpcmFileShowsAFirstLookThenTheExactOverview) {
  const std::string big = (std::filesystem::path(Path()).parent_path() / "big.bin").string();
  {
    std::ofstream out(big, std::ios::binary);
    const Bytes block = preview::test::TestBytes(1 << 20, 4);
    for (int i = 0; i < 17; ++i) out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  for (const std::string& path : {big, Path()}) {
    SCOPED_TRACE(path);
    PreviewModel model(&output, queue.Poster());
    model.SetColumns(64, 32);
    const PreviewTarget target = TargetFor(path, kPanelStates[0], 3, 1);
    model.SetTarget(target);
    queue.DrainUntil(model, [&] { return model.OverviewResult().has_value(); });
    ASSERT_TRUE(model.OverviewResult());
    EXPECT_EQ(model.OverviewProvisional(), path == big);
    queue.Drain(model);
    ASSERT_TRUE(model.OverviewResult());
    EXPECT_FALSE(model.OverviewProvisional());
    const preview::FileByteSource file(path);
    const auto exact = preview::ComputeDecodedOverview(
        [&] {
          preview::PlayOpenError error{};
          std::string detail;
          return preview::PlaySource::Open(file, target.Describes, error, detail);
        },
        64, 1);
    ASSERT_TRUE(exact);
    EXPECT_TRUE(*model.OverviewResult() == *exact);
  }
  std::filesystem::remove(big);
}

// For PCM and for ADPCM (one alignment: a byte is a frame), each cell is
// what a player gets from convert's file with the cell's settings, from the
// frame at the cursor's input byte.
TEST_F(PreviewModelTest, TheSweepSetsTheDialogAndAuditionsEachCellInTurn) {
  for (const PanelCase* state : {&kPanelStates[2], &kPanelStates[0]}) {
    SCOPED_TRACE(state->Name);
    PreviewModel model(&output, queue.Poster());
    model.SetTarget(TargetFor(Path(), *state, 0, 2));
    const std::uint64_t cursor = 1200;  // the second ADPCM block
    model.Seek(cursor);
    queue.Drain(model);
    const auto& cells = model.Sweep();
    ASSERT_EQ(cells.size(), 17u * (state->Pcm ? 4u : 1u));
    // Both give 16-bit stereo frames: the data chunk's, or the decoded ones.
    const auto heard = [&](const preview::SweepCell& cell, std::uint64_t frames) {
      const Bytes& all = Expected(*state, cell.OffsetBits, cell.Skip);
      const std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(cell.FirstFrame * 4, all.size()));
      const std::size_t to = static_cast<std::size_t>(std::min<std::uint64_t>(from + frames * 4, all.size()));
      return Bytes(all.begin() + static_cast<std::ptrdiff_t>(from), all.begin() + static_cast<std::ptrdiff_t>(to));
    };
    for (std::size_t i = 0; i < cells.size(); ++i) {
      const preview::SweepCell& cell = cells[i];
      SCOPED_TRACE(testing::Message() << "cell " << i);
      if (cell.Skip == 2) {
        EXPECT_EQ(cell.FirstFrame, cursor) << "the cursor's own frame";
      }
      const Bytes bytes = heard(cell, PreviewModel::kSweepFrames);
      ASSERT_EQ(bytes.size(), PreviewModel::kSweepFrames * 4u);
      std::vector<std::int16_t> expected;
      for (std::size_t b = 0; b < bytes.size(); b += 2) expected.push_back(static_cast<std::int16_t>(bytes[b] | bytes[b + 1] << 8));
      EXPECT_EQ(cell.Samples, expected);
    }

    std::vector<Conversion> chosen;
    model.Chosen = [&](const Conversion& c) { chosen.push_back(c); };
    model.ChooseSweepCell(cells.size() - 1);
    ASSERT_EQ(chosen.size(), 1u);
    Conversion expected = model.Target().Describes;
    expected.OffsetBits = cells.back().OffsetBits;
    expected.Skip = cells.back().Skip;
    EXPECT_EQ(chosen[0], expected) << "the cell's offset and count, the rest as shown";

    model.Audition();
    EXPECT_EQ(model.AuditionCell(), 0);
    audio::FakeAudioStream* stream = output.Current();
    ASSERT_NE(stream, nullptr);
    const std::uint64_t two = 2 * 8000;
    stream->Advance(10);
    EXPECT_EQ(stream->Played(), heard(cells[0], 10));
    stream->Advance(two);
    model.Tick();
    EXPECT_EQ(model.AuditionCell(), 1);
    const std::size_t before = stream->Played().size();
    stream->Advance(10);
    EXPECT_EQ(Bytes(stream->Played().begin() + static_cast<std::ptrdiff_t>(before), stream->Played().end()), heard(cells[1], 10));
    model.Stop();
    EXPECT_EQ(model.AuditionCell(), -1);
    EXPECT_EQ(model.Cursor(), cursor) << "the audition leaves the cursor where it was";
    queue.Drain(model);
  }
}

TEST_F(PreviewModelTest, WithoutASoundServerEverythingButPlayingWorksAndSaysWhy) {
  for (bool none : {true, false}) {
    SCOPED_TRACE(none ? "no output at all" : "the server refuses the stream");
    output.FailOpens(audio::AudioFailure{audio::AudioError::noServer, "refused"});
    PreviewModel model(none ? nullptr : &output, queue.Poster());
    model.SetTarget(TargetFor(Path(), kPanelStates[1], 0, 0));
    model.Play();
    EXPECT_FALSE(model.Playing());
    EXPECT_EQ(model.AudioProblem(), audio::AudioErrorText(audio::AudioError::noServer));
    queue.Drain(model);
    EXPECT_TRUE(model.OverviewResult());
    EXPECT_TRUE(model.ZoomResult());
    output.FailOpens(std::nullopt);
  }
  PreviewModel model(&output, queue.Poster());
  model.SetTarget(TargetFor(Path(), kPanelStates[1], 0, 6001));
  EXPECT_FALSE(model.Problem().empty()) << "nothing left after the leading bytes";
  model.SetTarget(TargetFor("/nonexistent/sonalt/in.bin", kPanelStates[1], 0, 0));
  EXPECT_NE(model.Problem().find("/nonexistent/sonalt/in.bin"), std::string::npos);
}

}  // namespace
}  // namespace sonalt
