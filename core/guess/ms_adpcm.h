#pragma once
// MS-ADPCM blocks as the guess reads them: a head for each channel
// (predictor index, delta, the first two samples), then 4-bit codes, high
// nibble first, the channels taking turns. The guess decodes them only to
// tell whether bytes are such blocks; what is heard, libsndfile decodes.

#include <cstdint>
#include <span>
#include <vector>

namespace sonalt {

// Whether block begins with a head an encoder writes: for each channel a
// predictor index 0..6 and a delta of 16..32767 (encoders never go below 16).
bool AdpcmHeadValid(std::span<const std::uint8_t> block, unsigned channels);

// The block's samples, channels interleaved, appended to out: the head's
// two of each channel, then one per code of the bytes there are (a block cut
// short by the end of a window gives fewer). A block shorter than its head
// gives none; a head no encoder writes still decodes, as a decoder would.
void DecodeAdpcmBlock(std::span<const std::uint8_t> block, unsigned channels, std::vector<std::int64_t>& out);

}  // namespace sonalt
