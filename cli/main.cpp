// sonalt-cli: the batch front end. Each subcommand lives in its own file
// and is set up in command_line.cpp; the engine in core/ does the work.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>

#include "cli/command_line.h"
#include "cli/console.h"

int main(int argc, char** argv) {
  CLI::App app{"sonalt-cli: turns the bytes of any file into a WAV file, from the command line"};
  int exitCode = sonalt::cli::kExitOk;
  sonalt::cli::SetUpCommandLine(app, exitCode);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? sonalt::cli::kExitOk : sonalt::cli::kExitUsage;
  } catch (const std::exception& e) {
    // Whatever the run did not expect ends it with a word, not an abort.
    std::fprintf(stderr, "sonalt-cli: %s\n", e.what());
    return sonalt::cli::kExitFileFailed;
  }
  return exitCode;
}
