#pragma once
// sonalt-cli text: decimal text files to WAV, the text button's run without
// the window. All files are decoded in one run in the order given (with
// -r, folders walked), so a '-' ending one file makes the next file's first
// number negative, as in the dialog.

#include <CLI/CLI.hpp>

namespace sonalt::cli {

// Registers the subcommand; when it runs, its exit status goes to exitCode.
void AddTextCommand(CLI::App& app, int& exitCode);

}  // namespace sonalt::cli
