#pragma once
// Undoing the bit delay: the data bytes of a WAV made with a delay of b bits
// are one bit stream (bit j of byte i is stream bit 8i + j) that starts with
// b zero bits; advancing it by b bits gives back the bytes it was made of,
// followed by the tail the delay pushed out, now shifted down.
//
// In place, a span at a time: each byte takes its bits from the bytes after
// it, so a span needs the two bytes that follow it in the stream (next, as
// a little-endian word; 0 past the end). A stream cut into spans anywhere,
// each given its follower's first two bytes as they were before any
// advance, gives the bytes of the stream advanced in one span.

#include <cstdint>
#include <span>

#include "core/cpu/kernel_choice.h"

namespace sonalt {

// data[i] becomes stream bits 8i + b .. 8i + b + 7 of data followed by next;
// offsetBits 0..16, 0 changes nothing. The kernel is the one of
// ChosenIsa(); the second form takes the one of isa instead (tests and
// benchmarks; a level that does not run here falls back to the chosen one).
void AdvanceBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t next);
void AdvanceBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t next, Isa isa);

}  // namespace sonalt
