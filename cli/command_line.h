#pragma once
// The whole command line of sonalt-cli: its subcommands and options, set up
// once for the program and for the build's description of it (completions).

#include <CLI/CLI.hpp>

namespace sonalt::cli {

// Sets up app; the chosen subcommand's run leaves its exit status in exitCode.
void SetUpCommandLine(CLI::App& app, int& exitCode);

// -q/--quiet and its opposite -v/--verbose, for every command that prints
// more than its errors.
void AddVerbosityFlags(CLI::App& cmd, bool& quiet);

}  // namespace sonalt::cli
