#pragma once
// The five consistent states of the wave panel, as one pure function, so the
// command line and the dialog's handlers derive the same settings.
//
//   stereo 4 bit  -> ADPCM, 1byte, f
//   stereo 8 bit  -> PCM,   2byte, 2f
//   stereo 16 bit -> PCM,   4byte, 4f
//   mono 8 bit    -> PCM,   1byte, f
//   mono 16 bit   -> PCM,   2byte, 2f
//   mono 4 bit    -> refused
//
// The radio indexes are those of the dialog's groups (and the INI keys).

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/wave/wave_format.h"

namespace sonalt {

enum class ChannelMode { stereo, mono };

// Radio-group indexes.
inline constexpr int kDataTypePcm = 0, kDataTypeAdpcm = 1;
inline constexpr int kChannelStereo = 0, kChannelMono = 1;
inline constexpr int kBlockSize1 = 0, kBlockSize2 = 1, kBlockSize4 = 2;
inline constexpr int kResolution4 = 0, kResolution8 = 1, kResolution16 = 2;

struct PanelState {
  int DataType = kDataTypePcm;
  int ChannelType = kChannelStereo;
  int BlockSize = kBlockSize1;
  int Resolution = kResolution16;
  std::uint32_t TransRate = 0;  // bytes per second, 32-bit like the field

  bool operator==(const PanelState&) const = default;
};

// The frequency field's value for the transfer rate: fewer than 4 characters
// (Shift-JIS bytes, SjisLength) give 8000; otherwise the leading decimal
// digits (a non-digit ends the number); a value beyond 32 bits gives
// 4294967295, never a wrapped one.
std::uint32_t FrequencyFieldValue(std::string_view text);

// bytesPerFrame x f, or 4294967295 when the product does not fit 32 bits
// (every range check refuses it).
std::uint32_t DerivedTransRate(std::uint32_t bytesPerFrame, std::uint32_t f);

// The consistent state for channels and bits (4, 8 or 16) at frequency f;
// nothing for mono 4 bit or another number of bits. A transfer rate beyond
// 32 bits is 4294967295.
std::optional<PanelState> ConsistentPanelState(ChannelMode channels, int bits, std::uint32_t f);

// The header's bytes per sample frame for a BlockSize index: 1, 2 or 4.
inline constexpr std::uint16_t BlockAlignOfBlockSize(int blockSize) {
  return blockSize == kBlockSize1 ? 1 : blockSize == kBlockSize2 ? 2 : 4;
}

// The one description's format for the panel's state, sampleRate being the
// frequency field's decimal value: what the header of the state declares.
// PCM takes the bits of the resolution radio and the channels of the channel
// radio; ADPCM is always 4 bits (its fmt chunk says so whatever the radio);
// the byte rate is the transfer-rate field as it stands. The block-size
// radio declares nothing: the block align follows channels and bits.
WaveFormat FormatOfPanel(const PanelState& panel, std::uint32_t sampleRate);

}  // namespace sonalt
