// The AVX-512 block kernel's own source, built a second time over SIMDe's
// portable intrinsics, so its clamps, masks and permutations are compared
// with the byte rules on every processor. The few intrinsics SIMDe lacks
// are written out below by their definitions in the instruction set
// reference, one element at a time.

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <cstdint>
#include <cstring>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>
#include <simde/x86/clmul.h>

namespace sonalt {
namespace {

simde__m512i PortableMaskzCompressEpi8(std::uint64_t k, simde__m512i a) {
  std::uint8_t in[64], packed[64] = {};
  std::memcpy(in, &a, 64);
  unsigned n = 0;
  for (unsigned j = 0; j < 64; ++j) {
    if ((k >> j) & 1) packed[n++] = in[j];
  }
  simde__m512i r;
  std::memcpy(&r, packed, 64);
  return r;
}

// Each 64-bit lane truncated to its low bytes, packed, the rest zero.
template <typename T>
simde__m128i PortableTruncate(simde__m512i a) {
  std::uint64_t lanes[8];
  std::memcpy(lanes, &a, 64);
  T packed[16 / sizeof(T)] = {};
  for (unsigned n = 0; n < 8; ++n) packed[n] = static_cast<T>(lanes[n]);
  simde__m128i r;
  std::memcpy(&r, packed, 16);
  return r;
}

std::uint64_t PortablePext(std::uint64_t x, std::uint64_t mask) {
  std::uint64_t r = 0;
  unsigned n = 0;
  for (unsigned j = 0; j < 64; ++j) {
    if ((mask >> j) & 1) r |= ((x >> j) & 1) << n++;
  }
  return r;
}

}  // namespace
}  // namespace sonalt

// SIMDe 0.7.4 names its two-operand multiply-add with four parameters.
#undef _mm512_madd_epi16
#define _mm512_madd_epi16(a, b) simde_mm512_madd_epi16(a, b)
#define _mm512_maskz_compress_epi8(k, a) PortableMaskzCompressEpi8(k, a)
#define _mm512_cvtepi64_epi8(a) PortableTruncate<std::uint8_t>(a)
#define _mm512_cvtepi64_epi16(a) PortableTruncate<std::uint16_t>(a)
#define _pext_u64(x, mask) PortablePext(x, mask)
#define __mmask8 simde__mmask8

#define SONALT_BLOCK64_PORTABLE 1
#include "block64_avx512.cpp"  // NOLINT(bugprone-suspicious-include): the same source, rebuilt

#endif
