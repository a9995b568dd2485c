#pragma once
// The whole command line of sonalt-cli: its subcommands and options, set up
// once for the program and for the build's description of it (completions).

#include <CLI/CLI.hpp>

#include <string_view>

namespace sonalt::cli {

// Sets up app; the chosen subcommand's run leaves its exit status in exitCode.
// With only naming a command, that one alone is set up: a run pays for the
// options of its own command, not for all of them (empty, or no command's
// name: all, for the program's help and its errors).
void SetUpCommandLine(CLI::App& app, int& exitCode, std::string_view only = {});

// -q/--quiet and its opposite -v/--verbose, for every command that prints
// more than its errors.
void AddVerbosityFlags(CLI::App& cmd, bool& quiet);

// What scripts ask of a command that takes files.
struct ScriptOptions {
  bool Recursive = false;  // -r: folders given are walked
  bool Hidden = false;     // --hidden: with names starting with '.'
  bool Json = false;       // --json: one object a file on standard output
  bool DryRun = false;     // --dry-run: every decision made and told, nothing written
};

// -r/--recursive and --hidden; --json and --dry-run where the command
// writes outputs (writes).
void AddScriptOptions(CLI::App& cmd, ScriptOptions& options, bool writes = true);

}  // namespace sonalt::cli
