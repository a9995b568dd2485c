#pragma once
// What sonalt-cli says of its byte streams' ends: the name of standard
// input and output, the messages of failed file operations, the check that
// a name on the command line is a plain file. The ends themselves and the
// writing are core/convert's (conversion_writer.h).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "cli/console.h"
#include "core/convert/conversion_writer.h"
#include "core/wave/wave_reader.h"
#include "platform/sys/file.h"

namespace sonalt::cli {

// The name that stands for standard input and output.
inline constexpr const char* kStandardStream = "-";

// Reads at an offset of the open file, as the WAV and AIFF readers and the
// scan ask: as many bytes as there are up to dest's size; throws
// FileException.
std::size_t ReadFullyAt(File& file, std::uint64_t offset, std::span<std::uint8_t> dest);
ReadAtFunction ReadAtOf(File& file);

// The message of a failed file operation; the generic one for a cause
// without a text of its own, so a failure is never silent.
std::string CauseText(const FileException& error);
// The message of a read or write that failed in the middle of a file.
std::string FailedMidwayText(const FileException& error);

// True for a name on the command line that is a plain file; otherwise says
// what it is ("[ path ]" and the cause), as a run that opened it would.
// Standard input ("-") is refused only when it is a folder.
// size, when given, gets a plain file's size as seen (one look for both).
bool IsPlainFile(const std::string& path, const Console& console, std::optional<std::uint64_t>* size = nullptr);

}  // namespace sonalt::cli
