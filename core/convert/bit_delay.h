#pragma once
// The bit delay: the copied bytes are one bit stream (bit j of byte i is
// stream bit 8i + j) that is delayed by 1..16 zero bits; the bits pushed
// past the end of a span come back as the carry and go into the next span
// or the tail. The defining rule takes 16-bit little-endian words,
//   W' = ((W << b) | carry) mod 65536, carry = W >> (16 - b),
// and an odd last byte B as V = (B << b) | carry, B' = V mod 256,
// carry = V >> 8. DelayBits writes the same bytes a funnel shift at a time.

#include <cstdint>
#include <span>

#include "core/cpu/kernel_choice.h"

namespace sonalt {

// Delays data in place by offsetBits (0..16; 0 changes nothing) with the
// carry left by the bytes before it (its low offsetBits bits are used) and
// returns the carry for the bytes after it. Spans may have any length; a
// stream cut into spans anywhere gives the bytes of the stream in one span.
// The kernel is the one of ChosenIsa(); the second form takes the one of
// isa instead (tests and benchmarks; a level that does not run here falls
// back to the chosen one).
std::uint16_t DelayBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t carry);
std::uint16_t DelayBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t carry, Isa isa);

}  // namespace sonalt
