#include "core/wave/panel_state.h"

#include "core/text/sjis.h"

namespace sonalt {

std::uint32_t FrequencyFieldValue(std::string_view text) {
  if (SjisLength(text) < 4) return 8000;
  std::uint32_t value = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < '0' || c > '9') break;
    value = value * 10u + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

std::optional<PanelState> ConsistentPanelState(ChannelMode channels, int bits, std::uint32_t f) {
  const bool stereo = channels == ChannelMode::stereo;
  const int ch = stereo ? kChannelStereo : kChannelMono;
  switch (bits) {
    case 4:
      if (!stereo) return std::nullopt;
      return PanelState{kDataTypeAdpcm, ch, kBlockSize1, kResolution4, f};
    case 8:
      return stereo ? PanelState{kDataTypePcm, ch, kBlockSize2, kResolution8, 2u * f}
                    : PanelState{kDataTypePcm, ch, kBlockSize1, kResolution8, f};
    case 16:
      return stereo ? PanelState{kDataTypePcm, ch, kBlockSize4, kResolution16, 4u * f}
                    : PanelState{kDataTypePcm, ch, kBlockSize2, kResolution16, 2u * f};
    default:
      return std::nullopt;
  }
}

}  // namespace sonalt
