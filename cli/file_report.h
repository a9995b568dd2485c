#pragma once
// What a run of convert, text or restore says about each file for scripts
// (--json): one object a file on standard output, its names those of
// json_fields.h. The run decides; this only writes what it decided.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/tree_walk.h"
#include "core/wave/wave_format.h"
#include "core/wave/wave_layout.h"

namespace sonalt {
class JsonWriter;
}

namespace sonalt::cli {

enum class FileOutcome { written, skipped, failed, stopped };

std::string_view OutcomeName(FileOutcome outcome);

// A format as the objects give it.
struct ReportFormat {
  std::string_view Container;  // "wav", "rf64", ...
  std::string_view Encoding;   // "pcm", ...; empty: a format tag of no name we know
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint16_t Bits = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t ByteRate = 0;
  std::uint32_t BlockAlign = 0;
};

// The format a conversion declares in that container.
ReportFormat FormatOfConversion(const WaveFormat& format, Container container);
std::string_view ContainerName(Container container);

struct FileReport {
  std::string_view Command;         // "convert", "text", "restore"
  std::string Input;                // "-" for standard input
  std::optional<std::string> Output;  // none: standard output, or no output named
  FileOutcome Outcome = FileOutcome::written;
  std::string Cause;                // empty: none
  std::optional<std::uint64_t> InputBytes;
  std::optional<std::uint64_t> OutputBytes;
  bool SerialName = false;
  bool DryRun = false;
  std::optional<ReportFormat> Format;
};

// The object on one line.
std::string FileReportJson(const FileReport& report);

// A format as its object (the value of "format"), for every command's JSON.
void WriteFormat(JsonWriter& json, const ReportFormat& format);

class Console;

// Says on the console what a walk passed over: skipped (a note), or failed
// (a folder that cannot be read).
FileOutcome TellPassedOver(const Console& console, const std::string& path, PassedOver why, int error);

// Walks inputs as options say, giving each file found to each and telling
// on console what the walk passed over: the worst exit status of each's
// and the walk's (a folder that cannot be read fails). For the commands
// that write nothing (guess, scan).
int WalkFiles(const std::vector<std::string>& inputs, WalkOptions options, const Console& console,
              const std::function<int(const std::string& path)>& each);

// Prints report on the console when it is in JSON: its cause the messages
// told since the file started (none for a file written as named), its
// output's size read from the file written.
void Tell(const Console& console, FileReport report);

// The run's last words: completed only when every file was written (a run
// with a file left unwritten never says it completed), and a dry run's note.
void TellRunEnd(const Console& console, int status, bool dryRun);

}  // namespace sonalt::cli
