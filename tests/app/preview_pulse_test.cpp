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

std::vector<std::int16_t> Samples(const Bytes& data) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) v.push_back(static_cast<std::int16_t>(data[i] | (data[i + 1] << 8)));
  return v;
}

std::vector<std::int16_t> Left(const std::vector<std::int16_t>& stereo) {
  std::vector<std::int16_t> v;
  for (std::size_t i = 0; i < stereo.size(); i += 2) v.push_back(stereo[i]);
  return v;
}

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
                   "--on-exists", "overwrite", "-o", dir_.string(), "in.bin"})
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
