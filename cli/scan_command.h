#pragma once
// sonalt-cli scan: each file split into regions (core/guess's scan), one a
// line, with the command that plays each audio region. The file is read a
// window at a time, the blocks of each window looked at on several threads,
// so memory stays bounded whatever the file's size.

#include <CLI/CLI.hpp>

namespace sonalt::cli {

void AddScanCommand(CLI::App& app, int& exitCode);

}  // namespace sonalt::cli
