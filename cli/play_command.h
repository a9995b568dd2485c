#pragma once
// sonalt-cli play: one conversion heard through the desktop's sound server
// instead of written. The frames are those of the WAV file convert would
// write with the same wave options (core/preview's PlaySource); Ctrl-C
// stops, and a stopped play ends with status 1 as convert's runs do.

#include <CLI/CLI.hpp>

namespace sonalt::cli {

void AddPlayCommand(CLI::App& app, int& exitCode);

}  // namespace sonalt::cli
