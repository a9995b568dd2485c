#pragma once
// Eight bytes of a byte stream as one 64-bit word, for the bit shifts of
// the delay and its undoing. In host order on purpose: on a little-endian
// machine a funnel shift of such words is a shift of the bit stream (the
// callers' kernels are for x86).

#include <cstdint>
#include <cstring>

namespace sonalt {

inline std::uint64_t Load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

}  // namespace sonalt
