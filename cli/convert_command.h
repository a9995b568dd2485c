#pragma once
// sonalt-cli convert: raw files to WAV, the Execute button's run without
// the window. The same checks before the run, the same names, the same
// messages and the same bytes as the dialog with these settings.

#include <CLI/CLI.hpp>

namespace sonalt::cli {

// Registers the subcommand; when it runs, its exit status goes to exitCode.
void AddConvertCommand(CLI::App& app, int& exitCode);

}  // namespace sonalt::cli
