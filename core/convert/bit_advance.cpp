#include "core/convert/bit_advance.h"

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
// and the advance is a funnel shift of each word with its successor:
//   out[i] = (in[i] >> b) | (in[i + 1] << (64 - b)).
// Running from the start, every word still reads its successor's original
// bits, so the loop has no carried dependency. Each kernel shifts words
// from `from` while a successor is left among the whole words (below
// `last`) and returns the first word it left.

std::size_t ShiftWordsPlain(std::uint8_t* p, std::size_t from, std::size_t last, unsigned b) {
  for (std::size_t i = from; i < last; ++i) {
    Store64(p + 8 * i, (Load64(p + 8 * i) >> b) | (Load64(p + 8 * (i + 1)) << (64 - b)));
  }
  return last;
}

#if SONALT_X86
// Two words at a time.
SONALT_TARGET(SONALT_FEATURES_SSE2) std::size_t ShiftWordsSse2(std::uint8_t* p, std::size_t from, std::size_t last, unsigned b) {
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(b));
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(64 - b));
  std::size_t i = from;
  for (; i + 2 <= last; i += 2) {
    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * i));
    const __m128i succ = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8 * (i + 1)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8 * i),
                     _mm_or_si128(_mm_srl_epi64(cur, right), _mm_sll_epi64(succ, left)));
  }
  return i;
}

// Four words at a time, unrolled twice. All four loads come before the
// stores: the first half's successors reach into the second half.
SONALT_TARGET(SONALT_FEATURES_AVX2) std::size_t ShiftWordsAvx2(std::uint8_t* p, std::size_t from,
                                                               std::size_t last, unsigned b) {
  const __m128i right = _mm_cvtsi32_si128(static_cast<int>(b));
  const __m128i left = _mm_cvtsi32_si128(static_cast<int>(64 - b));
  std::size_t i = from;
  for (; i + 8 <= last; i += 8) {
    const __m256i lo = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * i));
    const __m256i loSucc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * (i + 1)));
    const __m256i hi = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * (i + 4)));
    const __m256i hiSucc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8 * (i + 5)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * i),
                        _mm256_or_si256(_mm256_srl_epi64(lo, right), _mm256_sll_epi64(loSucc, left)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8 * (i + 4)),
                        _mm256_or_si256(_mm256_srl_epi64(hi, right), _mm256_sll_epi64(hiSucc, left)));
  }
  return i;
}
#endif

// The widest kernel of isa takes what it can, the narrower ones the rest
// (the AVX-512 level has no kernel of its own here).
std::size_t ShiftWords(Isa isa, std::uint8_t* p, std::size_t last, unsigned b) {
  std::size_t i = 0;
#if SONALT_X86
  if (isa >= Isa::avx2) i = ShiftWordsAvx2(p, i, last, b);
  if (isa >= Isa::sse2) i = ShiftWordsSse2(p, i, last, b);
#else
  (void)isa;
#endif
  return ShiftWordsPlain(p, i, last, b);
}

// The rest a byte at a time over a copy that ends in next and zeros; also
// the whole rule where the machine is not little-endian.
void AdvanceBytes(std::uint8_t* p, std::size_t n, unsigned b, std::uint16_t next) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t b1 = i + 1 < n ? p[i + 1] : i + 1 == n ? next & 0xFFu : next >> 8;
    const std::uint32_t b2 = i + 2 < n ? p[i + 2] : i + 2 == n ? next & 0xFFu : i + 2 == n + 1 ? next >> 8 : 0;
    p[i] = static_cast<std::uint8_t>((p[i] | b1 << 8 | b2 << 16) >> b);
  }
}

}  // namespace

void AdvanceBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t next) {
  AdvanceBits(data, offsetBits, next, ChosenIsa());
}

void AdvanceBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t next, Isa isa) {
  if (offsetBits == 0) return;
  const unsigned b = offsetBits;
  std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  std::size_t done = 0;
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t words = n / 8;
    if (words > 0) {
      // The last whole word's successor: the bytes after it, then next.
      std::uint8_t after[16] = {};
      const std::size_t rest = n - 8 * words;
      std::memcpy(after, p + 8 * words, rest);
      after[rest] = static_cast<std::uint8_t>(next);
      after[rest + 1] = static_cast<std::uint8_t>(next >> 8);
      const std::uint64_t lastWord = (Load64(p + 8 * (words - 1)) >> b) | (Load64(after) << (64 - b));
      ShiftWords(IsaRuns(isa) ? isa : ChosenIsa(), p, words - 1, b);
      Store64(p + 8 * (words - 1), lastWord);
      done = 8 * words;
    }
  }
  AdvanceBytes(p + done, n - done, b, next);
}

}  // namespace sonalt
