// Kernels of the text decoder and the sine text generator: the decoder over
// an in-memory sine text (16 bit, ", " separated, CR LF every 8 numbers)
// into a discarding output, and the generator for 60 s of 16-bit mono at
// 44100 Hz through its 1000-byte open-append-close buffer.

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
  explicit ViewFile(std::string_view text) : text_(text) {}
  std::size_t Read(void* buffer, std::size_t count) override {
    const std::size_t n = std::min(count, text_.size() - pos_);
    std::memcpy(buffer, text_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  std::uint64_t GetLength() const override { return text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

std::string SineText(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 64);
  char cell[16];
  for (long k = 0; text.size() < bytes; ++k) {
    const int v = static_cast<int>(32767.0 * __builtin_sin(static_cast<double>(k) * 0.0626893));
    const int n = std::snprintf(cell, sizeof cell, k == 0 ? "%d" : ", %d", v);
    text.append(cell, static_cast<std::size_t>(n));
    if (k % 8 == 7) text += "\r\n";
  }
  return text;
}

void BM_DecodeSineText(benchmark::State& state) {
  const std::string text = SineText(static_cast<std::size_t>(state.range(0)));
  sonalt::TextDecoder decoder;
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
BENCHMARK(BM_DecodeSineText)->Arg(16 << 20)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
