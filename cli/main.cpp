// sonalt-cli: the batch front end. Each subcommand lives in its own file
// and is set up in command_line.cpp; the engine in core/ does the work.

#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "platform/i18n/translation.h"

namespace {

constexpr const char* kStdoutFailedText = "標準出力への書き込みに失敗しました";

// What the run printed on standard output is part of its result: a failed
// write there makes a run that was fine exit 1.
int WithStandardOutput(int exitCode) {
  const int err = sonalt::cli::Console::FinishStandardOutput();
  if (err == 0) return exitCode;
  std::fprintf(stderr, "sonalt-cli: %s (%s)\n", std::string(sonalt::Translate(kStdoutFailedText)).c_str(),
               std::strerror(err));
  return exitCode == sonalt::cli::kExitOk ? sonalt::cli::kExitFileFailed : exitCode;
}

}  // namespace

int main(int argc, char** argv) {
  // A reader that went away (| head) makes writes fail with EPIPE, which the
  // exit status reports, instead of killing the run with a file half done.
  std::signal(SIGPIPE, SIG_IGN);
  // English where the environment's locale names it; a missing catalogue
  // leaves the Japanese texts.
  sonalt::UseLanguage(sonalt::LanguageFromLocale(sonalt::LocaleEnvironmentFromProcess()));
  CLI::App app;
  int exitCode = sonalt::cli::kExitOk;
  sonalt::cli::SetUpCommandLine(app, exitCode, argc > 1 ? argv[1] : "");

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return WithStandardOutput(app.exit(e) == 0 ? sonalt::cli::kExitOk : sonalt::cli::kExitUsage);
  } catch (const std::exception& e) {
    // Whatever the run did not expect ends it with a word, not an abort.
    std::fprintf(stderr, "sonalt-cli: %s\n", e.what());
    return WithStandardOutput(sonalt::cli::kExitFileFailed);
  }
  return WithStandardOutput(exitCode);
}
