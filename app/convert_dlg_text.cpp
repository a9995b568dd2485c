// The text run (button 1028): every input file's decimal text becomes its
// own WAV file on a worker thread. The decoder, the names and the clash
// handling are core/textdecode's; the dialog prepares the header, starts
// the worker and carries the worker's window calls (progress bar, status
// line, the overwrite question, the buttons) over to the window thread.

#include <string>

#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "core/text/trace.h"
#include "core/textdecode/text_header.h"

namespace sonalt {
namespace {

constexpr unsigned kOverwriteQuestionStyle = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2;

class DialogTextRunWindow final : public TextRunWindow {
 public:
  explicit DialogTextRunWindow(CConvertDlg& dialog) : dlg(dialog) {}

  int GetPos() override {
    int position = 0;
    dlg.GetHost().Invoke([&] {
      if (dlg.ProgressBar != nullptr) position = dlg.ProgressBar->GetPos();
    });
    return position;
  }
  void SetPos(int position) override {
    dlg.GetHost().Invoke([&] {
      if (dlg.ProgressBar != nullptr) dlg.ProgressBar->SetPos(position);
    });
  }
  void DispStrToStatus(std::string_view text) override { dlg.DispStrToStatus(std::string(text).c_str()); }
  void NameTakenMeanwhile(const std::string& outPath, const std::string& writtenPath) override {
    if (writtenPath.empty()) dlg.DispStrToStatus(NoSerialNameText(outPath).c_str());
  }
  void DispDoingFileTitle(std::string_view name, std::string_view outPath) override {
    dlg.DispDoingFileTitle(std::string(name).c_str(), std::string(outPath).c_str());
  }
  bool AskOverwrite(std::string_view question, const std::string& /*path*/) override {
    int answer = IDNO;
    dlg.GetHost().Invoke([&] { answer = dlg.MessageBox(question, kOverwriteQuestionStyle); });
    return answer == IDYES;
  }
  void EnableControls(bool enable) override { dlg.EnableControls(enable); }

 private:
  CConvertDlg& dlg;
};

}  // namespace

void CConvertDlg::OnBtnText() {
  // A second click before the first run's worker has switched the buttons
  // off finds the run already marked busy.
  if (!MayStartTextOrSineRun(CurrentRunState())) return;
  UpdateData(false);
  TextResolution = TextResolutionOf(Resolution);
  // The panel check fills the format fields; the header is then completed
  // once for the whole run.
  if (!SetHeaderFromPanel()) {
    TraceOut("※　無効なヘッダです。PrepareHeadder()\n");
    return;
  }
  GetBlockAlign();  // with 4 bit it also shows the "1byte" choice
  if (PrepareHeadder(WaveHeader) == 0) return;

  // The last run's worker may still be showing its final message.
  if (TextThread.Joinable()) GetHost().WaitForWorker(TextThread);
  if (!MakeTextDecoder()) return;
  Decoder->TextResolution = TextResolution;
  Decoder->SampleCount = 0;
  CancelRequest = 0;

  TextRunPaths = InputList.Paths;
  TextRunFolder = OutFolderEdit != nullptr ? OutFolderEdit->GetWindowText() : InputList.OutFolder;
  TextRunHeader = WaveHeader;
  TextRunAutoSerial = AutoSerialName;

  WorkerBusy = 1;
  WorkerThread = &TextThread;
  if (!TextThread.Start([this] { TextDecodeThreadProc(); })) {
    WorkerThread = nullptr;
    WorkerBusy = 0;
    TraceOut("※　スレッド作成失敗。OnBtnText()\n");
  }
}

void CConvertDlg::TextDecodeThreadProc() {
  WorkerBusy = 1;
  EnableControls(false);
  DecodeAllFiles();
  // A raw run clicked in before this worker switched the buttons off still
  // needs them off.
  GetHost().Invoke([this] {
    if (MayEnableCommandsAfterTextOrSine(CurrentRunState())) EnableControls(true);
  });
  const std::string text = Decoder->FinishedText();
  WorkerBusy = 0;
  WorkerThread = nullptr;
  TraceOut(text);
  GetHost().Invoke([this, &text] { MessageBox(text); });
}

bool CConvertDlg::MakeTextDecoder() {
  if (!TextWindow) TextWindow = std::make_unique<DialogTextRunWindow>(*this);
  if (!Decoder) Decoder = std::make_unique<TextDecoder>(TextWindow.get());
  if (Decoder->ReadBuff != nullptr) return true;
  Decoder.reset();
  return false;
}

int CConvertDlg::DecodeAllFiles() {
  return Decoder->DecodeAllFiles(TextRunPaths, TextRunFolder, TextRunAutoSerial != 0, TextRunHeader);
}

}  // namespace sonalt
