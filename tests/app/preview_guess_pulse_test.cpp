// A reading the panel cannot say, heard through a private PulseAudio: the
// preview plays big-endian 24-bit stereo as it stands, and the null sink's
// monitor records its samples (to 16 bits) in order.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "app/reading_panel.h"
#include "app/preview_model.h"
#include "platform/audio/pulse_audio_output.h"
#include "tests/cli/cli_test_support.h"
#include "tests/platform/audio/private_pulse.h"

namespace sonalt {
namespace {

using namespace std::chrono_literals;

class PreviewGuessPulseTest : public cli_test::CliTest {};

TEST_F(PreviewGuessPulseTest, AnOverridingReadingIsHeardInItsOwnFormat) {
  if (test::PrivatePulse::Program().empty()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps)";
  test::PrivatePulse pulse;
  std::string error;
  ASSERT_TRUE(pulse.Start({48000, 2}, error)) << error;
  std::mt19937 rng(3);
  cli_test::Bytes input(48000 * 6);  // a second of 24-bit stereo, big-endian
  for (auto& b : input) b = static_cast<std::uint8_t>(rng());
  cli_test::WriteBytes(Path("in.bin"), input);
  // What the sink gets: the top 16 bits of every sample.
  std::vector<std::int16_t> expected(input.size() / 3);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    expected[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(input[3 * i] << 8 | input[3 * i + 1]));
  }

  std::mutex mutex;
  std::deque<std::function<void()>> posted;
  auto output = audio::MakePulseAudioOutput({.Server = pulse.Server(), .Device = {}, .ConnectTimeout = 3000ms});
  PreviewModel model(output.get(), [&](std::function<void()> fn) {
    std::lock_guard lock(mutex);
    posted.push_back(std::move(fn));
  });
  PreviewTarget panel;
  panel.Path = Path("in.bin");
  panel.Describes.Format.Channels = 1;
  panel.Describes.Format.SampleRate = 48000;
  model.SetTarget(panel);
  Reading big;
  big.Bits = 24;
  big.Order = ByteOrder::big;
  big.Channels = 2;
  model.Override(ConversionOfReading(big, panel.Describes));
  ASSERT_TRUE(model.Problem().empty()) << model.Problem();
  ASSERT_EQ(model.Frames(), 48000u);

  test::Recorder recorder(pulse);
  ASSERT_TRUE(recorder.Begin(error)) << error;
  model.Play();
  ASSERT_TRUE(model.Playing()) << model.AudioProblem();
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (model.Playing() && std::chrono::steady_clock::now() < until) {
    model.Tick();
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      now.swap(posted);
    }
    for (auto& fn : now) fn();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(model.Playing()) << "the end of the data ends playing";
  const std::vector<std::int16_t> recorded = recorder.StopRecording();

  const auto near = [](std::int16_t a, std::int16_t b) { return std::abs(int{a} - int{b}) <= 1; };
  // The first 64 frames somewhere in the recording, on a frame bound.
  std::size_t first = recorded.size();
  for (std::size_t i = 0; i + 128 <= recorded.size() && first == recorded.size(); i += 2) {
    if (std::equal(expected.begin(), expected.begin() + 128, recorded.begin() + static_cast<std::ptrdiff_t>(i), near)) first = i;
  }
  ASSERT_LT(first, recorded.size()) << "the start is not in the recording";
  // From there, in order (the monitor may lose the last frames).
  std::size_t same = 0;
  while (first + same < recorded.size() && same < expected.size() && near(recorded[first + same], expected[same])) ++same;
  EXPECT_GT(same, expected.size() * 9 / 10) << "underruns " << model.Underruns();
}

}  // namespace
}  // namespace sonalt
