#pragma once
// What every text kernel decides the same way once it has the byte classes
// of a 64-byte window as bit masks (bit j for byte j): how far the window
// goes, where its numbers are, which bytes reset the sign and how many steps
// it counts. Only kernels include this; everything here has internal
// linkage, so each kernel's file compiles it for its own instruction set.

#include <bit>
#include <cstdint>
#include <cstring>

namespace sonalt {
namespace {

constexpr std::uint64_t kEvenBits = 0x5555555555555555ull;

// Bits [0, n), n <= 64.
inline std::uint64_t Below(unsigned n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// Bit j: parity of the set bits of x among [0, j], for kernels without a
// carry-less multiply.
inline std::uint64_t PrefixXor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

struct WindowMasks {
  std::uint64_t digit;  // '0'..'9'
  std::uint64_t dash;   // '-'
  std::uint64_t lead;   // Shift-JIS lead bytes
  std::uint64_t trail;  // Shift-JIS trail bytes
  bool trailAfter;      // the byte behind the window is a trail byte
  // Bit j: parity of the '-' among bytes [0, j] (a carry-less product of
  // dash and all ones, which each kernel has an instruction for).
  std::uint64_t dashParity;
};

struct Window {
  unsigned cut;          // bytes taken
  unsigned steps;        // progress steps they count
  std::uint64_t starts;  // first digit of each number
  std::uint64_t lasts;   // last digit of each number
  std::uint64_t resets;  // bytes from which the sign starts again from +
  std::uint64_t parity;  // bit j: parity of the '-' among bytes [0, j]
  std::uint64_t pairs;   // lead byte of each double-byte character
  unsigned count;        // numbers
};

// False when the window cannot be taken (its digits reach both ends).
//
// The byte rules reduce to runs. A number ends at its first non-digit; the
// sign of the next one is the parity of the '-' from the last reset before
// it: the byte that ended the previous number (a '-' there counts) or a
// double-byte character, whichever came later; with no reset in the window
// it starts from the carried sign. Neither a trail byte nor a double-byte
// character is ever a digit or '-', so a window that starts on a character
// boundary pairs its lead bytes alone: a candidate (a lead byte before a
// trail byte) that follows no candidate starts a character, and within a
// run of consecutive candidates every second one does.
inline bool TakeWindow(const WindowMasks& m, Window& w) {
  const auto reaching = static_cast<unsigned>(std::countl_one(m.digit));
  if (reaching == 64) return false;
  unsigned cut = 64 - reaching;
  std::uint64_t pairs = 0;
  const std::uint64_t candidates = m.lead & ((m.trail >> 1) | (std::uint64_t{m.trailAfter} << 63));
  if (candidates != 0) {
    const std::uint64_t runStarts = candidates & ~(candidates << 1);
    const std::uint64_t evenRuns = ((candidates + (runStarts & kEvenBits)) ^ candidates) & candidates;
    pairs = (evenRuns & kEvenBits) | (candidates & ~evenRuns & ~kEvenBits);
    // A character cut by the window's end is left to the next window (the
    // digits cannot reach the end then, so the cut was 64).
    if ((pairs >> 63) != 0) {
      cut = 63;
      pairs &= ~(1ull << 63);
    }
  }
  const std::uint64_t in = Below(cut);
  w.cut = cut;
  w.starts = m.digit & ~(m.digit << 1) & in;
  w.lasts = m.digit & ~(m.digit >> 1) & in;
  w.resets = (w.lasts << 1) | pairs;
  w.pairs = pairs;
  w.count = static_cast<unsigned>(std::popcount(w.starts));
  w.steps = cut - static_cast<unsigned>(std::popcount(pairs));
  w.parity = m.dashParity;
  return true;
}

// Takes only the bytes before cut, the first digit of a number of the
// window (so no number and no double-byte character is cut).
inline void CutBefore(Window& w, unsigned cut) {
  const std::uint64_t in = Below(cut);
  w.cut = cut;
  w.starts &= in;
  w.lasts &= in;
  w.resets &= in;
  w.pairs &= in;
  w.count = static_cast<unsigned>(std::popcount(w.starts));
  w.steps = cut - static_cast<unsigned>(std::popcount(w.pairs));
}

// The sign of a number that starts at s (or, for s = cut, the sign carried
// out of the window), from the carried sign minus.
inline bool SignAt(const Window& w, unsigned s, bool minus) {
  // Parity of the '-' among bytes [0, n).
  const auto before = [&w](unsigned n) { return n != 0 && ((w.parity >> (n - 1)) & 1) != 0; };
  const std::uint64_t r = w.resets & Below(s);
  if (r == 0) return minus != before(s);
  return before(s) != before(static_cast<unsigned>(63 - std::countl_zero(r)));
}

// Bit s set: the number that starts at s is negative. Its sign is the
// parity of the '-' from the last reset r before it: the parity before r is
// carried from r through the gap (no digit, no further reset) by an addition
// and lands on the start, where it is taken off the parity before s. Only
// the first number can have no reset before it; it starts from minus.
inline std::uint64_t NegativeStarts(const WindowMasks& m, const Window& w, bool minus) {
  const std::uint64_t before = w.parity << 1;  // bit j: parity among [0, j)
  const std::uint64_t gap = ~m.digit & ~w.resets;
  const std::uint64_t landed = (gap + ((before & w.resets) << 1)) & w.starts;
  const std::uint64_t first = w.starts & (0 - w.starts);
  const bool fromMinus = minus && (w.resets & (first - 1)) == 0;
  return (before & w.starts) ^ landed ^ (fromMinus ? first : 0);
}

// The sign carried out: a number that ends right at the cut leaves +, and
// its end byte is read again by whoever comes next.
inline bool SignOut(const Window& w, bool minus) {
  if (w.cut < 64 && ((w.resets >> w.cut) & 1) != 0) return false;
  return SignAt(w, w.cut, minus);
}

// The value of the len (1..8) ASCII digits at p, eight bytes read at once:
// the digits are moved to the top of the word (the bytes below become
// leading zeros) and combined pairwise.
inline std::uint32_t DigitsValue(const std::uint8_t* p, unsigned len) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  w <<= 8 * (8 - len);
  w = ((w & 0x0F0F0F0F0F0F0F0Full) * 2561) >> 8;
  w = ((w & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
  w = ((w & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
  return static_cast<std::uint32_t>(w);
}

// A number's sample (value is taken as the largest for an over-long one,
// which clamps to the saturated extreme), stored at out.
inline void PutSampleAt(std::uint8_t* out, std::uint32_t value, bool negative, bool eight) {
  std::int32_t sample;
  if (eight) {
    sample = negative ? 0 : static_cast<std::int32_t>(value < 255 ? value : 255);
  } else {
    const std::uint32_t top = 32767u + (negative ? 1u : 0u);
    const auto magnitude = static_cast<std::int32_t>(value < top ? value : top);
    sample = negative ? -magnitude : magnitude;
  }
  out[0] = static_cast<std::uint8_t>(sample);
  out[1] = static_cast<std::uint8_t>(sample >> 8);
}

}  // namespace
}  // namespace sonalt
