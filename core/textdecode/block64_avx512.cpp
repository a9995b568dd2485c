// The 64-byte block kernel for processors with the 512-bit byte permutes
// and compresses. Numbers are converted eight at a time: each is placed
// right-aligned in a 64-bit lane, at most its last eight digits, and a lane
// with a digit in front of its last limit ones is an over-long number,
// written saturated.
//
// block64_avx512_portable.cpp builds this same source over portable
// intrinsics (SONALT_BLOCK64_PORTABLE), so the tests compare it with the
// byte rules on processors without AVX-512 too.

#include "core/textdecode/scan_kernel.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#if defined(SONALT_BLOCK64_PORTABLE)
#define SONALT_BLOCK64_TARGET
#define SONALT_BLOCK64_NAME Block64Avx512Portable
#else
#include <immintrin.h>
#define SONALT_BLOCK64_TARGET SONALT_TARGET(SONALT_FEATURES_AVX512)
#define SONALT_BLOCK64_NAME Block64Avx512
#endif

#include "core/text/sjis.h"
#include "core/textdecode/scan_window.h"

namespace sonalt {

namespace {

struct Block64Tables {
  alignas(64) std::uint8_t iota[64];     // byte j: j
  alignas(64) std::uint8_t lane[4][64];  // byte 8n + j: 8r + n
  alignas(64) std::int8_t back[64];      // byte 8n + j: j - 7
  alignas(64) std::uint8_t weight[64];   // 10, 1, 10, 1, ...
};

constexpr Block64Tables MakeBlock64Tables() {
  Block64Tables t{};
  for (int j = 0; j < 64; ++j) {
    t.iota[j] = static_cast<std::uint8_t>(j);
    for (int r = 0; r < 4; ++r) t.lane[r][j] = static_cast<std::uint8_t>(8 * r + j / 8);
    t.back[j] = static_cast<std::int8_t>(j % 8 - 7);
    t.weight[j] = j % 2 == 0 ? 10 : 1;
  }
  return t;
}

constexpr Block64Tables kBlock64Tables = MakeBlock64Tables();

// Bytes in [lo, hi].
SONALT_BLOCK64_TARGET inline std::uint64_t InRange(__m512i x, std::uint8_t lo, std::uint8_t hi) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(static_cast<char>(lo))),
                                _mm512_set1_epi8(static_cast<char>(hi - lo)));
}

}  // namespace

#if !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12's headers start these intrinsics from an "undefined" register.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
SONALT_BLOCK64_TARGET void SONALT_BLOCK64_NAME(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out,
                                               std::size_t outRoom, bool eight, ScanState& state) {
  const Block64Tables& t = kBlock64Tables;
  const __m512i iota = _mm512_load_si512(t.iota);
  const __m512i back = _mm512_load_si512(t.back);
  const __m512i weight = _mm512_load_si512(t.weight);
  const __m512i hundred = _mm512_set1_epi32(0x00010064);  // 100, 1 per 16-bit pair
  const __m512i tenThousand = _mm512_set1_epi64(10000);
  const __m512i huge = _mm512_set1_epi64(99999999);
  const __m512i top = _mm512_set1_epi64(eight ? 255 : 32767);
  const __m512i bottom = _mm512_set1_epi64(eight ? 0 : 32768);  // magnitude of the most negative
  // Bit 8n + (7 - limit): lane n has more than limit digits.
  const std::uint64_t overLong = 0x0101010101010101ull << (eight ? 4 : 2);
  const std::size_t width = eight ? 1 : 2;

  std::uint32_t i = state.i;
  std::uint64_t k = state.k;
  std::size_t outLen = state.outLen;
  bool minus = state.minus;
  while (k >= 64 && std::uint64_t{i} + 64 <= end && outLen + 160 <= outRoom) {
    const __m512i x = _mm512_loadu_si512(buf + i);
    const __m512i d = _mm512_sub_epi8(x, _mm512_set1_epi8('0'));
    const std::uint64_t high = _mm512_movepi8_mask(x);
    WindowMasks m{_mm512_cmplt_epu8_mask(d, _mm512_set1_epi8(10)), _mm512_cmpeq_epi8_mask(x, _mm512_set1_epi8('-')),
                  0, 0, false, 0};
    m.dashParity = static_cast<std::uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(m.dash)), _mm_set1_epi8(-1), 0)));
    if (high != 0) {
      m.lead = InRange(x, 0x81, 0x9F) | InRange(x, 0xE0, 0xF5);
      m.trail = InRange(x, 0x40, 0x7E) | InRange(x, 0x80, 0xFC);
      m.trailAfter = IsSjisTrailByte(buf[i + 64]);
    }
    Window w;
    if (!TakeWindow(m, w)) break;
    const std::uint64_t starts = w.starts;
    const std::uint64_t lasts = w.lasts;
    const unsigned count = w.count;

    // Bit n: number n is negative.
    const std::uint64_t signs = _pext_u64(NegativeStarts(m, w, minus), starts);
    minus = SignOut(w, minus);

    const __m512i lastAt = _mm512_maskz_compress_epi8(lasts, iota);
    const __m512i startAt = _mm512_maskz_compress_epi8(starts, iota);
    for (unsigned r = 0; r < 4; ++r) {
      if (r >= 2 && 8 * r >= count) break;  // two rounds always: most windows need them
      const __m512i lane = _mm512_load_si512(t.lane[r]);
      const __m512i at = _mm512_add_epi8(_mm512_permutexvar_epi8(lane, lastAt), back);
      const std::uint64_t valid = _mm512_cmpge_epi8_mask(at, _mm512_permutexvar_epi8(lane, startAt));
      const __m512i digits = _mm512_maskz_permutexvar_epi8(valid, at, d);
      const __m512i pairs = _mm512_maddubs_epi16(digits, weight);
      const __m512i quads = _mm512_madd_epi16(pairs, hundred);
      __m512i value = _mm512_add_epi64(_mm512_mul_epu32(quads, tenThousand), _mm512_srli_epi64(quads, 32));
      value = _mm512_mask_mov_epi64(value, static_cast<__mmask8>(_pext_u64(valid, overLong)), huge);
      const auto negative = static_cast<__mmask8>(signs >> (8 * r));
      std::uint8_t* const dst = out + outLen + std::size_t{8} * r * width;
      if (eight) {
        value = _mm512_maskz_min_epu64(static_cast<__mmask8>(~negative), value, top);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst), _mm512_cvtepi64_epi8(value));
      } else {
        value = _mm512_min_epu64(value, _mm512_mask_blend_epi64(negative, top, bottom));
        value = _mm512_mask_sub_epi64(value, negative, _mm512_setzero_si512(), value);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm512_cvtepi64_epi16(value));
      }
    }
    outLen += count * width;
    i += w.cut;
    k -= w.steps;
  }
  state = {i, k, outLen, minus};
}
#if !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace sonalt

#endif
