// Undoing the bit delay over a 4 MiB chunk, each kernel, beside memcpy of
// the same chunk and the delay itself: the way back should cost what the
// way there costs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "core/convert/bit_advance.h"
#include "core/convert/bit_delay.h"
#include "core/convert/convert_job.h"

namespace {

std::vector<std::uint8_t> Chunk() {
  std::vector<std::uint8_t> b(sonalt::kCopyBufferBytes);
  std::mt19937 gen(1);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> src = Chunk();
  std::vector<std::uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), sonalt::kChunkBytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sonalt::kChunkBytes);
}
BENCHMARK(BM_Memcpy);

void BM_DelayBits(benchmark::State& state) {
  std::vector<std::uint8_t> buf = Chunk();
  std::uint16_t carry = 0;
  for (auto _ : state) {
    carry = sonalt::DelayBits(std::span<std::uint8_t>(buf.data(), sonalt::kChunkBytes), 5, carry);
    benchmark::DoNotOptimize(carry);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sonalt::kChunkBytes);
}
BENCHMARK(BM_DelayBits);

// Arg: the kernel level (sonalt::Isa: 0 plain, 1 SSE2, 2 AVX2); offset 5 bits.
void BM_AdvanceBits(benchmark::State& state) {
  std::vector<std::uint8_t> buf = Chunk();
  const auto isa = static_cast<sonalt::Isa>(state.range(0));
  for (auto _ : state) {
    sonalt::AdvanceBits(std::span<std::uint8_t>(buf.data(), sonalt::kChunkBytes), 5, buf[0], isa);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sonalt::kChunkBytes);
}
BENCHMARK(BM_AdvanceBits)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
