#include "core/convert/bit_delay.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "core/convert/stream_words.h"
#include "core/cpu/kernel_choice.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define SONALT_X86 1
#endif

namespace sonalt {

namespace {

// On a little-endian machine eight bytes are one 64-bit word of the stream,
// so the delay is a funnel shift of each word with its predecessor:
//   out[i] = (in[i] << b) | (in[i - 1] >> (64 - b)).
// Running from the end, every word still reads its predecessor's original
// bits, so the loop has no carried dependency and vectorises. Each kernel
// shifts words 1 .. words - 1 and returns the number it left, from 1 up,
// to the scalar loop.

std::size_t ShiftWordsScalar(std::uint8_t* p, std::size_t top, unsigned b) {
  for (std::size_t i = top; i > 0; --i) {
    Store64(p + 8 * i, (Load64(p + 8 * i) << b) | (Load64(p + 8 * (i - 1)) >> (64 - b)));
  }
  return 0;
}

#if SONALT_X86
// Two words at a time.
SONALT_TARGET(SONALT_FEATURES_SSE2) std::size_t ShiftWordsSse2(std::uint8_t* p, std::size_t top, unsigned b) {
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(b));
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(64 - b));
  std::size_t i = top;  // the highest word not yet shifted
  for (; i >= 2; i -= 2) {
    const auto* cur = reinterpret_cast<const __m128i*>(p + 8 * (i - 1));
    const auto* prev = reinterpret_cast<const __m128i*>(p + 8 * (i - 2));
    const __m128i v = _mm_or_si128(_mm_sll_epi64(_mm_loadu_si128(cur), left),
                                   _mm_srl_epi64(_mm_loadu_si128(prev), right));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * (i - 1)), v);
  }
  return i;
}

// Four words at a time, unrolled twice.
SONALT_TARGET(SONALT_FEATURES_AVX2) std::size_t ShiftWordsAvx2(std::uint8_t* p, std::size_t top, unsigned b) {
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(b));
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(64 - b));
  std::size_t i = top;
  for (; i >= 8; i -= 8) {
    // Words i - 7 .. i; their predecessors i - 8 .. i - 1.
    const auto* hi = reinterpret_cast<const __m256i*>(p + 8 * (i - 3));
    const auto* hiPrev = reinterpret_cast<const __m256i*>(p + 8 * (i - 4));
    const auto* lo = reinterpret_cast<const __m256i*>(p + 8 * (i - 7));
    const auto* loPrev = reinterpret_cast<const __m256i*>(p + 8 * (i - 8));
    const __m256i h = _mm256_or_si256(_mm256_sll_epi64(_mm256_loadu_si256(hi), left),
                                      _mm256_srl_epi64(_mm256_loadu_si256(hiPrev), right));
    const __m256i l = _mm256_or_si256(_mm256_sll_epi64(_mm256_loadu_si256(lo), left),
                                      _mm256_srl_epi64(_mm256_loadu_si256(loPrev), right));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * (i - 3)), h);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * (i - 7)), l);
  }
  return i;
}

#endif

// The widest kernel of isa takes what it can, the narrower ones the rest
// (the AVX-512 level has no kernel of its own here).
std::size_t ShiftWords(std::uint8_t* p, std::size_t top, unsigned b, Isa isa) {
#if SONALT_X86
  if (isa >= Isa::avx2) top = ShiftWordsAvx2(p, top, b);
  if (isa >= Isa::sse2) top = ShiftWordsSse2(p, top, b);
#else
  (void)isa;
#endif
  return ShiftWordsScalar(p, top, b);
}

}  // namespace

std::uint16_t DelayBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t carry) {
  return DelayBits(data, offsetBits, carry, ChosenIsa());
}

std::uint16_t DelayBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t carry, Isa isa) {
  if (offsetBits == 0) return carry;
  const unsigned b = offsetBits;
  std::uint32_t c = carry & ((1u << b) - 1u);
  std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  std::size_t done = 0;

  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t words = n / 8;
    if (words > 0) {
      const auto out = static_cast<std::uint32_t>(Load64(p + 8 * (words - 1)) >> (64 - b));
      ShiftWords(p, words - 1, b, IsaRuns(isa) ? isa : ChosenIsa());
      Store64(p, (Load64(p) << b) | c);
      c = out;
      done = words * 8;
    }
  }
  // The rest a byte at a time; the carry holds up to 16 bits.
  for (std::size_t i = done; i < n; ++i) {
    const std::uint32_t v = (static_cast<std::uint32_t>(p[i]) << b) | c;
    p[i] = static_cast<std::uint8_t>(v);
    c = v >> 8;
  }
  return static_cast<std::uint16_t>(c);
}

}  // namespace sonalt
