#pragma once
// sonalt-cli sine: the sine test text of the popup's dialog, with its
// defaults, its checks and its messages.

#include <CLI/CLI.hpp>

namespace sonalt::cli {

// Registers the subcommand; when it runs, its exit status goes to exitCode.
void AddSineCommand(CLI::App& app, int& exitCode);

}  // namespace sonalt::cli
