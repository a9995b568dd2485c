#pragma once
// A guessed reading and the wave panel: which readings the panel's five
// states, its bit offset and its leading-delete field can say (the inverse
// of FormatOfPanel), and the conversion of any reading at the panel's rate.

#include <cstdint>
#include <optional>

#include "core/convert/conversion_stream.h"
#include "core/guess/reading.h"
#include "core/wave/panel_state.h"

namespace sonalt {

struct PanelReading {
  PanelState State;
  unsigned OffsetBits = 0;
  std::uint32_t Skip = 0;
  bool operator==(const PanelReading&) const = default;
};

// The leading-delete field's range.
inline constexpr std::uint64_t kMaxPanelSkip = 2147483646;

// The panel's state, offset and leading delete that read the bytes so, at
// frequency f; nothing for what the panel cannot say (PCM other than 8-bit
// unsigned and 16-bit little-endian, one or two channels; ADPCM other than
// stereo blocks of 1024 bytes; float; the laws; a skip beyond the field).
std::optional<PanelReading> PanelOfReading(const Reading& reading, std::uint32_t f);

// The conversion that reads the bytes so at the panel's rate (AIFF where a
// WAV header cannot declare it). Its skip is the reading's, moved down by
// whole frames to the first at or after the panel's own skip's frame, so
// the data before the reading's place stays in view.
Conversion ConversionOfReading(const Reading& reading, const Conversion& panel);

// The reading a conversion of ConversionOfReading stands for (its options
// are those `sonalt-cli guess` prints).
Reading ReadingOfConversion(const Conversion& conversion);

}  // namespace sonalt
