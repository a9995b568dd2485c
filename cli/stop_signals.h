#pragma once
// SIGINT, SIGTERM and SIGHUP ask a run to stop after its current chunk or
// sample, as the dialog's stop does, so that what was written stays a valid
// shorter file. The handler does no work: it stores the signal's number in
// one flag and 1 in each cancel word that follows it; the runs poll their
// words as they always do.

#include <atomic>
#include <csignal>

namespace sonalt::cli {

class StopSignals {
 public:
  // Installs the handlers for the object's lifetime (a signal ignored at
  // start stays ignored, as nohup wants); the previous ones come back with
  // the destructor. One object at a time.
  StopSignals();
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // word is set to 1 by every stop signal from now on, and at once when
  // one came already. At most four words; they must outlive this object.
  void Follow(std::atomic<int>& word);

  // The number of the last stop signal since construction, or 0.
  int Received() const;

 private:
  struct sigaction previous[3];
};

}  // namespace sonalt::cli
