// The preview window's model as the window drives it, on a private
// PulseAudio with a null sink: sound after Play and after a settings change
// (a new format: a new stream; the same format: the new frames written over
// what the server holds), the overview of a
// 1 GiB file ready through the model's worker with the process's peak
// memory beside it, and underruns while it plays for SONALT_PLAY_SECONDS
// (60) and the views are recomputed (a zoom every 100 ms, a new bit offset
// every second). Goals: sound within 100 ms, a 1 GiB overview within
// 150 ms, 64 MiB of memory whatever the file size, no underrun.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>

#include "app/preview_model.h"
#include "platform/audio/pulse_audio_output.h"
#include "tests/platform/audio/private_pulse.h"

namespace {

using namespace sonalt;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

test::PrivatePulse* pulse = nullptr;
std::string bigPath;
constexpr std::uint64_t kBigBytes = std::uint64_t{1} << 30;

double PeakRssMiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// The UI thread's queue.
struct Queue {
  std::mutex mutex;
  std::deque<std::function<void()>> items;
  PreviewModel::Poster Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      items.push_back(std::move(fn));
    };
  }
  void Run() {
    std::deque<std::function<void()>> now;
    {
      std::lock_guard lock(mutex);
      now.swap(items);
    }
    for (auto& fn : now) fn();
  }
};

PreviewTarget Stereo16(const std::string& path) {
  PreviewTarget s;
  s.Path = path;
  s.Describes.Format.SampleRate = 44100;
  return s;
}

PreviewTarget AdpcmOf(PreviewTarget s) {
  s.Describes.Format.Encoding = sonalt::SampleEncoding::adpcm;
  s.Describes.Format.Bits = 4;
  s.Describes.Format.ByteRate = 44100;
  return s;
}

void MakeBigFile() {
  bigPath = (std::filesystem::temp_directory_path() / ("sonalt_preview_model_bench_" + std::to_string(::getpid()))).string();
  std::vector<std::uint8_t> block(4 << 20);
  std::mt19937_64 rng(1);
  std::ofstream out(bigPath, std::ios::binary | std::ios::trunc);
  for (std::uint64_t done = 0; done < kBigBytes; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(&block[i], &v, 8);
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
}


// The private server's output, with the frames each stream has pulled
// counted: after a change within the format the new frames follow the
// ones pulled before it, and are heard once the server has played those.
class CountingOutput final : public audio::AudioOutput {
 public:
  explicit CountingOutput(std::unique_ptr<audio::AudioOutput> out) : inner(std::move(out)) {}
  audio::OpenResult Open(const audio::StreamFormat& format, const audio::StreamOptions& options) override {
    audio::StreamOptions counted = options;
    pulled = 0;
    if (options.Pull) {
      counted.Pull = [this, pull = options.Pull, fb = format.FrameBytes()](std::span<std::uint8_t> out) {
        inPull = true;
        const audio::PullResult r = pull(out);
        pulled += r.Bytes / fb;
        inPull = false;
        return r;
      };
    }
    audio::OpenResult r = inner->Open(format, counted);
    last = r.Stream.get();
    return r;
  }
  // The frames pulled so far, a pull under way included once it returns.
  std::uint64_t PulledSoFar() const {
    while (inPull.load()) std::this_thread::yield();
    return pulled.load();
  }
  audio::AudioStream* Last() const { return last; }

 private:
  std::unique_ptr<audio::AudioOutput> inner;
  std::atomic<std::uint64_t> pulled{0};
  std::atomic<bool> inPull{false};
  audio::AudioStream* last = nullptr;
};

// arg 0: after Play; 1: after a change to another format (a new stream);
// 2: after a change within the format while playing (a new bit offset: the
// stream stays, unflushed), until the server's play position reaches the
// frame the new ones replaced the held ones from (or, had nothing been
// replaced, every frame pulled before the change): the first new one is
// heard.
void BM_SoundStarts(benchmark::State& state) {
  if (!pulse) return state.SkipWithError("no private PulseAudio");
  CountingOutput output(audio::MakePulseAudioOutput({.Server = pulse->Server(), .Device = {}, .ConnectTimeout = 3000ms}));
  Queue queue;
  PreviewModel model(&output, queue.Poster());
  PreviewTarget s = Stereo16(bigPath);
  model.SetTarget(s);
  double worst = 0;
  int replaced = 0;
  for (auto _ : state) {
    if (state.range(0) != 0) {
      model.Play();
      std::this_thread::sleep_for(200ms);
    }
    // The position the server reports: frames heard by the stream.
    const auto heard = [&] { return model.Cursor(); };
    const std::uint64_t before = heard();
    audio::AudioStream* const playing = output.Last();
    const auto began = Clock::now();
    if (state.range(0) == 0) {
      model.Play();
    } else if (state.range(0) == 1) {
      s.Describes.Format.Bits = s.Describes.Format.Bits == 16 ? 8 : 16;
      model.SetTarget(s);
    } else {
      s.Describes.OffsetBits = (s.Describes.OffsetBits + 1) % 17;
      model.SetTarget(s);
      if (output.Last() != playing) return state.SkipWithError("a new stream for the same format");
      // The new frames are heard from where they replaced the held ones,
      // or else after every frame pulled before the change.
      const std::uint64_t firstNew = playing->ReplacedFrom().value_or(output.PulledSoFar());
      replaced += playing->ReplacedFrom().has_value();
      while (playing->FramesPlayed() < firstNew && Clock::now() - began < 2s) std::this_thread::sleep_for(200us);
    }
    const std::uint64_t start = model.Cursor();
    while (state.range(0) != 2 && Clock::now() - began < 2s) {
      model.Tick();
      if (model.Cursor() != start && model.Cursor() != before) break;
      std::this_thread::sleep_for(200us);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    worst = std::max(worst, seconds);
    state.SetIterationTime(seconds);
    model.Stop();
    queue.Run();
  }
  state.counters["worst_ms"] = worst * 1000;
  if (state.range(0) == 2) state.counters["replaced"] = replaced;
}
BENCHMARK(BM_SoundStarts)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The overview of 1 GiB, 1920 columns, from SetTarget to the result shown.
void BM_OverviewReady(benchmark::State& state) {
  Queue queue;
  PreviewModel model(nullptr, queue.Poster());
  model.SetColumns(1920, 1200);
  PreviewTarget s = Stereo16(bigPath);
  for (auto _ : state) {
    s.Describes.OffsetBits = (s.Describes.OffsetBits + 1) % 17;
    const auto began = Clock::now();
    model.SetTarget(s);
    while (!model.OverviewResult()) {
      queue.Run();
      std::this_thread::sleep_for(100us);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    while (model.Busy()) {
      queue.Run();
      std::this_thread::sleep_for(100us);
    }
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_OverviewReady)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The ADPCM state decodes the whole file for its overview (libsndfile,
// seconds for 1 GiB). arg 0: the zoomed views and the sweep after entering
// the state and seeking to mid-file; 1: the PCM overview after leaving the
// state 50 ms in. Both measure from the change to the result shown.
void BM_ViewsBesideTheAdpcmOverview(benchmark::State& state) {
  Queue queue;
  PreviewModel model(nullptr, queue.Poster());
  model.SetColumns(1920, 1200);
  PreviewTarget pcm = Stereo16(bigPath);
  PreviewTarget adpcm = AdpcmOf(pcm);
  const auto until = [&](const std::function<bool()>& done) {
    while (!done()) {
      queue.Run();
      std::this_thread::sleep_for(100us);
    }
  };
  for (auto _ : state) {
    model.SetTarget(pcm);
    until([&] { return !model.Busy(); });
    pcm.Describes.OffsetBits = adpcm.Describes.OffsetBits = (pcm.Describes.OffsetBits + 1) % 17;
    Clock::time_point began;
    if (state.range(0) == 0) {
      model.SetTarget(adpcm);
      began = Clock::now();
      model.Seek(model.Frames() / 2);
      until([&] { return model.ZoomResult().has_value() && !model.Sweep().empty(); });
    } else {
      model.SetTarget(adpcm);
      std::this_thread::sleep_for(50ms);
      began = Clock::now();
      model.SetTarget(pcm);
      until([&] { return model.OverviewResult().has_value(); });
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    until([&] { return !model.Busy(); });
  }
}
BENCHMARK(BM_ViewsBesideTheAdpcmOverview)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The ADPCM state's overview of 1 GiB, 1920 columns, from SetTarget to
// the first look shown (arg 0) and to the exact overview shown (arg 1).
void BM_AdpcmOverviewReady(benchmark::State& state) {
  Queue queue;
  PreviewModel model(nullptr, queue.Poster());
  model.SetColumns(1920, 1200);
  PreviewTarget adpcm = AdpcmOf(Stereo16(bigPath));
  for (auto _ : state) {
    adpcm.Describes.OffsetBits = (adpcm.Describes.OffsetBits + 1) % 17;
    const auto began = Clock::now();
    model.SetTarget(adpcm);
    while (!model.OverviewResult() || (state.range(0) == 1 && model.OverviewProvisional())) {
      queue.Run();
      std::this_thread::sleep_for(100us);
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - began).count());
    state.counters["provisional"] = model.OverviewProvisional();
    while (model.Busy()) {
      queue.Run();
      std::this_thread::sleep_for(100us);
    }
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_AdpcmOverviewReady)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlayWhileViewsRecompute(benchmark::State& state) {
  if (!pulse) return state.SkipWithError("no private PulseAudio");
  const char* env = std::getenv("SONALT_PLAY_SECONDS");
  const int seconds = env ? std::atoi(env) : 60;
  auto output = audio::MakePulseAudioOutput({.Server = pulse->Server(), .Device = {}, .ConnectTimeout = 3000ms});
  Queue queue;
  PreviewModel model(output.get(), queue.Poster());
  model.SetColumns(1920, 1200);
  PreviewTarget s = Stereo16(bigPath);
  if (state.range(0) == 1) s = AdpcmOf(s);  // ADPCM: every offset change starts the whole file's decoding on its threads
  model.SetTarget(s);
  for (auto _ : state) {
    model.Play();
    const auto began = Clock::now();
    int changes = 0, zooms = 0;
    while (Clock::now() - began < std::chrono::seconds(seconds)) {
      for (int i = 0; i < 10; ++i) {
        model.Zoom(zooms++ % 2 == 0 ? 0.5 : 2.0, model.Cursor());
        for (int k = 0; k < 10; ++k) {
          model.Tick();
          queue.Run();
          std::this_thread::sleep_for(10ms);
        }
      }
      s.Describes.OffsetBits = (s.Describes.OffsetBits + 3) % 17;
      model.SetTarget(s);
      ++changes;
    }
    state.counters["underruns"] = static_cast<double>(model.Underruns());
    state.counters["seconds"] = std::chrono::duration<double>(Clock::now() - began).count();
    state.counters["settings_changes"] = changes;
    state.counters["zooms"] = zooms;
    state.counters["results_dropped"] = model.Dropped();
    model.Stop();
  }
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_PlayWhileViewsRecompute)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeBigFile();
  test::PrivatePulse server;
  std::string error;
  if (server.Start({48000, 2}, error)) {
    pulse = &server;
  } else {
    std::fprintf(stderr, "preview_model_bench: %s\n", error.c_str());
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(bigPath);
  return 0;
}
