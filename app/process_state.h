#pragma once
// The words the main dialog shares with its text and sine workers, kept in
// one place so a test can put them back to their start values.
//
//   WorkerThread  the running text or sine worker, or none; while set the
//                 dialog refuses to end (OK, the close box, Escape)
//   WorkerBusy    1 while a text or sine worker runs; the popup stays shut
//   MainDialog    the main dialog, set when it is initialized; the workers
//                 reach it through this
//   AppFolder     the program file's folder without a trailing '/', empty
//                 until the main dialog is constructed (UI thread only)

#include <atomic>
#include <string>

namespace sonalt {

class CConvertDlg;
class Worker;

inline std::atomic<Worker*> WorkerThread{nullptr};
inline std::atomic<int> WorkerBusy{0};
inline std::atomic<CConvertDlg*> MainDialog{nullptr};
inline std::string AppFolder;

// Back to the values of a program that has just started.
inline void ResetProcessState() {
  WorkerThread.store(nullptr);
  WorkerBusy.store(0);
  MainDialog.store(nullptr);
  AppFolder.clear();
}

}  // namespace sonalt
