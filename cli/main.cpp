// sonalt-cli: the batch front end. Each subcommand lives in its own file
// and registers itself here; the engine in core/ does the work.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <exception>
#include <string>

#include "cli/console.h"
#include "cli/convert_command.h"
#include "cli/sine_command.h"
#include "cli/text_command.h"
#include "resources/version.h"

int main(int argc, char** argv) {
  CLI::App app{"sonalt-cli: turns the bytes of any file into a WAV file, from the command line"};
  app.set_version_flag("--version", std::string(sonalt::kVersionText));
  app.require_subcommand(1);

  int exitCode = sonalt::cli::kExitOk;
  sonalt::cli::AddConvertCommand(app, exitCode);
  sonalt::cli::AddTextCommand(app, exitCode);
  sonalt::cli::AddSineCommand(app, exitCode);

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
