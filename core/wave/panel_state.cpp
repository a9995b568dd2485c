/*
 * Turns the wave panel's settings into a WaveFormat. The frequency text becomes a number,
 * ConsistentPanelState picks the radio indexes and the transfer rate for it, and FormatOfPanel
 * translates those into the format. Values too large for 32 bits stop at 4294967295 on the way, so
 * they stay recognisable as out of range.
 */
#include "core/wave/panel_state.h"

#include <cstdint>

#include "core/text/sjis.h"

namespace sonalt {

std::uint32_t FrequencyFieldValue(std::string_view text) {
  if (SjisLength(text) < 4) return 8000;
  std::uint32_t value = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < '0' || c > '9') break;
    const auto digit = static_cast<std::uint32_t>(c - '0');
    // Tested before multiplying. At 429496729 a further 5 gives exactly 4294967295 and passes,
    // while a 6 lowers the limit to 429496728 and is caught.
    if (value > (UINT32_MAX - digit) / 10u) return UINT32_MAX;
    value = value * 10u + digit;
  }
  return value;
}

std::uint32_t DerivedTransRate(std::uint32_t bytesPerFrame, std::uint32_t f) {
  // Wrapped, 4 x 1073742074 would pass the field's range as 1000.
  const std::uint64_t rate = std::uint64_t{bytesPerFrame} * f;
  return rate > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(rate);
}

std::optional<PanelState> ConsistentPanelState(ChannelMode channels, int bits, std::uint32_t f) {
  const bool stereo = channels == ChannelMode::stereo;
  const int ch = stereo ? kChannelStereo : kChannelMono;
  switch (bits) {
    case 4:
      if (!stereo) return std::nullopt;
      // Two 4-bit samples fill one byte per stereo frame, so the transfer rate is f itself.
      return PanelState{kDataTypeAdpcm, ch, kBlockSize1, kResolution4, f};
    case 8:
      return stereo ? PanelState{kDataTypePcm, ch, kBlockSize2, kResolution8, DerivedTransRate(2, f)}
                    : PanelState{kDataTypePcm, ch, kBlockSize1, kResolution8, f};
    case 16:
      return stereo ? PanelState{kDataTypePcm, ch, kBlockSize4, kResolution16, DerivedTransRate(4, f)}
                    : PanelState{kDataTypePcm, ch, kBlockSize2, kResolution16, DerivedTransRate(2, f)};
    default:
      return std::nullopt;
  }
}

WaveFormat FormatOfPanel(const PanelState& panel, std::uint32_t sampleRate) {
  WaveFormat format;
  const bool pcm = panel.DataType == kDataTypePcm;
  format.Encoding = pcm ? SampleEncoding::pcm : SampleEncoding::adpcm;
  // PCM with the 4-bit radio is passed on as 4 bits, and EncodingProblem then refuses it.
  format.Bits = !pcm || panel.Resolution == kResolution4 ? 4 : panel.Resolution == kResolution8 ? 8 : 16;
  format.Channels = panel.ChannelType == kChannelStereo ? 2 : 1;
  format.SampleRate = sampleRate;
  // A rate set here is written to the header as it is; EffectiveByteRate derives one only when
  // none is set.
  format.ByteRate = panel.TransRate;
  return format;
}

}  // namespace sonalt
