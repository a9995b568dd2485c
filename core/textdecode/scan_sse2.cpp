// The SSE2 scanner: the byte classes of a 64-byte window in four 16-byte
// parts, each number then converted on its own.

#include "core/textdecode/scan_kernel.h"

#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "core/text/sjis.h"
#include "core/textdecode/scan_window.h"

namespace sonalt {

namespace {

// Bytes in [lo, hi], as a byte mask.
SONALT_TARGET(SONALT_FEATURES_SSE2) inline __m128i InRange(__m128i x, std::uint8_t lo, std::uint8_t hi) {
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
  // The subtraction wraps bytes below lo to large values, so one unsigned test covers both bounds:
  // for '0'..'9', '/' becomes 0xFF, its minimum with 9 is 9, and the compare fails.
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
}

SONALT_TARGET(SONALT_FEATURES_SSE2) inline std::uint64_t Bits(__m128i mask, int part) {
  return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(mask))} << (16 * part);
}

}  // namespace

SONALT_TARGET(SONALT_FEATURES_SSE2)
void ScanSse2(const std::uint8_t* buf, std::uint32_t end, std::uint8_t* out, std::size_t outRoom, bool eight,
              ScanState& state) {
  const unsigned limit = eight ? 3 : 5;
  const std::size_t width = eight ? 1 : 2;
  std::uint32_t i = state.i;
  std::uint64_t k = state.k;
  std::size_t outLen = state.outLen;
  bool minus = state.minus;
  // The slack behind the window covers the eight-byte reads of its numbers.
  while (k >= 64 && std::uint64_t{i} + 72 <= end && outLen + 160 <= outRoom) {
    WindowMasks m{0, 0, 0, 0, false, 0};
    std::uint64_t high = 0;
    __m128i x[4];
    for (int part = 0; part < 4; ++part) {
      x[part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buf + i + std::ptrdiff_t{16} * part));
      m.digit |= Bits(InRange(x[part], '0', '9'), part);
      m.dash |= Bits(_mm_cmpeq_epi8(x[part], _mm_set1_epi8('-')), part);
      // The mask gathers each byte's top bit, so high stays 0 for pure ASCII. Lead bytes start at
      // 0x81, so the pair masks can then remain empty.
      high |= Bits(x[part], part);
    }
    if (high != 0) {
      for (int part = 0; part < 4; ++part) {
        m.lead |= Bits(_mm_or_si128(InRange(x[part], 0x81, 0x9F), InRange(x[part], 0xE0, 0xF5)), part);
        m.trail |= Bits(_mm_or_si128(InRange(x[part], 0x40, 0x7E), InRange(x[part], 0x80, 0xFC)), part);
      }
      m.trailAfter = IsSjisTrailByte(buf[i + 64]);
    }
    m.dashParity = PrefixXor(m.dash);
    Window w;
    if (!TakeWindow(m, w)) break;
    std::uint64_t starts = w.starts;
    std::uint64_t lasts = w.lasts;
    const std::uint64_t negatives = NegativeStarts(m, w, minus);
    while (starts != 0) {
      const auto s = static_cast<unsigned>(std::countr_zero(starts));
      // No number is split by the cut, so the lowest bits of starts and lasts belong to the same
      // number.
      const auto l = static_cast<unsigned>(std::countr_zero(lasts));
      starts &= starts - 1;
      lasts &= lasts - 1;
      const unsigned len = l - s + 1;
      const std::uint32_t value = len > limit ? 0xFFFFFFFFu : DigitsValue(buf + i + s, len);
      // Two bytes are stored even for 8-bit samples; the next sample overwrites the extra one.
      PutSampleAt(out + outLen, value, ((negatives >> s) & 1) != 0, eight);
      outLen += width;
    }
    minus = SignOut(w, minus);
    // Digits touching the window's end are left for the next window: with 3 of them, cut is 61.
    i += w.cut;
    k -= w.steps;
  }
  state = {i, k, outLen, minus};
}

}  // namespace sonalt

#endif
