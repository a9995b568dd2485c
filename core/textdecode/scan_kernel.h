#pragma once
// The vector kernels of the text decoder. The byte rules live in one place,
// the byte loop of TextDecoder::ParseTextBuff; a kernel is a shortcut it
// takes where no number runs in and no over-long number is being skipped.
// From state.i on, a kernel takes whole windows of up to 64 bytes while one
// fits the chunk with some bytes to spare, the output block has room for its
// samples and no progress step falls among its steps; every number of a
// window is complete in it, and the next window starts where no number runs
// in and no double-byte character is cut. It writes exactly the samples the
// byte loop would write for those bytes, leaves the sign the byte loop would
// carry, and counts the steps the byte loop would count (a double-byte
// character is one step). Where it takes nothing, state stays as it was.
//
// One kernel per instruction-set level (core/cpu/kernel_choice.h): the SSE2
// scanner, and the 64-byte block kernels for AVX2 and AVX-512. The AVX-512
// one is also built over portable intrinsics, so its rules are checked on
// every processor.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/cpu/kernel_choice.h"

namespace sonalt {

struct ScanState {
  std::uint32_t i;     // next byte; no number runs into it
  std::uint64_t k;     // steps left before the next progress step
  std::size_t outLen;  // bytes in the output block
  bool minus;          // the sign the next number gets
};

// eight: 8-bit samples (else 16-bit). buf[end] is readable.
using TextScanKernel = void (*)(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom,
                                bool eight, ScanState& state);

// The kernel of a level; null for plain (the byte loop alone).
TextScanKernel TextScanKernelOf(Isa isa);
// The kernel of ChosenIsa().
TextScanKernel ChosenTextScanKernel();

struct NamedTextScanKernel {
  std::string_view name;
  TextScanKernel kernel;  // null: the byte loop alone
};
// Every kernel that runs here, plain first, and the AVX-512 block kernel
// built over portable intrinsics (which runs everywhere).
std::vector<NamedTextScanKernel> TextScanKernelsToTest();

// The kernels themselves.
void ScanSse2(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom, bool eight,
              ScanState& state);
void Block64Avx2(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom, bool eight,
                 ScanState& state);
void Block64Avx512(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom, bool eight,
                   ScanState& state);
void Block64Avx512Portable(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom,
                           bool eight, ScanState& state);

}  // namespace sonalt
