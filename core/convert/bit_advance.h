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

namespace sonalt {

// data[i] becomes stream bits 8i + b .. 8i + b + 7 of data followed by next;
// offsetBits 0..16, 0 changes nothing.
void AdvanceBits(std::span<std::uint8_t> data, unsigned offsetBits, std::uint16_t next);

// The kernels AdvanceBits chooses from, for the tests and the benchmark; a
// kernel the processor lacks runs the next one down.
enum class AdvanceKernel { plain, sse2, avx2 };
void AdvanceBitsWith(AdvanceKernel kernel, std::span<std::uint8_t> data, unsigned offsetBits,
                     std::uint16_t next);

}  // namespace sonalt
