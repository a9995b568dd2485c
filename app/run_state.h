#pragma once
// The questions the main dialog asks about its runs, answered in one place
// from the words that describe them:
//
//   RawRunActive      from Execute's armed timer to the raw run's end
//   WorkerDone        0 while the raw run's copy worker copies a file
//   WorkerBusy        1 while a text or sine worker runs (process_state.h)
//   WorkerThread      the text or sine worker, set with WorkerBusy
//
// A raw run is driven by its timer on the window thread; text and sine runs
// work on one worker thread of their own. The two kinds may overlap: a text
// or sine run is refused only while another text or sine run works, and the
// popup stays shut while any worker works.

#include <atomic>

#include "app/process_state.h"

namespace sonalt {

struct RunState {
  bool RawRunActive = false;
  bool CopyWorkerDone = true;
  bool TextOrSineBusy = false;
  bool TextOrSineThread = false;
};

// The state as the words hold it now.
inline RunState ReadRunState(bool rawRunActive, const std::atomic<int>& workerDone) {
  return {rawRunActive, workerDone.load() == 1, WorkerBusy.load() != 0, WorkerThread.load() != nullptr};
}

// Any run at all: the raw run from Execute to its end (its copy worker
// included), or a text or sine worker from its start to its last step.
constexpr bool AnyRunActive(const RunState& s) {
  return s.RawRunActive || !s.CopyWorkerDone || s.TextOrSineBusy || s.TextOrSineThread;
}

// The right button's popup (the sine run's only way in).
constexpr bool MayOpenPopup(const RunState& s) {
  return s.CopyWorkerDone && !s.TextOrSineBusy && !s.TextOrSineThread;
}

// The text button, or the popup's command chosen after a run began.
constexpr bool MayStartTextOrSineRun(const RunState& s) { return !s.TextOrSineBusy && !s.TextOrSineThread; }

// A text or sine worker that ends gives the command buttons back unless a
// raw run still needs them off.
constexpr bool MayEnableCommandsAfterTextOrSine(const RunState& s) { return !s.RawRunActive; }

// OK, the close box and Escape: the text and sine workers use the dialog's
// data to their end; a copy worker is waited for when the window goes.
constexpr bool MayEndDialog(const RunState& s) { return !s.TextOrSineThread; }

// The raw run's timer tick takes the next file only once the copy worker of
// the last one is done.
constexpr bool MayTakeNextFile(const RunState& s) { return s.CopyWorkerDone; }

// Destroying the window while the copy worker copies: say so, then wait.
constexpr bool CopyWorkerToStop(const RunState& s) { return !s.CopyWorkerDone; }

// The two timers share OnTimer and are told apart by identifier alone.
constexpr bool IsSineTimer(unsigned id, unsigned sineTimerId) { return sineTimerId != 0 && id == sineTimerId; }

}  // namespace sonalt
