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

std::string OpenErrorText(const FileException& error) {
  std::string text;
  if (FileErrorText(text, error) != 0) FileErrorText(text, FileException::generic);
  return text;
}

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
                                     static_cast<std::uint32_t>(GetBlockAlign()), BaseSizeOf(DataType));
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
}

void CConvertDlg::OnTimer(unsigned id) {
  if (SineTimerId != 0 && id == SineTimerId) {
    RefreshSineProgress();
    return;
  }
  if (WorkerDone == 0) return;  // the copy worker still runs
  KillTimer(RunTimerId);

  const auto endRun = [this](std::string_view status) {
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
  ConvertSink& sink = *RunSink;

  const auto closeBoth = [this] {
    if (InputOpen.exchange(0) == 1) InputFile.Abort();
    if (OutputOpen.exchange(0) == 1) OutputFile.Abort();
  };

  if (!InputFile.Open(inputPath, File::modeRead | File::typeBinary, &InputError)) {
    MessageBox(OpenErrorText(InputError));
    return StartResult::inputNotOpened;
  }
  InputOpen = 1;
  try {
    InputLength = InputFile.GetLength();
  } catch (const FileException& e) {
    closeBoth();
    MessageBox(OpenErrorText(e));
    return StartResult::inputNotOpened;
  }

  const ConversionSettings settings{DataType, ChannelType, static_cast<std::uint32_t>(GetBlockAlign()),
                                    InsertOffSet, TopDeleteSize};
  const int baseSize = BaseSizeOf(DataType);
  // The list's sizes were checked at Execute; the file may have changed
  // since. Refuse rather than wrap.
  if (InputLength <= TopDeleteSize) {
    closeBoth();
    MessageBox(kTopDeleteTooLargeText);
    return StartResult::inputNotOpened;
  }
  if (!FitsWavFile(InputLength, TopDeleteSize, InsertOffSet, settings.BlockAlign, baseSize)) {
    closeBoth();
    MessageBox(kTooLargeForWavText);
    return StartResult::inputNotOpened;
  }
  const ConversionSizes sizes = PrepareConversionHeader(WaveHeader, InputLength, settings, sink);

  if (!OutputFile.Open(outputPath, File::modeCreate | File::modeWrite | File::typeBinary, &OutputError)) {
    MessageBox(OpenErrorText(OutputError));
    closeBoth();
    return StartResult::outputNotOpened;
  }
  OutputOpen = 1;
  WaveHeader.BuildHeader(baseSize);
  DumpHeader(WaveHeader);
  try {
    WriteFileHeader(OutputFile, WaveHeader, settings);
  } catch (const FileException& e) {
    // Nothing useful can follow in a file without its header: like an
    // output that cannot be opened.
    MessageBox(OpenErrorText(e));
    closeBoth();
    return StartResult::outputNotOpened;
  }

  ConvertJob.InputFile = &InputFile;
  ConvertJob.OutputFile = &OutputFile;
  ConvertJob.CancelRequest = &CancelRequest;
  ConvertJob.ProgressBar = &sink;
  ConvertJob.InputLength = InputLength;
  ConvertJob.InputOpen = &InputOpen;
  ConvertJob.OutputOpen = &OutputOpen;
  ConvertJob.WorkerDone = &WorkerDone;
  ConvertJob.StubBuf = StubBuf.get();
  ConvertJob.OffsetBits = static_cast<std::uint8_t>(InsertOffSet);
  ConvertJob.ExtraBytes = sizes.ExtraBytes;
  ConvertJob.TopDeleteSize = TopDeleteSize;
  ConvertJob.HeaderBytes = static_cast<std::uint32_t>(DataType == 0 ? kPcmHeaderBytes : kAdpcmHeaderBytes);
  ConvertJob.BaseSize = baseSize;
  ConvertJob.BlockAlign = settings.BlockAlign;
  ConvertJob.Outcome = ConvertOutcome::running;

  // The previous worker has set WorkerDone as its last step: its thread is
  // ending and waits for nothing.
  ConvertThread.Join();
  WorkerStarted = 1;
  CancelRequest = 0;
  WorkerDone = 0;
  if (!ConvertThread.Start([this] { ConvertThreadProc(&ConvertJob); })) {
    // Nobody may wait for a worker that does not exist.
    WorkerDone = 1;
    closeBoth();
    MessageBox(OpenErrorText(FileException(FileException::generic, 0, outputPath)));
    return StartResult::outputNotOpened;
  }
  return StartResult::workerStarted;
}

}  // namespace sonalt
