/*
 * Sets up, checks and reads the dialog for a sine test text. Opening fills the controls with
 * defaults; OK runs the checks one after another, then asks for a file, and the dialog closes only
 * when both succeed. A check returns 1 for a valid entry and otherwise shows its message. Sampling
 * frequency, phase and file go into the shared TextWaveParam, the other entries stay in the
 * dialog's fields.
 */
#include "app/text_test_dlg.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string_view>

#include "core/sinetext/sine_entry.h"
#include "core/convert/naming.h"
#include "core/text/trace.h"
#include "platform/ui/data_exchange.h"
#include "resources/resources.h"

namespace sonalt {
namespace {

// Added in this order; the sorted list shows them as text order.
constexpr std::array<std::string_view, 5> kSamplingItems = {"8000", "11025", "22050", "44100", "48000"};
constexpr std::string_view kDefaultSampling = "44100";

}  // namespace

// The application folder is still empty when the record is built.
CTextWaveParam::CTextWaveParam() { FilePath = Folder + "/" + FileName; }

void ResetTextTestState() {
  // Folder is empty in a fresh record, so FilePath becomes "/TextWave.txt".
  TextWaveParam = CTextWaveParam();
  TextTestFolder.clear();
}

CTextTestDlg::CTextTestDlg(Host& host) : Dialog(TextTestDialogTemplate(), host) {}

void CTextTestDlg::DoDataExchange(DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  // These four are only bound to pointers here; the Read methods parse their text later.
  DDX_Control(dx, kTestTimeEditId, TimeEdit);
  DDX_Control(dx, kTestFrequencyEditId, FrequencyEdit);
  DDX_Control(dx, kTestPhaseEditId, PhaseEdit);
  DDX_Control(dx, kTestSamplingComboId, SamplingCombo);
  DDX_Radio(dx, kTestRadio8BitId, SampleBitsIndex);
  DDX_Text(dx, kTestVolumeEditId, Volume);
  // Checks the Volume that the line above has just read, so the two must stay in this order.
  DDV_MinMaxUInt(dx, Volume, 0, 100);
  DDX_Radio(dx, kTestRadioStereoId, ChannelIndex);
}

bool CTextTestDlg::OnInitDialog() {
  Dialog::OnInitDialog();
  InitSamplingCombo();
  SampleBitsIndex = 0;
  ChannelIndex = 0;
  if (PhaseEdit != nullptr) PhaseEdit->SetWindowText("0");
  // Searched from the second item on: the one match in this list is exact.
  if (SamplingCombo != nullptr) SamplingCombo->SelectString(0, kDefaultSampling);
  if (FrequencyEdit != nullptr) FrequencyEdit->SetWindowText("440");
  OutputTime = 5.0;
  Volume = 100;
  if (TimeEdit != nullptr) TimeEdit->SetWindowText("5");
  // Moves the radio indexes and the volume set above into their controls. The time, frequency,
  // phase and sampling entries have no value exchange, which is why their controls were set
  // directly.
  UpdateData(false);
  return true;
}

void CTextTestDlg::InitSamplingCombo() {
  if (SamplingCombo == nullptr) return;
  for (std::string_view item : kSamplingItems) SamplingCombo->AddString(item);
}

int CTextTestDlg::ReadOutputFrequency() {
  // The qualifier picks the free function; without it the member of the same name would be found
  // first and the call would not compile.
  const EntryCheck check = sonalt::ReadOutputFrequency(GetDlgItemText(kTestFrequencyEditId), OutputFrequency);
  if (check.Result != 1) MessageBox(check.Message);
  return check.Result;
}

int CTextTestDlg::ReadSamplingFrequency() {
  const EntryCheck check = sonalt::ReadSamplingFrequency(GetDlgItemText(kTestSamplingComboId), SamplingFrequency);
  if (check.Result != 1) {
    MessageBox(check.Message);
    return check.Result;
  }
  // The shared record takes the value as soon as this entry passes, before the later checks and
  // the file choice.
  TextWaveParam.SamplingFrequency = SamplingFrequency;
  return 1;
}

int CTextTestDlg::ReadInitialPhase() {
  const EntryCheck check = sonalt::ReadInitialPhase(GetDlgItemText(kTestPhaseEditId), InitialPhase);
  if (check.Result != 1) {
    MessageBox(check.Message);
    return check.Result;
  }
  TextWaveParam.InitialPhase = InitialPhase;
  return 1;
}

int CTextTestDlg::ReadOutputTime() {
  const EntryCheck check = sonalt::ReadOutputTime(GetDlgItemText(kTestTimeEditId), OutputTime);
  if (check.Result != 1) MessageBox(check.Message);
  return check.Result;
}

int CTextTestDlg::CheckInputData() {
  // Has to come first: it fills the radio indexes translated below and checks the volume.
  if (!UpdateData(true)) return 0;
  if (ReadOutputFrequency() != 1) return 0;
  if (ReadSamplingFrequency() != 1) return 0;
  if (ReadInitialPhase() != 1) return 0;
  // Index 0 means 8 bit here and stereo below, so the defaults give 8 bits and 2 channels.
  SampleBits = SampleBitsIndex == 0 ? 8 : 16;
  ChannelCount = ChannelIndex == 0 ? 2 : 1;
  return ReadOutputTime();
}

void CTextTestDlg::OnOK() {
  if (CheckInputData() != 1) return;

  SaveFileRequest request;
  request.filters = {{"Select File", "*.*"}};
  request.startFolder = TextTestFolder;
  request.overwritePrompt = true;
  const std::optional<std::string> chosen = GetHost().GetSaveFileName(request);
  // Cancelling keeps the dialog open and the last folder and file as they were.
  if (!chosen) return;

  const std::string& path = *chosen;
  TextTestFolder = FolderOfPath(path);
  std::string file;
  std::string fold;
  SplitFileAndFold(path, file, fold);
  TextWaveParam.Folder = fold;
  TextWaveParam.FileName = file;
  TextWaveParam.FilePath = path;
  Dialog::OnOK();
}

void CTextTestDlg::TraceData() {
  char line[128];
  TraceOut("\n=================== CTextTestDlg Data Trace =====================\n");
  // The 0 flag without a width pads nothing, so 440 prints as 440.000000.
  std::snprintf(line, sizeof line, "出力周波数 = %0f\n", OutputFrequency);
  TraceOut(line);
  std::snprintf(line, sizeof line, "音量 = %d\n", static_cast<int>(Volume));
  TraceOut(line);
  std::snprintf(line, sizeof line, "サンプリング周波数 = %d\n", SamplingFrequency);
  TraceOut(line);
  std::snprintf(line, sizeof line, "チャンネル数 = %d\n", ChannelCount);
  TraceOut(line);
  std::snprintf(line, sizeof line, "分解能 = %d\n", SampleBits);
  TraceOut(line);
  std::snprintf(line, sizeof line, "初期位相 = %f\n", InitialPhase);
  TraceOut(line);
  std::snprintf(line, sizeof line, "出力時間 = %f\n", OutputTime);
  TraceOut(line);
  TraceOut("\n");
}

}  // namespace sonalt
