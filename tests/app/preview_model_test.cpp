// The preview's model without a window: what its stream plays is what
// sonalt-cli convert writes (a table over the five states, offsets and
// skips), a settings change while playing goes on from the same place,
// seeks, zoom and loops move the sound and the views, results computed for
// old settings are dropped, the sweep sets and auditions its cells, and
// without a sound output everything but playing still works.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <chrono>
#include <deque>
#include <filesystem>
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

PreviewSettings SettingsFor(const std::string& path, const PanelCase& s, std::uint32_t bits, std::uint32_t skip) {
  PreviewSettings p;
  p.Path = path;
  p.Channels = std::string_view(s.Channels) == "mono" ? 1 : 2;
  p.BitsPerSample = static_cast<std::uint16_t>(s.Bits);
  p.FormatTag = s.Pcm ? 1 : 2;
  p.SampleRate = 8000;  // what Converted passes to convert
  p.BlockAlign = s.BlockAlign;
  p.OffsetBits = bits;
  p.TopDeleteSize = skip;
  return p;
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
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (model.Busy() && std::chrono::steady_clock::now() < until) {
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
    ASSERT_FALSE(model.Busy()) << "the worker never finished";
  }

 private:
  std::mutex mutex;
  std::deque<std::function<void()>> items;
};

Bytes DecodedWav(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  if (!f) return {};
  std::vector<short> s(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_short(f, s.data(), info.frames);
  sf_close(f);
  Bytes b;
  for (short v : s) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
  }
  return b;
}

class PreviewModelTest : public testing::Test {
 protected:
  void SetUp() override {
    input = preview::test::TestBytes(6001, 21);
    converted.SetInput(input);
  }
  // What convert writes for the state, as a player gets it.
  Bytes Expected(const PanelCase& s, std::uint32_t bits, std::uint32_t skip) {
    const Bytes& data = converted.Data(s, bits, skip);
    if (s.Pcm) return data;
    return DecodedWav((std::filesystem::path(converted.InputPath()).parent_path() / "out" / "New_in.wav").string());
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
        model.SetSettings(SettingsFor(Path(), state, bits, skip));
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
  model.SetSettings(SettingsFor(Path(), stereo16, 0, 0));
  model.Play();
  audio::FakeAudioStream* stream = output.Current();
  ASSERT_NE(stream, nullptr);
  stream->Advance(500);
  model.Tick();
  EXPECT_EQ(model.Cursor(), 500u);

  // The same format: the stream stays and is not flushed (no gap); the new
  // bytes follow from frame 500, where the old ones stopped.
  model.SetSettings(SettingsFor(Path(), stereo16, 5, 0));
  EXPECT_EQ(output.Current(), stream) << "a new stream for the same format";
  EXPECT_EQ(stream->Flushes(), 0);
  stream->Advance(100);
  const Bytes& offset5 = converted.Data(stereo16, 5, 0);
  EXPECT_TRUE(std::equal(stream->Played().begin() + 500 * 4, stream->Played().end(), offset5.begin() + 500 * 4));
  model.Tick();
  EXPECT_EQ(model.Cursor(), 600u);

  // Another format: a new stream, at the same share of the data.
  const PanelCase& mono8 = kPanelStates[3];
  model.SetSettings(SettingsFor(Path(), mono8, 5, 0));
  ASSERT_NE(output.Current(), nullptr);
  EXPECT_EQ(output.Opened().size(), 2u);
  EXPECT_EQ(output.Opened().back(), (audio::StreamFormat{8000, 1, audio::SampleFormat::u8}));
  EXPECT_EQ(model.Cursor(), 600u * 4);  // 4 bytes a frame before, 1 now
  output.Current()->Advance(50);
  const Bytes& mono = converted.Data(mono8, 5, 0);
  EXPECT_TRUE(std::equal(output.Current()->Played().begin(), output.Current()->Played().end(), mono.begin() + 2400));
  queue.Drain(model);
}

TEST_F(PreviewModelTest, SeekZoomAndLoopMoveTheSoundAndTheView) {
  PreviewModel model(&output, queue.Poster());
  const PanelCase& mono16 = kPanelStates[4];
  model.SetSettings(SettingsFor(Path(), mono16, 0, 0));
  model.SetColumns(100, 50);
  const std::uint64_t frames = model.Frames();
  ASSERT_EQ(frames, 3001u);
  EXPECT_EQ(model.ViewFrames(), frames) << "a second at 8000 Hz is more than the file";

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

TEST_F(PreviewModelTest, ResultsForOldSettingsAreDroppedAndTheNewOnesShown) {
  PreviewModel model(&output, queue.Poster());
  model.SetColumns(64, 32);
  model.SetSettings(SettingsFor(Path(), kPanelStates[2], 0, 0));
  model.SetSettings(SettingsFor(Path(), kPanelStates[2], 7, 3));  // before anything was shown
  queue.Drain(model);
  EXPECT_GT(model.Dropped(), 0);
  ASSERT_TRUE(model.OverviewResult());
  const preview::FileByteSource file(Path());
  const preview::DataView view(file, {3, 7, 4});
  EXPECT_EQ(*model.OverviewResult(), preview::ComputeOverview(view, {2, 16}, 64));
}

TEST_F(PreviewModelTest, TheSweepSetsTheDialogAndAuditionsEachCellInTurn) {
  PreviewModel model(&output, queue.Poster());
  const PanelCase& stereo16 = kPanelStates[2];
  model.SetSettings(SettingsFor(Path(), stereo16, 0, 2));
  model.Seek(300);
  queue.Drain(model);
  const auto& cells = model.Sweep();
  ASSERT_EQ(cells.size(), 17u * 4u);
  const preview::FileByteSource file(Path());
  const auto expected = preview::RenderSweep(file, {2, 16}, 2, 2 + 300 * 4, PreviewModel::kSweepFrames);
  ASSERT_EQ(cells.size(), expected.size());
  for (std::size_t i = 0; i < cells.size(); ++i) EXPECT_EQ(cells[i].Samples, expected[i].Samples) << "cell " << i;

  std::vector<std::pair<std::uint32_t, std::uint32_t>> applied;
  model.ApplyToDialog = [&](std::uint32_t bits, std::uint32_t skip) { applied.emplace_back(bits, skip); };
  model.ChooseSweepCell(4 * 17 - 1);
  ASSERT_EQ(applied.size(), 1u);
  EXPECT_EQ(applied[0], std::make_pair(cells.back().OffsetBits, cells.back().TopDeleteSize));

  model.Audition();
  EXPECT_EQ(model.AuditionCell(), 0);
  audio::FakeAudioStream* stream = output.Current();
  ASSERT_NE(stream, nullptr);
  const std::uint64_t two = 2 * 8000;
  stream->Advance(10);
  const Bytes& cell0 = converted.Data(stereo16, cells[0].OffsetBits, cells[0].TopDeleteSize);
  EXPECT_TRUE(std::equal(stream->Played().begin(), stream->Played().end(),
                         cell0.begin() + static_cast<std::ptrdiff_t>(cells[0].DataPosition)));
  stream->Advance(two);
  model.Tick();
  EXPECT_EQ(model.AuditionCell(), 1);
  const std::size_t before = stream->Played().size();
  stream->Advance(10);
  const Bytes& cell1 = converted.Data(stereo16, cells[1].OffsetBits, cells[1].TopDeleteSize);
  EXPECT_TRUE(std::equal(stream->Played().begin() + static_cast<std::ptrdiff_t>(before), stream->Played().end(),
                         cell1.begin() + static_cast<std::ptrdiff_t>(cells[1].DataPosition)));
  model.Stop();
  EXPECT_EQ(model.AuditionCell(), -1);
  EXPECT_EQ(model.Cursor(), 300u) << "the audition leaves the cursor where it was";
}

TEST_F(PreviewModelTest, WithoutASoundServerEverythingButPlayingWorksAndSaysWhy) {
  for (bool none : {true, false}) {
    SCOPED_TRACE(none ? "no output at all" : "the server refuses the stream");
    output.FailOpens(audio::AudioFailure{audio::AudioError::noServer, "refused"});
    PreviewModel model(none ? nullptr : &output, queue.Poster());
    model.SetSettings(SettingsFor(Path(), kPanelStates[1], 0, 0));
    model.Play();
    EXPECT_FALSE(model.Playing());
    EXPECT_EQ(model.AudioProblem(), audio::AudioErrorText(audio::AudioError::noServer));
    queue.Drain(model);
    EXPECT_TRUE(model.OverviewResult());
    EXPECT_TRUE(model.ZoomResult());
    output.FailOpens(std::nullopt);
  }
  PreviewModel model(&output, queue.Poster());
  model.SetSettings(SettingsFor(Path(), kPanelStates[1], 0, 6001));
  EXPECT_FALSE(model.Problem().empty()) << "nothing left after the leading bytes";
  model.SetSettings(SettingsFor("/nonexistent/sonalt/in.bin", kPanelStates[1], 0, 0));
  EXPECT_NE(model.Problem().find("/nonexistent/sonalt/in.bin"), std::string::npos);
}

}  // namespace
}  // namespace sonalt
