// The bit delay and its undoing against a plain copy of the same 4 MiB
// chunk: the copy is what the worker's loop costs without any work, so both
// should stay within a small factor of it (the goal: at least half its
// throughput).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <span>
#include <vector>

#include "core/convert/bit_advance.h"
#include "core/convert/bit_delay.h"
#include "core/convert/conversion_writer.h"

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

// In place over the chunk, with the carry running on as in the worker.
void BM_DelayBits(benchmark::State& state) {
  std::vector<std::uint8_t> buf = Chunk();
  const auto bits = static_cast<unsigned>(state.range(0));
  std::uint16_t carry = 0;
  for (auto _ : state) {
    carry = sonalt::DelayBits(std::span<std::uint8_t>(buf.data(), sonalt::kChunkBytes), bits, carry);
    benchmark::DoNotOptimize(carry);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * sonalt::kChunkBytes);
}
BENCHMARK(BM_DelayBits)->Arg(1)->Arg(5)->Arg(8)->Arg(13)->Arg(16);

// Arg: the kernel level (sonalt::Isa: 0 plain, 1 SSE2, 2 AVX2); offset 5
// bits, the chunk followed by its own first bytes.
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
