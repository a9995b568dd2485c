/*
 * Formats messages as prefixed lines for standard error, and writes results and JSON objects to
 * standard output. Error and Info also add their text to one buffer that TakeMessages empties, so
 * a caller must take or forget it between files, or their causes run together. The first write
 * error seen on standard output is kept for the whole process until FinishStandardOutput reports
 * it.
 */
#include "cli/console.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace sonalt::cli {

namespace {

std::atomic<int> g_stdoutErrno{0};

void Line(std::FILE* to, std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::fwrite(text.data(), 1, text.size(), to);
  std::fputc('\n', to);
  // Saved at once, since later calls may overwrite errno.
  if (std::fflush(to) != 0 && to == stdout && g_stdoutErrno.load() == 0) g_stdoutErrno.store(errno);
}

}  // namespace

int Console::FinishStandardOutput() {
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (failed && g_stdoutErrno.load() == 0) g_stdoutErrno.store(errno);
  // The stream's error flag can be set with no errno kept; EIO then stands in, so a failure never
  // returns 0.
  return failed ? (g_stdoutErrno.load() != 0 ? g_stdoutErrno.load() : EIO) : 0;
}

std::string MessageLine(std::string_view file, std::string_view text) {
  constexpr std::string_view kProgram = "sonalt-cli: ";
  if (text.starts_with(kProgram)) text.remove_prefix(kProgram.size());
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::string named(file);
  // With no file given, "[ a.bin ]\nNot found" becomes "sonalt-cli: a.bin: Not found"; if a
  // different file is given, the box line stays in the text.
  if (text.starts_with("[ ")) {
    const std::size_t end = text.find(" ]\n");
    if (end != std::string_view::npos) {
      const std::string_view boxed = text.substr(2, end - 2);
      if (named.empty()) named = boxed;
      if (named == boxed) text.remove_prefix(end + 3);
    }
  }
  std::string line(kProgram);
  if (!named.empty()) line.append(named).append(": ");
  return line.append(text);
}

void Console::Remember(std::string_view file, std::string_view text) const {
  std::string line = MessageLine(file, text).substr(std::string_view("sonalt-cli: ").size());
  for (char& c : line) {
    if (c == '\n') c = ' ';
  }
  if (!messages.empty()) messages += "; ";
  messages += line;
}

std::string Console::TakeMessages() const { return std::exchange(messages, {}); }

void Console::Error(std::string_view file, std::string_view text) const {
  Remember(file, text);
  Line(stderr, MessageLine(file, text));
}

void Console::Info(std::string_view file, std::string_view text) const {
  // Remembered even when quiet, so TakeMessages can still give a cause that was not printed.
  Remember(file, text);
  if (!errorsOnly) Line(stderr, MessageLine(file, text));
}

void Console::Status(std::string_view text) const {
  if (!errorsOnly) Line(stderr, MessageLine({}, text));
}

void Console::Result(std::string_view text) const {
  if (!errorsOnly && !asJson) Line(stdout, text);
}

void Console::Json(std::string_view object) const { Line(stdout, object); }

}  // namespace sonalt::cli
