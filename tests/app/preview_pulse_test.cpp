// The preview's model heard by a private PulseAudio: what the null sink's
// monitor records while it plays is, sample for sample, the data chunk
// sonalt-cli convert writes (16-bit mono at the sink's rate); after a
// settings change while playing the new samples follow.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "app/preview_model.h"
#include "platform/audio/pulse_audio_output.h"
#include "tests/cli/cli_test_support.h"
#include "tests/platform/audio/private_pulse.h"

namespace sonalt {
namespace {

using namespace std::chrono_literals;
using cli_test::Bytes;

// Joins each two bytes low byte first, so 0x34 0x12 gives 0x1234 and 0xFF 0xFF gives -1. The i + 1
// bound leaves out an odd last byte.
std::vector<std::int16_t> Samples(const Bytes& data) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) v.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
  return v;
}

// Takes the even indexes of interleaved frames, so the result has one value per frame and its
// indexes compare directly with mono samples.
std::vector<std::int16_t> Left(const std::vector<std::int16_t>& stereo) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i < stereo.size(); i += 2) v.push_back(stereo[i]);
  return v;
}

// Returns the first index in recorded where the n samples of expected starting at from appear, or
// -1. The caller must keep from + n within expected. Writing the bound as i + n keeps a recording
// shorter than n from wrapping the unsigned size.
long Find(const std::vector<std::int16_t>& recorded, const std::vector<std::int16_t>& expected, std::size_t from, std::size_t n) {
  for (std::size_t i = 0; i + n <= recorded.size(); ++i) {
    if (std::equal(expected.begin() + static_cast<std::ptrdiff_t>(from), expected.begin() + static_cast<std::ptrdiff_t>(from + n),
                   recorded.begin() + static_cast<std::ptrdiff_t>(i))) {
      return static_cast<long>(i);
    }
  }
  return -1;
}

class PreviewPulseTest : public cli_test::CliTest {};

TEST_F(PreviewPulseTest, WhatThePreviewPlaysArrivesAsTheConvertedSamples) {
  if (test::PrivatePulse::Program().empty()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps)";
  test::PrivatePulse pulse;
  std::string error;
  ASSERT_TRUE(pulse.Start({48000, 2}, error)) << error;
  std::mt19937 rng(9);
  Bytes input(48000 * 2);  // a second of 16-bit mono
  for (auto& b : input) b = static_cast<std::uint8_t>(rng() >> 5);
  cli_test::WriteBytes(Path("in.bin"), input);
  std::vector<std::vector<std::int16_t>> expected;
  for (const char* bits : {"0", "7"}) {
    ASSERT_EQ(Run({"convert", "-q", "--channels", "mono", "--bits", "16", "--rate", "48000", "--offset-bits", bits,
                   "--on-exists", "overwrite", "-o", testFolder.string(), "in.bin"})
                  .status,
              0);
    const Bytes wav = cli_test::ReadBytes(Path("New_in.wav"));
    expected.push_back(Samples(Bytes(wav.begin() + 44, wav.end())));
  }

  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  auto output = audio::MakePulseAudioOutput({.Server = pulse.Server(), .Device = {}, .ConnectTimeout = 3000ms});
  PreviewModel model(output.get(), [&](std::function<void()> fn) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(fn));
  });
  PreviewTarget s;
  s.Path = Path("in.bin");
  s.Describes.Format.Channels = 1;
  s.Describes.Format.SampleRate = 48000;
  model.SetTarget(s);
  ASSERT_TRUE(model.Problem().empty()) << model.Problem();

  test::Recorder recorder(pulse);
  ASSERT_TRUE(recorder.Begin(error)) << error;
  model.Play();
  ASSERT_TRUE(model.Playing()) << model.AudioProblem();
  // The UI thread's turns until done() (at most 5 s: a loaded machine
  // plays late, never faster).
  const auto runUntil = [&](const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!done() && std::chrono::steady_clock::now() < until) {
      model.Tick();
      std::deque<std::function<void()>> now;
      {
        std::lock_guard lock(mutex);
        now.swap(posted);
      }
      for (auto& fn : now) fn();
      std::this_thread::sleep_for(10ms);
    }
  };
  runUntil([&] { return model.Cursor() >= 48000 * 3 / 10; });
  ASSERT_GE(model.Cursor(), 48000u * 3 / 10) << "the position does not move";
  s.Describes.OffsetBits = 7;
  model.SetTarget(s);  // the same format: the stream goes on
  runUntil([&] { return !model.Playing(); });
  EXPECT_FALSE(model.Playing()) << "the end of the data ends playing";
  const auto left = Left(recorder.StopRecording());

  const long first = Find(left, expected[0], 0, 64);
  ASSERT_GE(first, 0) << "the start is not in the recording";
  // Unchanged up to the change, then the new samples from where it was.
  std::size_t same = 0;
  while (static_cast<std::size_t>(first) + same < left.size() && same < expected[0].size() &&
         left[static_cast<std::size_t>(first) + same] == expected[0][same]) {
    ++same;
  }
  EXPECT_GT(same, 48000u / 10) << "a tenth of a second at least before the change; underruns " << model.Underruns();
  const std::size_t resume = same + 200;  // inside the new settings' stretch
  ASSERT_LT(resume + 64, expected[1].size());
  const long later = Find(left, expected[1], resume, 64);
  ASSERT_GE(later, 0) << "the samples of the new offset are not in the recording; underruns " << model.Underruns();
  EXPECT_LT(std::abs(later - (first + static_cast<long>(resume))), 48000 / 5)
      << "the new settings do not go on from the same place";
  EXPECT_TRUE(std::equal(expected[1].begin() + static_cast<std::ptrdiff_t>(resume), expected[1].end(),
                         left.begin() + later))
      << "the rest differs from the new settings' samples";
}

}  // namespace
}  // namespace sonalt

namespace sonalt {
namespace {

// Frames that say which they are: stereo 16-bit, the left sample the
// frame's index (low 16 bits), the right its high bits plus a marker, so
// every frame recorded names the frame of the input it was. At the sink's
// own rate and channels nothing is resampled or mixed: what the monitor
// records is the frames themselves.
Bytes IndexFrames(std::uint32_t frames) {
  Bytes b;
  b.reserve(std::size_t{frames} * 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const auto hi = static_cast<std::uint16_t>(0x4000 | (i >> 16));
    for (std::uint16_t v : {static_cast<std::uint16_t>(i), hi}) {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  return b;
}

// The frame indexes in a recording, in the order heard (silence left out).
std::vector<std::int64_t> IndexesHeard(const std::vector<std::int16_t>& stereo) {
  std::vector<std::int64_t> heard;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    const auto hi = static_cast<std::uint16_t>(stereo[i + 1]);
    if ((hi & 0xFFF0) != 0x4000) continue;
    heard.push_back(static_cast<std::int64_t>(hi & 0xF) << 16 | static_cast<std::uint16_t>(stereo[i]));
  }
  return heard;
}

class HeardTest : public cli_test::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    if (test::PrivatePulse::Program().empty()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps)";
    std::string error;
    ASSERT_TRUE(pulse.Start({kRate, 2}, error)) << error;
  }
  static constexpr std::uint32_t kRate = 48000;
  test::PrivatePulse pulse;
};

// The witness: pacat, a known player, plays a file of index frames; the
// monitor's recording holds every one of them in order, the last included.
TEST_F(HeardTest, TheMonitorRecordsEveryFramePacatPlays) {
  const std::string pacat = "/usr/bin/pacat";
  if (!std::filesystem::exists(pacat)) GTEST_SKIP() << "pacat is not installed";
  const std::uint32_t frames = 4941;
  cli_test::WriteBytes(Path("index.raw"), IndexFrames(frames));
  for (int run = 0; run < 3; ++run) {
    test::Recorder recorder(pulse);
    std::string error;
    ASSERT_TRUE(recorder.Begin(error)) << error;
    const std::string command = pacat + " --server=" + pulse.Server().substr(5) + " --format=s16le --rate=48000 --channels=2 --raw " + Path("index.raw");
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::this_thread::sleep_for(300ms);
    const std::vector<std::int64_t> heard = IndexesHeard(recorder.StopRecording());
    ASSERT_EQ(heard.size(), frames) << "run " << run;
    for (std::uint32_t i = 0; i < frames; ++i) ASSERT_EQ(heard[i], i) << "run " << run;
  }
}

// Input byte places heard, one a recorded frame (nothing for a frame
// that tells none): 16-bit stereo index frames give their frame's first
// byte; as 8-bit stereo the same bytes are two frames a stereo 16-bit
// one, (index low, index middle) then (index high, marker), which the
// server takes to 16 bits as (byte - 128) << 8.
std::vector<std::int64_t> PlacesHeard(const std::vector<std::int16_t>& stereo) {
  std::vector<std::int64_t> places;
  const auto byte = [](std::int16_t s) { return static_cast<std::uint8_t>((s >> 8) + 128); };
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    const auto hi = static_cast<std::uint16_t>(stereo[i + 1]);
    if ((hi & 0xFFF0) == 0x4000) {
      places.push_back(4 * (static_cast<std::int64_t>(hi & 0xF) << 16 | static_cast<std::uint16_t>(stereo[i])));
    } else if ((stereo[i] & 0xFF) == 0 && (stereo[i + 1] & 0xFF) == 0 && byte(stereo[i + 1]) == 0x40 && i >= 2 &&
               (stereo[i - 2] & 0xFF) == 0 && (stereo[i - 1] & 0xFF) == 0 && byte(stereo[i]) < 16) {
      const std::int64_t index = byte(stereo[i]) << 16 | byte(stereo[i - 1]) << 8 | byte(stereo[i - 2]);
      places.push_back(4 * index + 2);  // this frame's bytes: the index frame's second half
    }
  }
  return places;
}

// The longest run of silent frames between the first and the last sound.
std::size_t LongestSilence(const std::vector<std::int16_t>& stereo) {
  std::size_t first = 0, last = 0;
  for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
    if (stereo[i] != 0 || stereo[i + 1] != 0) {
      if (last == 0) first = i;
      last = i;
    }
  }
  std::size_t run = 0, longest = 0;
  for (std::size_t i = first; i <= last; i += 2) {
    run = stereo[i] == 0 && stereo[i + 1] == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

class HeardModelTest : public HeardTest {
 protected:
  void SetUp() override {
    HeardTest::SetUp();
    if (IsSkipped()) return;
    cli_test::WriteBytes(Path("in.bin"), IndexFrames(kRate * 8));
    output = audio::MakePulseAudioOutput({.Server = pulse.Server(), .Device = {}, .ConnectTimeout = 3000ms});
    model = std::make_unique<PreviewModel>(output.get(), [this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      posted.push_back(std::move(fn));
    });
    target.Path = Path("in.bin");
    target.Describes.Format.SampleRate = kRate;
    model->SetTarget(target);
  }
  void TearDown() override {
    model.reset();
    HeardTest::TearDown();
  }
  // The UI thread's turns for d.
  void RunFor(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      model->Tick();
      std::deque<std::function<void()>> now;
      {
        std::lock_guard lock(mutex);
        now.swap(posted);
      }
      for (auto& fn : now) fn();
      std::this_thread::sleep_for(10ms);
    }
  }

  std::unique_ptr<audio::AudioOutput> output;
  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  std::unique_ptr<PreviewModel> model;
  PreviewTarget target;
};

// Stop leaves the cursor after the last frame heard, and Play goes on from
// there: nothing skipped, at most 10 ms heard again; the same after a seek.
TEST_F(HeardModelTest, StopLeavesTheCursorAtTheLastFrameHeardAndPlayGoesOnFromThere) {
  for (const bool seek : {false, true}) {
    SCOPED_TRACE(seek ? "after a seek" : "from the start");
    model->Seek(0);
    test::Recorder recorder(pulse);
    std::string error;
    ASSERT_TRUE(recorder.Begin(error)) << error;
    model->Play();
    ASSERT_TRUE(model->Playing()) << model->AudioProblem();
    RunFor(500ms);
    if (seek) {
      model->Seek(kRate * 3);
      RunFor(400ms);
    }
    model->Stop();
    const std::uint64_t cursor = model->Cursor();
    RunFor(300ms);
    model->Play();
    RunFor(300ms);
    model->Stop();
    RunFor(200ms);
    const std::vector<std::int64_t> heard = IndexesHeard(recorder.StopRecording());
    // The first playing's last frame: where the indexes step back or jump.
    std::size_t cut = heard.size();
    for (std::size_t i = 1; i < heard.size(); ++i) {
      if (heard[i] != heard[i - 1] + 1 && heard[i - 1] > (seek ? std::int64_t{kRate * 3} : 0)) {
        cut = i;
        break;
      }
    }
    ASSERT_LT(cut, heard.size()) << "no second playing in the recording";
    const std::int64_t lastHeard = heard[cut - 1], resumed = heard[cut];
    EXPECT_LE(resumed, lastHeard + 1) << "frames after the last heard were skipped";
    EXPECT_GE(resumed, lastHeard + 1 - 480) << "more than 10 ms heard again";
    EXPECT_LE(std::llabs(static_cast<long long>(cursor) - (lastHeard + 1)), 480) << "the cursor " << cursor << ", the last frame heard " << lastHeard;
    EXPECT_EQ(static_cast<std::uint64_t>(resumed), cursor) << "Play begins at the cursor";
  }
}

// A change of format while playing (16 to 8 bits) goes on from the input
// byte heard, within 100 ms: no longer silence, nothing skipped, at most
// 10 ms heard again.
TEST_F(HeardModelTest, AFormatChangeWhilePlayingGoesOnFromThePlaceHeard) {
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    target.Describes.Format.Bits = 16;
    model->SetTarget(target);
    model->Seek(0);
    test::Recorder recorder(pulse);
    std::string error;
    ASSERT_TRUE(recorder.Begin(error)) << error;
    model->Play();
    RunFor(600ms);
    target.Describes.Format.Bits = 8;
    model->SetTarget(target);
    ASSERT_TRUE(model->Playing()) << model->AudioProblem();
    RunFor(500ms);
    model->Stop();
    RunFor(100ms);
    const std::vector<std::int16_t> recorded = recorder.StopRecording();
    EXPECT_LT(LongestSilence(recorded), kRate / 10) << "silence after the change";
    const std::vector<std::int64_t> places = PlacesHeard(recorded);
    std::size_t cut = places.size();
    for (std::size_t i = 1; i < places.size(); ++i) {
      if (places[i] != places[i - 1] + 4) {
        cut = i;
        break;
      }
    }
    ASSERT_LT(cut, places.size()) << "no 8-bit frames in the recording";
    const std::int64_t lastByte = places[cut - 1] + 4, next = places[cut];
    EXPECT_LE(next, lastByte + 2) << "input bytes skipped at the change";
    EXPECT_GE(next, lastByte - 4 * 480) << "more than 10 ms heard again";
  }
}

}  // namespace
}  // namespace sonalt
