/*
 * Writes each text as one line and flushes it at once, remembering the first errno of a failed
 * flush of standard output for FinishStandardOutput to report at the end.
 */
#include "cli/console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace sonalt::cli {

namespace {

std::atomic<int> g_stdoutErrno{0};

void Line(std::FILE* to, std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::fwrite(text.data(), 1, text.size(), to);
  std::fputc('\n', to);
  if (std::fflush(to) != 0 && to == stdout && g_stdoutErrno.load() == 0) g_stdoutErrno.store(errno);
}

}  // namespace

int Console::FinishStandardOutput() {
  // ferror stays set after an earlier failed write, so a last flush that succeeds does not hide
  // it.
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (failed && g_stdoutErrno.load() == 0) g_stdoutErrno.store(errno);
  // EIO stands in when no errno was recorded, so a failure never returns 0.
  return failed ? (g_stdoutErrno.load() != 0 ? g_stdoutErrno.load() : EIO) : 0;
}

void Console::Error(std::string_view text) const { Line(stderr, text); }

void Console::Info(std::string_view text) const {
  if (!quiet_) Line(stderr, text);
}

void Console::Result(std::string_view text) const {
  if (!quiet_) Line(stdout, text);
}

}  // namespace sonalt::cli
