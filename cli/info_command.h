#pragma once
// sonalt-cli info: what a WAV, RF64 or AIFF file declares (its chunks, the
// format, frames, duration, whether the data size agrees with the file, and
// whether a restore needs --length), in words or as JSON. It reads the
// chunk heads only.

#include <CLI/CLI.hpp>

namespace sonalt::cli {

void AddInfoCommand(CLI::App& app, int& exitCode);

}  // namespace sonalt::cli
