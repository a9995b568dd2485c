// The raw-file run: Execute's checks, the 100 ms run timer that takes the
// files one by one, and the start of one file's copy worker. The copy
// itself, the sizes and the header bytes are core/convert's; this file adds
// the questions, the messages and the window.
//
// The worker reaches the window only through Invoke (progress, messages),
// which the dialog's destruction keeps serving while it waits.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "app/convert_dlg.h"
#include "core/convert/run_checks.h"
#include "core/convert/sizes.h"
#include "core/text/file_error_text.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"

namespace sonalt {
namespace {

constexpr unsigned kRunTimerPeriod = 100;  // ms
constexpr unsigned kLastTimerId = 10000;   // identifiers are tried below this
constexpr unsigned kOverwriteQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

constexpr std::string_view kNoStubBufText = "スタブ用バッファが準備されていません";
constexpr std::string_view kNoTimerText = "タイマーIDの取得に失敗";

// The copy worker's progress and messages, carried out on the window thread.
class WindowConvertSink final : public ConvertSink {
 public:
  explicit WindowConvertSink(CConvertDlg& dialog) : dlg(dialog) {}

  void SetProgress(int position) override {
    dlg.GetHost().Invoke([this, position] {
      if (dlg.ProgressBar != nullptr) dlg.ProgressBar->SetPos(position);
    });
  }
  void ShowMessage(std::string_view text) override {
    dlg.GetHost().Invoke([this, text] { dlg.MessageBox(text); });
  }

 private:
  CConvertDlg& dlg;
};

// The block align each file's GetBlockAlign will give, from the members as
// Execute has just read them: the controls are not read a second time, so a
// refused entry shows its message once and no other box appears.
std::uint32_t BlockAlignOfMembers(int channelType, int resolution) {
  const int channels = channelType == kChannelStereo ? 2 : 1;
  int bits = 1;
  if (resolution == kResolution4) bits = 4;
  if (resolution == kResolution8) bits = 8;
  if (resolution == kResolution16) bits = 16;
  const int n = channels * (bits / 8);
  return n == 0 ? 1u : static_cast<std::uint32_t>(n);
}

}  // namespace

bool CConvertDlg::FileExists(const std::string& path) const { return sonalt::FileExists(path); }

int CConvertDlg::CheckDiskFree(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= InputList.Sizes.size()) return 0;
  const std::optional<std::uint64_t> free = FreeDiskSpace(InputList.OutFolder);
  if (!free) {
    TraceOut("※　空き容量を調べられません。確かめずに続けます。CheckDiskFree()\n\t" + InputList.OutFolder + "\n");
    return 0;
  }
  return *free < InputList.Sizes[static_cast<std::size_t>(index)] ? 1 : 0;
}

bool CConvertDlg::ArmRunTimer() {
  for (unsigned id = 1; id < kLastTimerId; ++id) {
    // OnTimer tells the two timers apart by identifier alone.
    if (SineTimerId != 0 && id == SineTimerId) continue;
    RunTimerId = SetTimer(id, kRunTimerPeriod);
    if (RunTimerId != 0) return true;
  }
  return false;
}

void CConvertDlg::OnBtnEXE() {
  UpdateData(true);  // a failed range check has shown its message; the run goes on
  if (HasFiles == 0) {
    MessageBox(kNoFilesText);
    return;
  }
  // The size limit depends on the settings each file will be converted
  // with; an offset the panel will refuse counts as the largest it takes.
  std::uint32_t offset = 0;
  if (!GetOffsetFromCombo(offset)) offset = 0;
  const auto refusal = CheckRunFiles(InputList, TopDeleteSize, std::min(offset, kMaxOffsetBits),
                                     BlockAlignOfMembers(ChannelType, Resolution), BaseSizeOf(DataType));
  if (refusal) {
    MessageBox(*refusal);
    return;
  }

  EnableControls(false);
  UpdateData(false);
  FileIndex = 0;
  if (StubBuf == nullptr) {
    MessageBox(kNoStubBufText);
    EnableControls(true);
    return;
  }
  std::memset(StubBuf.get(), 0, kStubBufBytes);
  if (!ArmRunTimer()) {
    MessageBox(kNoTimerText);
    EnableControls(true);
    DispStrToStatus(std::string(kRunAbortedText).c_str());
    UpdateData(false);
    return;
  }
  WorkerDone = 1;
  RawRunActive = true;
}

void CConvertDlg::OnTimer(unsigned id) {
  if (SineTimerId != 0 && id == SineTimerId) {
    RefreshSineProgress();
    return;
  }
  if (WorkerDone == 0) return;  // the copy worker still runs
  KillTimer(RunTimerId);

  const auto endRun = [this](std::string_view status) {
    RawRunActive = false;
    EnableControls(true);
    DispStrToStatus(std::string(status).c_str());
    UpdateData(false);
  };

  if (FileIndex >= InputList.Count) {
    MessageBox(kRunCompletedText);
    endRun(kRunCompletedText);
    return;
  }

  InputList.MakeOutFileName(FileIndex);
  std::string name;
  InputList.GetFolderName(name, FileIndex);
  DispStrToStatus((name + std::string(kProcessingSuffix)).c_str());
  UpdateData(false);

  if (CheckDiskFree(FileIndex) != 0) {
    MessageBox(kDiskFullText);
    endRun(kRunAbortedText);
    return;
  }

  bool convert = true;
  if (FileExists(InputList.OutPath)) {
    if (AutoSerialName == 0) {
      const std::string question = "[ " + InputList.Paths[static_cast<std::size_t>(FileIndex)] +
                                   " ]\n同名のファイルがあります。上書きしますか？";
      convert = MessageBox(question, kOverwriteQuestionStyle) == IDYES;
    } else if (InputList.MakeSerialName() == 0) {
      const std::string text = std::string(kNoSerialNameText) + InputList.OutPath + "\n";
      TraceOut(text);
      MessageBox(text);
      convert = false;
    }
  }

  if (convert) {
    switch (StartFileConversion(InputList.Paths[static_cast<std::size_t>(FileIndex)], InputList.OutPath)) {
      case StartResult::workerStarted:
      case StartResult::settingsRefused:
        break;
      case StartResult::inputNotOpened:
      case StartResult::outputNotOpened:
        // The run ends on the file that failed; its message has been shown.
        RawRunActive = false;
        EnableControls(true);
        return;
    }
  }

  ++FileIndex;
  if (!ArmRunTimer()) {
    MessageBox(kNoTimerText);
    endRun(kRunAbortedText);
  }
}

StartResult CConvertDlg::StartFileConversion(const std::string& inputPath, const std::string& outputPath) {
  if (!SetHeaderFromPanel()) return StartResult::settingsRefused;
  if (!RunSink) RunSink = std::make_unique<WindowConvertSink>(*this);
  const ConversionSettings settings{DataType, ChannelType, static_cast<std::uint32_t>(GetBlockAlign()),
                                    InsertOffSet, TopDeleteSize};
  const ConversionParts parts{InputFile,  OutputFile, InputError,    OutputError,    InputLength,    InputOpen,
                              OutputOpen, WorkerDone, WorkerStarted, CancelRequest, StubBuf.get(), ConvertJob};
  return sonalt::StartFileConversion(parts, inputPath, outputPath, WaveHeader, settings, *RunSink, [this] {
    // The previous worker has set WorkerDone as its last step: its thread
    // is ending and waits for nothing.
    ConvertThread.Join();
    return ConvertThread.Start([this] { ConvertThreadProc(&ConvertJob); });
  });
}

}  // namespace sonalt
