#pragma once
// The raw-file conversion engine as the dialog owns it: the copy worker runs
// on a Worker of the dialog's host, so the window thread can wait for it and
// keep serving the worker's progress and messages meanwhile.

#include <atomic>

#include "core/convert/file_conversion.h"
#include "platform/ui/worker.h"

namespace sonalt {

class DialogConversion final : public FileConversion {
 public:
  DialogConversion(Host& host, std::atomic<int>& cancelRequest) : FileConversion(&cancelRequest), ConvertWorker(host) {}

  void Join() override { ConvertWorker.Join(); }

  Worker ConvertWorker;

 protected:
  bool StartWorker() override {
    // The previous worker has set WorkerDone as its last step: its thread
    // is ending and waits for nothing.
    ConvertWorker.Join();
    return ConvertWorker.Start([this] { CopyFile(); });
  }
};

}  // namespace sonalt
