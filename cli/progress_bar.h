#pragma once
// A one-line progress bar on standard error, drawn only when standard
// error is a terminal (and -q is not given). A worker thread may move it
// while the main thread waits; messages printed through it clear the line
// first so they never land inside the bar.

#include <mutex>
#include <string>
#include <string_view>

#include "cli/console.h"

namespace sonalt::cli {

class ProgressBar {
 public:
  // Draws when enabled; see ForTerminal.
  ProgressBar(const Console& console, bool shown);
  // Enabled when standard error is a terminal and the console is not quiet.
  static ProgressBar ForTerminal(const Console& console);

  ProgressBar(ProgressBar&&) = delete;

  // Starts a new bar with label (the status text); without a terminal the
  // label is printed as a status line instead.
  void Start(std::string_view label);
  // Percent 0..100; larger values show as full.
  void Set(int percent);
  // Ends the bar's line.
  void Finish();
  // Prints an error message on a line of its own.
  void Error(std::string_view text);

  bool Enabled() const { return enabled; }

 private:
  void Draw();  // with mutex held

  const Console& output;
  const bool enabled;
  std::mutex mutex;
  std::string caption;
  int shownPercent = -1;
  bool drawn = false;
};

}  // namespace sonalt::cli
