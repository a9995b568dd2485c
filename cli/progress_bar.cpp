/*
 * Draws a one-line percent bar on stderr, each redraw overwriting the last. Start sets the label,
 * Set moves the bar and Finish ends its line; a disabled bar only hands the label to the console.
 * The mutex keeps draws and error text from mixing.
 */
#include "cli/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace sonalt::cli {

namespace {

constexpr int kBarCells = 30;

}  // namespace

ProgressBar::ProgressBar(const Console& console, bool enabled) : console_(console), enabled_(enabled) {}

ProgressBar ProgressBar::ForTerminal(const Console& console) {
  return ProgressBar(console, !console.Quiet() && ::isatty(STDERR_FILENO) == 1);
}

void ProgressBar::Start(std::string_view label) {
  std::lock_guard lock(mutex_);
  label_.assign(label);
  percent_ = -1;
  if (!enabled_) {
    console_.Info(label_);
    return;
  }
  percent_ = 0;
  Draw();
}

void ProgressBar::Set(int percent) {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  percent = std::clamp(percent, 0, 100);
  // Callers may report after every chunk; output happens only when the whole percent changes.
  if (percent == percent_) return;
  percent_ = percent;
  Draw();
}

void ProgressBar::Finish() {
  if (!enabled_) return;
  std::lock_guard lock(mutex_);
  if (drawn_) std::fputc('\n', stderr);
  std::fflush(stderr);
  drawn_ = false;
}

void ProgressBar::Error(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (enabled_ && drawn_) {
    std::fputs("\r\033[K", stderr);  // clear the bar's line
    drawn_ = false;
  }
  console_.Error(text);
  if (enabled_ && percent_ >= 0) Draw();
}

// Callers hold mutex_ and keep percent_ within 0 to 100, or a cell count would go negative. 50
// fills 15 of the 30 cells, 99 fills 29.
void ProgressBar::Draw() {
  const int filled = percent_ * kBarCells / 100;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kBarCells - filled), '.');
  std::fprintf(stderr, "\r\033[K%s [%s] %3d%%", label_.c_str(), bar.c_str(), percent_);
  std::fflush(stderr);
  drawn_ = true;
}

}  // namespace sonalt::cli
