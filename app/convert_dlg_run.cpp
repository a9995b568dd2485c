// The raw-file run: Execute's checks, the 100 ms run timer that takes the
// files one by one, and the start of one file's copy worker. What happens
// to each file is the per-file step's (core/convert/run_step.h); the
// conversion is the panel's one description (PanelConversion), its writing
// the engine's; this file presents the step's answers: the questions, the
// messages and the window.
//
// The worker reaches the window only through Invoke (progress, messages),
// which the dialog's destruction keeps serving while it waits.

#include <algorithm>
#include <string>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "core/convert/run_checks.h"
#include "core/wave/panel_state.h"
#include "core/text/messages.h"

namespace sonalt {
namespace {

constexpr unsigned kRunTimerPeriod = 100;  // ms
constexpr unsigned kLastTimerId = 10000;   // identifiers are tried below this
constexpr unsigned kOverwriteQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

// The copy worker's progress and messages, carried out on the window thread.
class WindowConvertSink final : public ConvertSink {
 public:
  explicit WindowConvertSink(CConvertDlg& dialog) : dlg(dialog) {}

  // The start's 0 waits for the window, as the worker's first step; the
  // positions after it are posted, so the copy never waits for the window
  // between its pieces.
  void SetProgress(int position) override {
    auto show = [this, position] {
      if (dlg.ProgressBar != nullptr) dlg.ProgressBar->SetPos(position);
    };
    if (position == 0) {
      dlg.GetHost().Invoke(show);
    } else {
      dlg.GetHost().Post(show);
    }
  }
  void ShowMessage(std::string_view text) override {
    dlg.GetHost().Invoke([this, text] { dlg.MessageBox(text); });
  }

 private:
  CConvertDlg& dlg;
};

}  // namespace

bool CConvertDlg::ArmRunTimer() {
  for (unsigned id = 1; id < kLastTimerId; ++id) {
    // OnTimer tells the two timers apart by identifier alone.
    if (IsSineTimer(id, SineTimerId)) continue;
    RunTimerId = SetTimer(id, kRunTimerPeriod);
    if (RunTimerId != 0) return true;
  }
  return false;
}

void CConvertDlg::OnBtnEXE() {
  UpdateData(true);  // a failed range check has shown its message; the run goes on
  if (HasFiles == 0) {
    MessageBox(Text(MessageId::noFiles));
    return;
  }
  // A pipe, a device or a socket is named with its cause (its size would
  // only give the leading-delete text); a file gone since it was chosen is
  // the size check's, as it always was.
  for (const std::string& path : InputList.Paths) {
    if (!GetFileStatus(path)) continue;
    if (const std::optional<std::string> refusal = NotPlainFileText(path)) {
      MessageBox(*refusal);
      return;
    }
  }
  // The size limit depends on the settings each file will be converted
  // with, from the members as just read: the controls are not read a second
  // time, so a refused entry shows its message once and no other box
  // appears. An offset the panel will refuse counts as the largest it takes.
  std::uint32_t offset = 0;
  if (!GetOffsetFromCombo(offset)) offset = 0;
  // Files beyond the WAV limit are written as RF64.
  if (const auto refusal = CheckRunFiles(InputList, PanelConversion(std::min(offset, kMaxOffsetBits)))) {
    MessageBox(Text(*refusal));
    return;
  }

  EnableControls(false);
  UpdateData(false);
  Conversion.FileIndex = 0;
  if (!ArmRunTimer()) {
    MessageBox(Text(AppMessageId::noTimer));
    EnableControls(true);
    DispStrToStatus(std::string(Text(MessageId::runAborted)).c_str());
    UpdateData(false);
    return;
  }
  Conversion.WorkerDone = 1;
  RawRunActive = true;
}

void CConvertDlg::OnTimer(unsigned id) {
  if (IsSineTimer(id, SineTimerId)) {
    RefreshSineProgress();
    return;
  }
  if (!MayTakeNextFile(CurrentRunState())) return;  // the copy worker still runs
  KillTimer(RunTimerId);

  const auto endRun = [this](MessageId status) {
    RawRunActive = false;
    EnableControls(true);
    DispStrToStatus(std::string(Text(status)).c_str());
    UpdateData(false);
  };

  const ClashMode clash = AutoSerialName == 0 ? ClashMode::ask : ClashMode::serial;
  const NextFile next = DecideNextFile(InputList, Conversion.FileIndex, clash, Conversion.FreeSpace);
  if (next.Step != FileStep::runDone) {
    DispStrToStatus((next.Name + std::string(Text(MessageId::processingSuffix))).c_str());
    UpdateData(false);
  }

  bool convert = false;
  switch (next.Step) {
    case FileStep::runDone:
      MessageBox(Text(MessageId::runCompleted));
      endRun(MessageId::runCompleted);
      return;
    case FileStep::diskFull:
      MessageBox(Text(MessageId::diskFull));
      endRun(MessageId::runAborted);
      return;
    case FileStep::convert:
      convert = true;
      break;
    case FileStep::askOverwrite:
      // The question names the input, whose output would be replaced.
      convert = MessageBox(TextWith(MessageId::overwriteQuestion, next.Input), kOverwriteQuestionStyle) == IDYES;
      break;
    case FileStep::noSerialName:
      MessageBox(NoSerialNameText(next.Output));
      break;
    case FileStep::sameAsInput:
      MessageBox(SameAsInputText(next.Output));
      break;
    case FileStep::writtenBefore:  // the dialog asks instead; were it given, the serial name is free
      convert = true;
      break;
    case FileStep::skippedExists:  // not a choice of the dialog's
      break;
  }

  if (convert) {
    // A name another run takes while this file is written is not replaced.
    Conversion.NameClash = ClashAnswer(next, clash);
    switch (StartFileConversion(next.Input, next.Output)) {
      case StartResult::workerStarted:
        if (Conversion.WritesRf64) {
          DispStrToStatus((next.Name + std::string(Text(AppMessageId::processingRf64Suffix))).c_str());
          UpdateData(false);
        }
        break;
      case StartResult::settingsRefused:
        break;
      case StartResult::inputNotOpened:
      case StartResult::sizeRefused:
      case StartResult::outputNotOpened:
        // The run ends on the file that failed; its message has been shown.
        RawRunActive = false;
        EnableControls(true);
        return;
    }
  }

  ++Conversion.FileIndex;
  if (!ArmRunTimer()) {
    MessageBox(Text(AppMessageId::noTimer));
    endRun(MessageId::runAborted);
  }
}

sonalt::Conversion CConvertDlg::PanelConversion(std::uint32_t offsetBits) const {
  sonalt::Conversion c;
  c.Format = FormatOfPanel(PanelState{DataType, ChannelType, BlockSize, Resolution, TransRate}, WaveHeader.SampleRate);
  c.OffsetBits = offsetBits;
  c.Skip = TopDeleteSize;
  c.Choice = ContainerChoice::automatic;
  return c;
}

StartResult CConvertDlg::StartFileConversion(const std::string& inputPath, const std::string& outputPath) {
  if (!SetHeaderFromPanel()) return StartResult::settingsRefused;
  if (!RunSink) RunSink = std::make_unique<WindowConvertSink>(*this);
  return Conversion.StartFileConversion(inputPath, outputPath, PanelConversion(InsertOffSet), *RunSink);
}

}  // namespace sonalt
