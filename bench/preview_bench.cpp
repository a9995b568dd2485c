// The preview's heavy parts on a 1 GiB file in the page cache: the overview
// (every frame read once, through the bit delay, on up to 8 threads) beside
// a plain read of the same bytes, on one thread and on as many threads; the
// offset sweep of one region; the spectrogram of a zoomed range; the ADPCM
// state's overview, decoded by libsndfile, beside the same decoding without
// the player's read-ahead, on 1 to 13 threads, and its first look from a
// few blocks per column; the overview of an 8 GiB conversion, written as
// RF64. The goal: a 1 GiB overview in 150 ms and a few MiB of memory
// whatever the size.
//
// The file is made once in $TMPDIR (SONALT_BENCH_FILE names another) and
// removed at the end.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/preview/data_view.h"
#include "core/preview/overview.h"
#include "core/preview/play_source.h"
#include "core/preview/spectrogram.h"
#include "core/preview/sweep.h"

namespace {

using namespace sonalt::preview;

constexpr std::uint64_t kFileBytes = std::uint64_t{1} << 30;
std::string path;
bool made = false;

void MakeFile() {
  const char* named = std::getenv("SONALT_BENCH_FILE");
  path = named ? named : (std::filesystem::temp_directory_path() / ("sonalt_preview_bench_" + std::to_string(::getpid()))).string();
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == kFileBytes) return;
  std::vector<std::uint8_t> block(4 << 20);
  std::mt19937_64 rng(1);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t done = 0; done < kFileBytes; done += block.size()) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(&block[i], &v, 8);
    }
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  }
  made = !named;
}

double PeakRssMiB() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// length bytes of source read plainly, 1 MiB at a time, on threads threads.
void ReadAll(const ByteSource& file, unsigned threads, std::uint64_t length = kFileBytes) {
  const std::uint64_t part = length / threads;
  auto work = [&](unsigned t) {
    std::vector<std::uint8_t> buf(1 << 20);
    for (std::uint64_t at = t * part; at < (t + 1) * part; at += buf.size()) {
      if (!file.ReadAt(at, buf)) std::abort();
      benchmark::DoNotOptimize(buf.data());
    }
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work, t);
  work(0);
  for (auto& th : pool) th.join();
}

// The peer: the same bytes read with pread in 1 MiB pieces, no work.
void BM_PlainRead(benchmark::State& state) {
  const FileByteSource file(path);
  for (auto _ : state) ReadAll(file, static_cast<unsigned>(state.range(0)));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_PlainRead)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1920 columns (a full-HD width); args: channels, bits, offset bits.
void BM_Overview(benchmark::State& state) {
  const FileByteSource file(path);
  const SampleLayout layout{static_cast<std::uint32_t>(state.range(0)), static_cast<std::uint32_t>(state.range(1))};
  sonalt::Conversion conversion;
  conversion.Format.Channels = static_cast<std::uint16_t>(layout.Channels);
  conversion.Format.Bits = static_cast<std::uint16_t>(layout.Bits);
  conversion.OffsetBits = static_cast<unsigned>(state.range(2));
  const DataView view(file, conversion);
  for (auto _ : state) {
    const Overview o = ComputeOverview(view, layout, 1920);
    if (o.Cells.empty()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(o.Cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_Overview)
    ->Args({2, 16, 0})
    ->Args({2, 16, 5})
    ->Args({1, 8, 0})
    ->Args({1, 8, 13})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// 8 GiB: the 1 GiB file eight times over, so that the page cache holds it
// and the figure is the engine's. Written, it is RF64: the overview goes
// through the 64-bit sizes' plan. The peer: the same 8 GiB read plainly on
// eight threads.
constexpr std::uint64_t kRf64Bytes = 8 * kFileBytes;

class RepeatedSource final : public ByteSource {
 public:
  explicit RepeatedSource(const ByteSource& once) : source(once) {}
  std::uint64_t Length() const override { return kRf64Bytes; }
  bool ReadAt(std::uint64_t pos, std::span<std::uint8_t> out) const override {
    while (!out.empty()) {
      const std::uint64_t at = pos % kFileBytes;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), kFileBytes - at));
      if (!source.ReadAt(at, out.first(n))) return false;
      out = out.subspan(n);
      pos += n;
    }
    return true;
  }

 private:
  const ByteSource& source;
};

void BM_PlainReadRf64(benchmark::State& state) {
  const FileByteSource file(path);
  const RepeatedSource big(file);
  for (auto _ : state) ReadAll(big, 8, kRf64Bytes);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRf64Bytes));
}
BENCHMARK(BM_PlainReadRf64)->Unit(benchmark::kMillisecond)->UseRealTime();

// Stereo 16 bit, 1920 columns; arg: offset bits.
void BM_OverviewRf64(benchmark::State& state) {
  const FileByteSource file(path);
  const RepeatedSource big(file);
  sonalt::Conversion conversion;
  conversion.OffsetBits = static_cast<unsigned>(state.range(0));
  const sonalt::ConversionPlan plan = sonalt::PlanConversion(conversion, big.Length());
  if (plan.Wave.Layout.Form != sonalt::Container::rf64) return state.SkipWithError("not planned as RF64");
  const DataView view(big, conversion, plan);
  for (auto _ : state) {
    const Overview o = ComputeOverview(view, {2, 16}, 1920);
    if (o.Cells.empty()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(o.Cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kRf64Bytes));
  state.counters["peak_rss_MiB"] = PeakRssMiB();
}
BENCHMARK(BM_OverviewRf64)->Arg(0)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();

sonalt::Conversion AdpcmStereo() {
  sonalt::Conversion c;
  c.Format.Encoding = sonalt::SampleEncoding::adpcm;
  c.Format.Bits = 4;
  c.Format.ByteRate = 44100;
  return c;
}

// The peer: libsndfile reading the header and the data chunk straight
// through the view, one producer for each of its small reads.
class UnbufferedDecoder {
 public:
  explicit UnbufferedDecoder(const PlaySource& s) : source(s) {
    SF_VIRTUAL_IO io{&Length, &SeekTo, &ReadBytes, &Write, &Tell};
    SF_INFO info{};
    file = sf_open_virtual(&io, SFM_READ, &info, this);
    channels = info.channels;
  }
  ~UnbufferedDecoder() {
    if (file) sf_close(file);
  }
  bool IsOpen() const { return file != nullptr; }
  // Whole frames as 16-bit LE into out; the bytes given.
  std::size_t Read(std::span<std::uint8_t> out) {
    shorts.resize(out.size() / 2);
    const sf_count_t got = sf_readf_short(file, shorts.data(), static_cast<sf_count_t>(shorts.size()) / channels);
    if (got <= 0) return 0;
    const std::size_t n = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels);
    std::memcpy(out.data(), shorts.data(), n * 2);
    return n * 2;
  }

 private:
  static sf_count_t Length(void* u) {
    const auto* d = static_cast<UnbufferedDecoder*>(u);
    return static_cast<sf_count_t>(d->source.HeaderBytes().size() + d->source.Data().DataSize());
  }
  static sf_count_t SeekTo(sf_count_t offset, int whence, void* u) {
    auto* d = static_cast<UnbufferedDecoder*>(u);
    const sf_count_t base = whence == SEEK_CUR ? d->at : whence == SEEK_END ? Length(u) : 0;
    d->at = std::clamp<sf_count_t>(base + offset, 0, Length(u));
    return d->at;
  }
  static sf_count_t ReadBytes(void* ptr, sf_count_t count, void* u) {
    auto* d = static_cast<UnbufferedDecoder*>(u);
    auto* dest = static_cast<std::uint8_t*>(ptr);
    const auto head = d->source.HeaderBytes();
    const auto headBytes = static_cast<sf_count_t>(head.size());
    sf_count_t done = 0;
    if (d->at < headBytes && count > 0) {
      const sf_count_t n = std::min(count, headBytes - d->at);
      std::memcpy(dest, head.data() + d->at, static_cast<std::size_t>(n));
      done += n;
      d->at += n;
    }
    if (done < count) {
      const std::size_t n = d->source.Data().Read(static_cast<std::uint64_t>(d->at - headBytes),
                                                  {dest + done, static_cast<std::size_t>(count - done)});
      done += static_cast<sf_count_t>(n);
      d->at += static_cast<sf_count_t>(n);
    }
    return done;
  }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Tell(void* u) { return static_cast<UnbufferedDecoder*>(u)->at; }

  const PlaySource& source;
  SNDFILE* file = nullptr;
  sf_count_t at = 0;
  int channels = 1;
  std::vector<short> shorts;
};

// The ADPCM state's overview of the whole file as the window computes it
// (1 MiB of frames at a time, decoded by libsndfile), the player's source
// and the peer above taking turns, so the load of the machine falls on
// both alike: the time is the source's, peer_over_source the ratio of
// their sums.
void BM_AdpcmOverview(benchmark::State& state) {
  const FileByteSource file(path);
  PlayOpenError error{};
  std::string detail;
  auto source = PlaySource::Open(file, AdpcmStereo(), error, detail);
  if (!source) return state.SkipWithError(detail.c_str());
  const PlayFormat f = source->Format();
  std::vector<std::uint8_t> chunk((1 << 20) / f.FrameBytes() * f.FrameBytes());
  double peerSeconds = 0, sourceSeconds = 0;
  const auto overview = [&](bool peer) {
    const auto began = std::chrono::steady_clock::now();
    OverviewBuilder builder({f.Channels, f.Bits}, source->Frames(), 1920);
    if (peer) {
      UnbufferedDecoder d(*source);
      while (const std::size_t n = d.IsOpen() ? d.Read(chunk) : 0) builder.Add(std::span(chunk).first(n));
    } else {
      source->Seek(0);
      while (const std::size_t n = source->Read(chunk)) builder.Add(std::span(chunk).first(n));
    }
    benchmark::DoNotOptimize(builder.Result().Cells.data());
    (peer ? peerSeconds : sourceSeconds) += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    return builder.FramesTaken() == source->Frames();
  };
  bool peerFirst = true;
  for (auto _ : state) {
    const double before = sourceSeconds;
    if (!overview(peerFirst) || !overview(!peerFirst)) return state.SkipWithError("short decode");
    peerFirst = !peerFirst;
    state.SetIterationTime(sourceSeconds - before);
  }
  state.counters["peer_s"] = peerSeconds / static_cast<double>(state.iterations());
  state.counters["peer_over_source"] = peerSeconds / sourceSeconds;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_AdpcmOverview)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);

SourceOpener AdpcmOpener(const FileByteSource& file) {
  return [&file] {
    PlayOpenError error{};
    std::string detail;
    return PlaySource::Open(file, AdpcmStereo(), error, detail);
  };
}

// The same overview split at block starts among arg 0 threads, a source
// each (1: the single-worker path above, without the peer's turns).
void BM_AdpcmOverviewThreads(benchmark::State& state) {
  const FileByteSource file(path);
  for (auto _ : state) {
    const auto o = ComputeDecodedOverview(AdpcmOpener(file), 1920, static_cast<unsigned>(state.range(0)));
    if (!o) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(o->Cells.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kFileBytes));
}
BENCHMARK(BM_AdpcmOverviewThreads)
    ->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Arg(13)
    ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The first look shown while the exact overview is computed: args blocks
// per column, threads.
void BM_AdpcmFirstLook(benchmark::State& state) {
  const FileByteSource file(path);
  for (auto _ : state) {
    const auto o = ComputeSampledDecodedOverview(AdpcmOpener(file), 1920, static_cast<std::uint32_t>(state.range(0)),
                                                 static_cast<unsigned>(state.range(1)));
    if (!o) return state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(o->Cells.data());
  }
}
BENCHMARK(BM_AdpcmFirstLook)
    ->Args({1, 1})->Args({2, 1})->Args({2, 4})->Args({2, 13})->Args({4, 13})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Every cell of 512 frames in mid-file: arg 0 stereo 16 bit (17 offsets ×
// 4 alignments), 1 the ADPCM state (17 offsets, decoded by libsndfile).
void BM_Sweep(benchmark::State& state) {
  const FileByteSource file(path);
  const bool adpcm = state.range(0) == 1;
  const sonalt::Conversion request = adpcm ? AdpcmStereo() : sonalt::Conversion{};
  for (auto _ : state) {
    auto cells = RenderSweep(file, request, kFileBytes / 2, 512);
    benchmark::DoNotOptimize(cells.data());
  }
}
BENCHMARK(BM_Sweep)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// 2048-point spectra for 800 columns over one second at 44.1 kHz.
void BM_Spectrogram(benchmark::State& state) {
  Spectrogram s(2048);
  std::vector<float> samples(44100);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(std::sin(i * 0.05));
  for (auto _ : state) {
    auto db = s.Compute(samples, 800);
    benchmark::DoNotOptimize(db.data());
  }
}
BENCHMARK(BM_Spectrogram)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MakeFile();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (made) std::filesystem::remove(path);
  return 0;
}
