// The sine run: the right-button popup, the test-text dialog, the worker
// that writes the text and the 100 ms timer that moves the progress bar.
// The generator and its arithmetic are core/sinetext's.

#include <string>

#include "app/convert_dlg.h"
#include "app/preview_panel.h"
#include "app/process_state.h"
#include "core/convert/run_checks.h"
#include "core/sinetext/my_file_with_buff.h"
#include "core/text/trace.h"

namespace sonalt {
namespace {

constexpr unsigned kSineTimerPeriod = 100;  // ms
constexpr unsigned kLastTimerId = 10000;

}  // namespace

void CConvertDlg::OnRButtonUp(unsigned /*flags*/, Point point) {
  if (!MayOpenPopup(CurrentRunState())) return;
  TrackPopupMenu(PopupMenu, ClientToScreen(point));
}

void CConvertDlg::OnPreview() { OpenPreview(*this); }

void CConvertDlg::OnTextTest() {
  // The popup may have been chosen from after a run began.
  if (!MayStartTextOrSineRun(CurrentRunState())) return;
  // The last run's worker may still be showing its last message; the job
  // it has read is rewritten below.
  if (TextThread.Joinable()) GetHost().WaitForWorker(TextThread);
  if (TextTestDlg.DoModal() != IDOK) return;
  TextTestDlg.TraceData();

  SineTextJob& job = SineText.Job;
  job.InitialPhase = TextTestDlg.InitialPhase;
  job.OutputFrequency = TextTestDlg.OutputFrequency;
  job.OutputTime = TextTestDlg.OutputTime;
  job.ChannelCount = TextTestDlg.ChannelCount;
  job.SampleBits = TextTestDlg.SampleBits;
  job.Volume = static_cast<std::int32_t>(TextTestDlg.Volume);
  job.SamplingFrequency = static_cast<double>(TextTestDlg.SamplingFrequency);
  job.OutFilePath = TextWaveParam.FilePath;
  // The raw run's free-space check, against the most the text can take.
  if (CheckSineDiskFree(job)) {
    MessageBox(Text(MessageId::diskFull));
    return;
  }

  {
    // Created (or emptied) now, so a file of that name exists at once.
    CMyFileWithBuff out;
    out.SetOutFilePath(TextWaveParam.FilePath.c_str());
    out.SplitFilePath(false);
    out.CreateAndResetWriteFile();
  }

  if (SineTimerId != 0) KillTimer(SineTimerId);
  SineTimerId = 0;
  for (unsigned id = 1; id < kLastTimerId && SineTimerId == 0; ++id) {
    // SetTimer refuses an identifier in use, the run timer's among them.
    SineTimerId = SetTimer(id, kSineTimerPeriod);
  }

  // WorkerDone is left to the copy worker: the run timer ticks on while the
  // test dialog is open and may have started one, which a 1 here would hide
  // from the next tick.
  CancelRequest = 0;
  SineText.SineProgressCount = 0.0;
  SineText.SineProgressTotal = 100.0;

  // Busy from here on, not only once the thread has begun: a popup or a
  // click on 1028 in between must not start a second worker.
  WorkerBusy = 1;
  WorkerThread = &TextThread;
  if (!TextThread.Start([this] { SineTextThreadProc(); })) {
    WorkerThread = nullptr;
    WorkerBusy = 0;  // the timer's next tick sees the run over and stops
    TraceOut("※　スレッド作成失敗。OnTextTest()\n");
  }
}

void CConvertDlg::SineTextThreadProc() {
  WorkerBusy = 1;
  EnableControls(false);
  const int result = MakeSineTextData();
  // Decided on the window thread, where a raw run starts and ends: one that
  // began between two of its files still needs the buttons off.
  GetHost().Invoke([this] {
    if (MayEnableCommandsAfterTextOrSine(CurrentRunState())) EnableControls(true);
  });
  const std::string text = SineText.CompletionText(result);
  WorkerBusy = 0;
  WorkerThread = nullptr;
  TraceOut(text);
  GetHost().Invoke([this, &text] { MessageBox(text); });
}

int CConvertDlg::MakeSineTextData() { return SineText.MakeSineTextData(CancelRequest); }

void CConvertDlg::RefreshSineProgress() {
  if (ProgressBar != nullptr) ProgressBar->SetPos(SineText.ProgressPosition());
  UpdateData(false);
  // The timer ends with its run; a later run timer may get its identifier.
  const bool runOver = WorkerBusy == 0 || SineText.SineProgressCount.load() >= SineText.SineProgressTotal.load();
  if (runOver) {
    KillTimer(SineTimerId);
    SineTimerId = 0;
  }
}

}  // namespace sonalt
