// How soon sound starts: from Open (a play, or a settings change, which
// opens a new stream) to the server's play position moving, on a private
// PulseAudio with a null sink, for pushed and pulled streams at the
// preview's 50 ms latency. The goal: sound within 100 ms.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/audio/pulse_audio_output.h"
#include "tests/platform/audio/private_pulse.h"

namespace {

using namespace sonalt::audio;
using Clock = std::chrono::steady_clock;

sonalt::test::PrivatePulse* pulse = nullptr;

void BM_OpenToSound(benchmark::State& state) {
  if (!pulse) {
    state.SkipWithError("no private PulseAudio");
    return;
  }
  const bool pulled = state.range(0) == 1;
  auto output = MakePulseAudioOutput({.Server = pulse->Server(), .Device = {}, .ConnectTimeout = std::chrono::milliseconds(3000)});
  std::vector<std::uint8_t> block(4800, 0x22);
  for (auto _ : state) {
    const auto began = Clock::now();
    StreamOptions options;
    if (pulled) {
      options.Pull = [](std::span<std::uint8_t> out) {
        std::memset(out.data(), 0x22, out.size());
        return PullResult{out.size(), false};
      };
    }
    OpenResult r = output->Open({44100, 2, SampleFormat::s16le}, options);
    if (!r.Stream) {
      state.SkipWithError("open failed");
      return;
    }
    if (!pulled) r.Stream->Write(block);
    while (r.Stream->FramesPlayed() == 0 && Clock::now() - began < std::chrono::seconds(2)) {
      if (!pulled) r.Stream->Write(block);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    r.Stream->Stop();
  }
}
BENCHMARK(BM_OpenToSound)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  sonalt::test::PrivatePulse server;
  std::string error;
  if (server.Start({48000, 2}, error)) pulse = &server;
  else std::fprintf(stderr, "audio_bench: %s\n", error.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
