#pragma once
// sonalt-cli restore: the way back from a WAV (or RF64) file to the bytes it
// was made of, the bit delay undone (core/convert/restore_stream.h).

#include <CLI/CLI.hpp>

namespace sonalt::cli {

void AddRestoreCommand(CLI::App& app, int& exitCode);

}  // namespace sonalt::cli
