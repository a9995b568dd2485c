#include "cli/command_line.h"

#include <string>

#include "cli/cli_messages.h"
#include "cli/convert_command.h"
#include "cli/restore_command.h"
#include "cli/play_command.h"
#include "cli/sine_command.h"
#include "cli/text_command.h"
#include "resources/version.h"

namespace sonalt::cli {

void SetUpCommandLine(CLI::App& app, int& exitCode) {
  app.description(HelpText("sonalt-cli: turns the bytes of any file into a WAV file, from the command line"));
  app.set_version_flag("--version", std::string(kVersionText));
  app.require_subcommand(1);
  AddConvertCommand(app, exitCode);
  AddRestoreCommand(app, exitCode);
  AddTextCommand(app, exitCode);
  AddSineCommand(app, exitCode);
  AddPlayCommand(app, exitCode);
}

}  // namespace sonalt::cli
