// Kernels of the text decoder and the sine text generator: the decoder, with
// each parser kernel this processor runs, over an in-memory sine text (16
// bit, ", " separated, CR LF every 8 numbers) and over the same samples with
// Shift-JIS words between them, into a discarding output; and the generator
// for 60 s of 16-bit mono at 44100 Hz through its 1000-byte
// open-append-close buffer.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <algorithm>
#include <string>
#include <unistd.h>

#include "core/sinetext/sine_text.h"
#include "core/textdecode/text_decoder.h"

namespace {

// Takes every write and keeps nothing but the count.
class NullFile : public sonalt::File {
 public:
  void Write(const void*, std::size_t count) override { length += count; }
  std::uint64_t GetPosition() const override { return length; }
  std::uint64_t GetLength() const override { return length; }
  std::uint64_t length = 0;
};

// Reads a text held elsewhere, without a copy of its own.
class ViewFile : public sonalt::File {
 public:
  explicit ViewFile(std::string_view all) : text(all) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, text.size() - pos);
    std::memcpy(buffer, text.data() + pos, n);
    pos += n;
    return n;
  }
  std::uint64_t GetLength() const override { return text.size(); }

 private:
  std::string_view text;
  std::size_t pos = 0;
};

// The sine samples of about bytes of plain text; with shiftJis, "、" in
// place of ", " and "データ" before each line break.
std::string SineText(std::size_t bytes, bool shiftJis) {
  std::string text;
  text.reserve(bytes * 5 / 4 + 64);
  char cell[16];
  std::size_t plain = 0;
  for (long k = 0; plain < bytes; ++k) {
    const int v = static_cast<int>(32767.0 * __builtin_sin(static_cast<double>(k) * 0.0626893));
    const int n = std::snprintf(cell, sizeof cell, "%d", v);
    if (k != 0) text += shiftJis ? "\x81\x41" : ", ";
    text.append(cell, static_cast<std::size_t>(n));
    plain += static_cast<std::size_t>(n) + (k == 0 ? 0 : 2);
    if (k % 8 == 7) {
      text += shiftJis ? "\x83\x66\x81\x5B\x83\x5E\r\n" : "\r\n";
      plain += 2;
    }
  }
  return text;
}

void DecodeText(benchmark::State& state, sonalt::TextScanKernel kernel, bool shiftJis) {
  const std::string text = SineText(16 << 20, shiftJis);
  sonalt::TextDecoder decoder;
  decoder.ScanKernel = kernel;
  decoder.TextResolution = 16;
  for (auto _ : state) {
    ViewFile input(text);
    NullFile output;
    decoder.OutFile = &output;
    benchmark::DoNotOptimize(decoder.DecodeOneFile(&input));
    benchmark::DoNotOptimize(output.length);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_MakeSineTextData(benchmark::State& state) {
  char path[] = "/tmp/sonalt-bench-sine-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd >= 0) ::close(fd);
  sonalt::SineTextGenerator generator;
  generator.Job.OutFilePath = path;
  generator.Job.SampleBits = 16;
  generator.Job.ChannelCount = 1;
  generator.Job.OutputTime = 60.0;
  std::atomic<bool> cancel{false};
  for (auto _ : state) benchmark::DoNotOptimize(generator.MakeSineTextData(cancel));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 44100 * 60));
  ::unlink(path);
}
BENCHMARK(BM_MakeSineTextData)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (const sonalt::NamedTextScanKernel& k : sonalt::TextScanKernelsToTest()) {
    if (k.name == "avx512-portable") continue;  // for the tests: correct, not fast
    for (const bool shiftJis : {false, true}) {
      const std::string name = std::string("BM_DecodeSineText/") + std::string(k.name) + (shiftJis ? "/shift-jis" : "/plain");
      benchmark::RegisterBenchmark(name.c_str(), DecodeText, k.kernel, shiftJis)->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
