// The 64-byte block kernel for AVX2: the byte classes of a window in two
// 32-byte halves, then its first eight numbers four at a time, each in a
// 64-bit lane read from its first digit, converted by pairwise multiply-adds
// and clamped together.

#include "core/textdecode/scan_kernel.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#include "core/text/sjis.h"
#include "core/textdecode/scan_window.h"

namespace sonalt {

namespace {

#define SONALT_AVX2 SONALT_TARGET(SONALT_FEATURES_AVX2)

// Bytes in [lo, hi], as a bit mask.
SONALT_AVX2 inline std::uint32_t InRange(__m256i x, std::uint8_t lo, std::uint8_t hi) {
  const __m256i d = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(lo)));
  const __m256i in = _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(hi - lo))), d);
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(in));
}

SONALT_AVX2 inline std::uint64_t Join(std::uint32_t lo, std::uint32_t hi) { return lo | (std::uint64_t{hi} << 32); }

SONALT_AVX2 inline std::uint64_t PrefixXorClmul(std::uint64_t x) {
  return static_cast<std::uint64_t>(
      _mm_cvtsi128_si64(_mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(x)), _mm_set1_epi8(-1), 0)));
}

SONALT_AVX2 inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

}  // namespace

template <bool eight>
SONALT_AVX2 void Block64Avx2Of(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom,
                               ScanState& state) {
  const unsigned limit = eight ? 3 : 5;
  const std::size_t width = eight ? 1 : 2;
  const __m256i weight = _mm256_set1_epi16(0x010A);       // 10, 1 per byte pair
  const __m256i hundred = _mm256_set1_epi32(0x00010064);  // 100, 1 per 16-bit pair
  const __m256i tenThousand = _mm256_set1_epi64x(10000);
  const __m256i top = _mm256_set1_epi64x(eight ? 255 : 32767);
  const __m256i laneBit = _mm256_set_epi64x(8, 4, 2, 1);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i allOnes = _mm256_set1_epi8(-1);
  const __m256i oneBytes = _mm256_set1_epi8(1);
  const __m256i nine = _mm256_set1_epi8(9);
  const __m256i zeroChar = _mm256_set1_epi8('0');
  // Fewer bytes cleared than this: more than limit digits.
  const __m256i fewestCleared = _mm256_set1_epi64x(8 - limit);
  // The two low bytes (16-bit) or the low byte (8-bit) of each 64-bit lane,
  // packed at the bottom of its 128-bit half.
  const __m256i pick = eight ? _mm256_setr_epi8(0, 8, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 8, -1,
                                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1)
                             : _mm256_setr_epi8(0, 1, 8, 9, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 1, 8, 9,
                                                -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);

  std::uint32_t i = state.i;
  std::uint64_t k = state.k;
  std::size_t outLen = state.outLen;
  bool minus = state.minus;
  // The slack behind the window covers the eight-byte reads of its numbers.
  while (k >= 64 && std::uint64_t{i} + 72 <= end && outLen + 16 <= outRoom) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + i + 32));
    WindowMasks m{Join(InRange(a, '0', '9'), InRange(b, '0', '9')),
                  Join(static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, _mm256_set1_epi8('-')))),
                       static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, _mm256_set1_epi8('-'))))),
                  0, 0, false, 0};
    m.dashParity = PrefixXorClmul(m.dash);
    if ((_mm256_movemask_epi8(a) | _mm256_movemask_epi8(b)) != 0) {
      m.lead = Join(InRange(a, 0x81, 0x9F) | InRange(a, 0xE0, 0xF5), InRange(b, 0x81, 0x9F) | InRange(b, 0xE0, 0xF5));
      m.trail = Join(InRange(a, 0x40, 0x7E) | InRange(a, 0x80, 0xFC), InRange(b, 0x40, 0x7E) | InRange(b, 0x80, 0xFC));
      m.trailAfter = IsSjisTrailByte(buf[i + 64]);
    }
    Window w;
    if (!TakeWindow(m, w)) break;
    std::uint64_t starts = w.starts;
    const std::uint64_t negatives = NegativeStarts(m, w, minus);
    std::uint8_t* dst = out + outLen;
    // Four numbers (lanes past the last one convert what they read and are
    // stored into the slack, never counted).
    const auto four = [&]() SONALT_AVX2 __attribute__((always_inline)) {
      unsigned signs = 0;  // bit n: lane n is negative
      // Eight bytes from each number's first digit; past the last number s
      // is 64 and the lane reads the slack.
      const auto next = [&](unsigned n) __attribute__((always_inline)) -> long long {
        const auto s = static_cast<unsigned>(std::countr_zero(starts));
        starts &= starts - 1;
        signs |= static_cast<unsigned>((negatives >> (s & 63)) & 1) << n;
        return static_cast<long long>(Load64(buf + i + s));
      };
      const long long w0 = next(0);
      const long long w1 = next(1);
      const long long w2 = next(2);
      const long long w3 = next(3);
      const __m256i d = _mm256_sub_epi8(_mm256_set_epi64x(w3, w2, w1, w0), zeroChar);
      // Each lane's number ends at its first non-digit: the bits from there
      // on (the negated lowest bit of the non-digit bytes) are cleared, and
      // the digits are moved to the top of the lane by the bytes cleared,
      // the bytes below becoming leading zeros. A lane of eight digits is
      // over-long for either width.
      const __m256i nonDigit = _mm256_andnot_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(d, nine), d), allOnes);
      const __m256i after = _mm256_sub_epi64(zero, _mm256_and_si256(nonDigit, _mm256_sub_epi64(zero, nonDigit)));
      const __m256i cleared = _mm256_sad_epu8(_mm256_and_si256(after, oneBytes), zero);
      const __m256i v = _mm256_sllv_epi64(_mm256_andnot_si256(after, d), _mm256_slli_epi64(cleared, 3));
      const __m256i overLong = _mm256_cmpgt_epi64(fewestCleared, cleared);
      const __m256i neg = _mm256_cmpeq_epi64(_mm256_and_si256(_mm256_set1_epi64x(signs), laneBit), laneBit);
      const __m256i quads = _mm256_madd_epi16(_mm256_maddubs_epi16(v, weight), hundred);
      // Values fit the lanes' low halves.
      __m256i value = _mm256_add_epi64(_mm256_mul_epu32(quads, tenThousand), _mm256_srli_epi64(quads, 32));
      value = _mm256_or_si256(value, overLong);  // more than any clamp
      if constexpr (eight) {
        value = _mm256_andnot_si256(neg, _mm256_min_epu32(value, top));
      } else {
        value = _mm256_min_epu32(value, _mm256_sub_epi64(top, neg));  // 32768 for a negative one
        value = _mm256_sub_epi64(_mm256_xor_si256(value, neg), neg);
      }
      const __m256i packed = _mm256_shuffle_epi8(value, pick);
      const __m128i lo = _mm256_castsi256_si128(packed);
      const __m128i hi = _mm256_extracti128_si256(packed, 1);
      if constexpr (eight) {
        const int bytes = _mm_cvtsi128_si32(_mm_unpacklo_epi16(lo, hi));
        std::memcpy(dst, &bytes, 4);
        dst += 4;
      } else {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm_unpacklo_epi32(lo, hi));
        dst += 8;
      }
    };
    // Eight numbers a window, a fixed amount of work: a window with more is
    // cut before its ninth, which the next window starts with.
    four();
    four();
    if (starts != 0) CutBefore(w, static_cast<unsigned>(std::countr_zero(starts)));
    outLen += w.count * width;
    minus = SignOut(w, minus);
    i += w.cut;
    k -= w.steps;
  }
  state = {i, k, outLen, minus};
}

void Block64Avx2(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom, bool eight,
                 ScanState& state) {
  if (eight) {
    Block64Avx2Of<true>(buf, end, out, outRoom, state);
  } else {
    Block64Avx2Of<false>(buf, end, out, outRoom, state);
  }
}

}  // namespace sonalt

#endif
