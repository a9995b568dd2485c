/*
 * Redraws one line of standard error in place as work moves on. Start sets the label and draws 0
 * percent, Set redraws when the whole percent changes, and Finish moves to the next line. One
 * mutex guards the label, the percent and the drawn flag, so a worker's redraw and a message from
 * another thread cannot mix.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace sonalt::cli {

namespace {

constexpr int kBarCells = 30;

}  // namespace

ProgressBar::ProgressBar(const Console& console, bool shown) : output(console), enabled(shown) {}

ProgressBar ProgressBar::ForTerminal(const Console& console) {
  return ProgressBar(console, !console.Quiet() && ::isatty(STDERR_FILENO) == 1);
}

void ProgressBar::Start(std::string_view label) {
  std::lock_guard lock(mutex);
  caption.assign(label);
  shownPercent = -1;
  if (!enabled) {
    output.Status(caption);
    return;
  }
  shownPercent = 0;
  Draw();
}

void ProgressBar::Set(int percent) {
  if (!enabled) return;
  std::lock_guard lock(mutex);
  percent = std::clamp(percent, 0, 100);
  if (percent == shownPercent) return;
  shownPercent = percent;
  Draw();
}

void ProgressBar::Finish() {
  if (!enabled) return;
  std::lock_guard lock(mutex);
  if (drawn) std::fputc('\n', stderr);
  std::fflush(stderr);
  drawn = false;
}

void ProgressBar::Error(std::string_view text) {
  std::lock_guard lock(mutex);
  if (enabled && drawn) {
    std::fputs("\r\033[K", stderr);  // clear the bar's line
    drawn = false;
  }
  output.Error(text);
  // shownPercent is -1 until an enabled Start, so an earlier error brings up no bar.
  if (enabled && shownPercent >= 0) Draw();
}

void ProgressBar::Draw() {
  // Integer division rounds down: 50 percent fills 15 of the 30 cells, 99 fills 29, and only 100
  // fills them all.
  const int filled = shownPercent * kBarCells / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarCells - filled), '.');
  std::fprintf(stderr, "\r\033[K%s [%s] %3d%%", caption.c_str(), bar.c_str(), shownPercent);
  std::fflush(stderr);
  drawn = true;
}

}  // namespace sonalt::cli
