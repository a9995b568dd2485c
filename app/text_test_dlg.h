#pragma once
// The test-text dialog, template 130: volume, output frequency, channels,
// resolution, sampling frequency, initial phase and output time of a sine
// test text. The main dialog embeds one and runs it again for every
// request. Its behaviour (data exchange, checks, file choice) comes with the
// sine run; the fields are here so the main dialog can own it.

#include <cstdint>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace sonalt {

class CTextTestDlg : public Dialog {
 public:
  explicit CTextTestDlg(Host& host);

  double OutputTime = 0.0;
  int ChannelCount = 0;
  int SampleBits = 0;
  double InitialPhase = 0.0;
  int SamplingFrequency = 0;
  double OutputFrequency = 440.0;
  sonalt::Edit* TimeEdit = nullptr;       // 1034
  sonalt::Edit* FrequencyEdit = nullptr;  // 1035
  sonalt::Edit* PhaseEdit = nullptr;      // 1032
  sonalt::ComboBox* SamplingCombo = nullptr;  // 1007
  int SampleBitsIndex = -1;
  std::uint32_t Volume = 0;
  int ChannelIndex = -1;
};

}  // namespace sonalt
