#include "core/convert/bit_delay.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace sonalt {

namespace {

std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

std::uint16_t DelayBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t carry) {
  if (offsetBits == 0) return carry;
  const unsigned b = offsetBits;
  std::uint32_t c = carry & ((1u << b) - 1u);
  std::uint8_t* p = data.data();
  const std::size_t n = data.size();
  std::size_t done = 0;

  // On a little-endian machine eight bytes are one 64-bit word of the
  // stream, so the delay is a funnel shift of each word with its
  // predecessor. Running from the end, every word still reads its
  // predecessor's original bits, and the loop has no carried dependency.
  if constexpr (std::endian::native == std::endian::little) {
    const std::size_t words = n / 8;
    if (words > 0) {
      const std::uint32_t out = static_cast<std::uint32_t>(Load64(p + 8 * (words - 1)) >> (64 - b));
      for (std::size_t i = words - 1; i > 0; --i) {
        const std::uint64_t cur = Load64(p + 8 * i);
        const std::uint64_t prev = Load64(p + 8 * (i - 1));
        Store64(p + 8 * i, (cur << b) | (prev >> (64 - b)));
      }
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
