#pragma once
// The test-text dialog, template 130: volume, output frequency, channels,
// resolution, sampling frequency, initial phase and output time of a sine
// test text, and the file to write it to. The main dialog embeds one and
// runs it again for every request; each opening shows the defaults. The
// entry rules are core/sinetext's; this dialog reads the controls, shows the
// one message of the first refusal and asks for the file.

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace sonalt {

// The last accepted entries and file choice of the test dialog, for the
// whole program.
struct CTextWaveParam {
  CTextWaveParam();
  virtual ~CTextWaveParam() = default;

  int SamplingFrequency = 44100;
  double Unused = 0.0;  // kept in the record's layout; nothing reads it
  double InitialPhase = 0.0;
  int SampleBits = 16;
  int Volume = 100;
  std::string Folder;
  std::string FilePath;  // the file a sine run writes
  std::string FileName = "TextWave.txt";
};

inline CTextWaveParam TextWaveParam;
// The folder of the last chosen test-text file: the next choice starts there.
inline std::string TextTestFolder;

// Both back to the values of a program that has just started (tests).
void ResetTextTestState();

class CTextTestDlg : public Dialog {
 public:
  explicit CTextTestDlg(Host& host);

  // 1 when every entry is valid (the fields then hold them), 0 after the
  // failing entry's one message.
  int CheckInputData();
  int ReadOutputFrequency();
  int ReadSamplingFrequency();
  int ReadInitialPhase();
  int ReadOutputTime();
  void InitSamplingCombo();
  // The fields to the trace, after the dialog closed with OK.
  void TraceData();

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

 protected:
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;
  // Execute: the checks, then the file choice; stays open on any refusal.
  void OnOK() override;
};

}  // namespace sonalt
