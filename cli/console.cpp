#include "cli/console.h"

#include <cstdio>

namespace sonalt::cli {

namespace {

void Line(std::FILE* to, std::string_view text) {
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  std::fwrite(text.data(), 1, text.size(), to);
  std::fputc('\n', to);
  std::fflush(to);
}

}  // namespace

void Console::Error(std::string_view text) const { Line(stderr, text); }

void Console::Info(std::string_view text) const {
  if (!quiet_) Line(stderr, text);
}

void Console::Result(std::string_view text) const {
  if (!quiet_) Line(stdout, text);
}

}  // namespace sonalt::cli
