/*
 * Decodes MS-ADPCM blocks into interleaved 16-bit sample values and tells whether a block's head
 * is plausible. Each block stands alone: its head supplies the predictor, step and two past
 * samples per channel, and every later 4-bit code updates that state. The head check is separate
 * and stricter, since the decoder clamps bad head values instead of refusing them.
 */
#include "core/guess/ms_adpcm.h"

#include <algorithm>
#include <array>

#include "core/wave/wave_format.h"
#include "core/wave/wave_header.h"

namespace sonalt {

namespace {

constexpr unsigned kPredictors = 7;
constexpr std::int32_t kMinDelta = 16;
// Far beyond any encoder's delta: keeps a decoded run of loud codes in range.
constexpr std::int32_t kMaxDelta = 1 << 24;
constexpr std::array<std::int32_t, 16> kAdaptation = {230, 230, 230, 230, 307, 409, 512, 614,
                                                      768, 614, 512, 409, 307, 230, 230, 230};

// Little-endian and sign-extended: bytes FE FF give -2. The caller must ensure that at + 1 is in
// range.
std::int32_t Int16At(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
}

// The coefficient pairs the fmt chunk declares, so the two cannot differ.
struct Coefficients {
  std::array<std::int32_t, kPredictors> First{}, Second{};
};
constexpr std::size_t kTailCoefficients = 10;  // after block align, bits, cbSize, samples per block, count
Coefficients TailCoefficients() {
  Coefficients c;
  const std::span<const std::uint8_t> tail(kAdpcmFmtTail);
  for (unsigned i = 0; i < kPredictors; ++i) {
    c.First[i] = Int16At(tail, kTailCoefficients + 4 * i);
    c.Second[i] = Int16At(tail, kTailCoefficients + 4 * i + 2);
  }
  return c;
}

}  // namespace

bool AdpcmHeadValid(std::span<const std::uint8_t> block, unsigned channels) {
  if (channels == 0 || block.size() < kAdpcmBlockHeadPerChannel * channels) return false;
  for (unsigned c = 0; c < channels; ++c) {
    if (block[c] >= kPredictors) return false;
    if (Int16At(block, channels + 2 * c) < kMinDelta) return false;
  }
  return true;
}

void DecodeAdpcmBlock(std::span<const std::uint8_t> block, unsigned channels, std::vector<std::int64_t>& out) {
  static const Coefficients kCoefficients = TailCoefficients();
  constexpr unsigned kMaxChannels = 2;
  if (channels == 0 || channels > kMaxChannels || block.size() < kAdpcmBlockHeadPerChannel * channels) return;
  std::array<std::int32_t, kMaxChannels> first{}, second{}, delta{}, newer{}, older{};
  for (unsigned c = 0; c < channels; ++c) {
    // Keeps the table index in range for a head that AdpcmHeadValid would reject.
    const unsigned p = std::min<unsigned>(block[c], kPredictors - 1);
    first[c] = kCoefficients.First[p];
    second[c] = kCoefficients.Second[p];
    delta[c] = std::max(Int16At(block, channels + 2 * c), kMinDelta);
    newer[c] = Int16At(block, 3 * channels + 2 * c);
    older[c] = Int16At(block, 5 * channels + 2 * c);
  }
  // The older sample comes first in time, so the head yields two frames before any code is read.
  for (unsigned c = 0; c < channels; ++c) out.push_back(older[c]);
  for (unsigned c = 0; c < channels; ++c) out.push_back(newer[c]);
  // The turn carries across bytes: with two channels the high nibble feeds channel 0 and the low
  // one channel 1; with one, both feed it.
  unsigned c = 0;
  for (std::size_t i = kAdpcmBlockHeadPerChannel * channels; i < block.size(); ++i) {
    for (const unsigned code : {static_cast<unsigned>(block[i] >> 4), block[i] & 15u}) {
      const std::int32_t signedCode = code >= 8 ? static_cast<std::int32_t>(code) - 16 : static_cast<std::int32_t>(code);
      // Coefficients are in 256ths, hence the shift by 8.
      const std::int64_t predicted = (std::int64_t{newer[c]} * first[c] + std::int64_t{older[c]} * second[c]) >> 8;
      const auto sample = static_cast<std::int32_t>(std::clamp<std::int64_t>(predicted + std::int64_t{signedCode} * delta[c], -32768, 32767));
      // Runs after the sample, which needs the old delta, and is indexed by the unsigned code.
      // From delta 16, code 7 gives 614 * 16 >> 8 = 38, while code 0 gives 14, raised to 16.
      delta[c] = std::clamp(static_cast<std::int32_t>((std::int64_t{kAdaptation[code]} * delta[c]) >> 8), kMinDelta, kMaxDelta);
      older[c] = newer[c];
      newer[c] = sample;
      out.push_back(sample);
      c = c + 1 == channels ? 0 : c + 1;
    }
  }
}

}  // namespace sonalt
