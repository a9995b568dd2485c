// How soon sound starts: from Open (a play, or a settings change, which
// opens a new stream) to the server's play position moving, on a private
// PulseAudio with a null sink, for pushed and pulled streams at the
// preview's 50 ms latency. The goal: sound within 100 ms. And underruns
// while a conversion's data plays for SONALT_PLAY_SECONDS (60) and the
// overview of the same 256 MiB is recomputed on every core without pause.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <unistd.h>

#include "core/preview/data_view.h"
#include "core/preview/overview.h"

#include "platform/audio/pulse_audio_output.h"
#include "tests/platform/audio/private_pulse.h"

namespace {

using namespace sonalt::audio;
using Clock = std::chrono::steady_clock;

// Points at main's local server once that has started and stays null otherwise; the benchmarks
// check it and skip themselves.
sonalt::test::PrivatePulse* pulse = nullptr;

void BM_OpenToSound(benchmark::State& state) {
  if (!pulse) {
    state.SkipWithError("no private PulseAudio");
    return;
  }
  const bool pulled = state.range(0) == 1;
  auto output = MakePulseAudioOutput({.Server = pulse->Server(), .Device = {}, .ConnectTimeout = std::chrono::milliseconds(3000)});
  // 4800 bytes are 1200 stereo 16-bit frames, about 27 ms at 44100 Hz; the wait loop keeps writing
  // more of them.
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
    // The wait ends when a played frame is reported. A stream that never starts is given up after
    // 2 s and then shows as a time of about 2000 ms, not as an error.
    while (r.Stream->FramesPlayed() == 0 && Clock::now() - began < std::chrono::seconds(2)) {
      if (!pulled) r.Stream->Write(block);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Taken before Stop, so closing the stream is not part of the reported time.
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    r.Stream->Stop();
  }
}
BENCHMARK(BM_OpenToSound)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_PlayWhileOverviewRecomputes(benchmark::State& state) {
  if (!pulse) {
    state.SkipWithError("no private PulseAudio");
    return;
  }
  const char* env = std::getenv("SONALT_PLAY_SECONDS");
  const int seconds = env ? std::atoi(env) : 60;
  const std::string path = (std::filesystem::temp_directory_path() / ("sonalt_audio_bench_" + std::to_string(::getpid()))).string();
  {
    std::vector<std::uint8_t> block(4 << 20);
    std::mt19937 rng(3);
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < 64; ++i) out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  const sonalt::preview::FileByteSource file(path);
  sonalt::Conversion stereo16;
  stereo16.OffsetBits = 5;
  const sonalt::preview::DataView data(file, stereo16);
  auto output = MakePulseAudioOutput({.Server = pulse->Server(), .Device = {}, .ConnectTimeout = std::chrono::milliseconds(3000)});
  for (auto _ : state) {
    std::atomic<std::uint64_t> at{0};
    StreamOptions options;
    // Each pull continues where the last one ended. The lambda refers to at and data, so both have
    // to outlive the stream. A read of 0 bytes turns on the flag in the result.
    options.Pull = [&](std::span<std::uint8_t> out) {
      const std::size_t n = data.Read(at.load(), out);
      at += n;
      return PullResult{n, n == 0};
    };
    std::atomic<bool> stop{false};
    std::atomic<int> overviews{0};
    // Recomputes until stop is set. A std::thread destroyed while joinable terminates the program,
    // and this one uses locals by reference, so the failure path and the normal one both set stop
    // and join.
    std::thread views([&] {
      while (!stop.load()) {
        benchmark::DoNotOptimize(sonalt::preview::ComputeOverview(data, {2, 16}, 1920).Cells.data());
        ++overviews;
      }
    });
    OpenResult r = output->Open({44100, 2, SampleFormat::s16le}, options);
    if (!r.Stream) {
      stop = true;
      views.join();
      state.SkipWithError("open failed");
      break;
    }
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    state.counters["underruns"] = static_cast<double>(r.Stream->Underruns());
    state.counters["seconds_played"] = static_cast<double>(r.Stream->FramesPlayed()) / 44100.0;
    r.Stream->Stop();
    stop = true;
    views.join();
    state.counters["overviews"] = overviews.load();
  }
  // The failure path leaves the loop with break, not return, so the temporary file is removed then
  // too.
  std::filesystem::remove(path);
}
// The benchmark thread mostly sleeps for a fixed time: one iteration is enough, and CPU time would
// show almost nothing of it.
BENCHMARK(BM_PlayWhileOverviewRecomputes)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

// Written out in place of BENCHMARK_MAIN because the server has to be running, and pulse set,
// before the benchmarks start; it lives until they are done.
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
