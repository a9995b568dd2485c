#pragma once
// The per-file step of a raw-file run: what happens to the next file of the
// list, decided once for the dialog's run timer and for sonalt-cli convert,
// which only present the answer (a message box and the status line there, a
// message and the exit status here). The step names the output, checks the
// free space and settles a name clash; it opens nothing. Starting the file
// is FileConversion::StartFileConversion's.
//
// A new kind of answer (an output that is the input itself, a name this run
// has written before, ...) is a new FileStep value: the presenters switch
// over FileStep without a default, so the compiler lists what they miss.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "core/convert/file_info.h"
#include "core/convert/run_checks.h"
#include "platform/sys/file.h"

namespace sonalt {

// What a run does when the output name is taken.
enum class ClashMode {
  ask,        // put the overwrite question to the user (the dialog without serial names)
  serial,     // the first free serial name
  overwrite,  // write over it
  skip,       // leave it and go on with the next file
};

enum class FileStep {
  runDone,        // no file left: the run is complete
  convert,        // convert Input to Output
  askOverwrite,   // Output exists: ask, then convert or go on
  skippedExists,  // Output exists and is left alone
  noSerialName,   // Output and all its serial names exist; the file is left out
  sameAsInput,    // Output is the input itself (a hard link, a link to it): left out, nothing opened
  writtenBefore,  // overwrite: Output was written earlier in this run; Output is now the next serial name
  diskFull,       // the output volume has less room than the input: the run ends
};

struct NextFile {
  FileStep Step = FileStep::runDone;
  std::string Input;   // the list's path
  std::string Name;    // the input's name, for the status line
  std::string Output;  // the path to write (serial name chosen), or the one asked about or left
  std::string Kept;    // writtenBefore: the name this run wrote before, left as it is
  std::string Base;    // the output name before any serial number
  bool Free = false;   // convert: Output named nothing at the step (else it is to be replaced)
};

// The output paths a run has written so far (the command line's: it never
// overwrites its own outputs; the dialog asks instead).
using WrittenOutputs = std::set<std::string>;

// Decides for files.Paths[index]; files.OutPath is set to Output. A
// noSerialName answer has been traced. An existing output that would be
// written (ask, overwrite) is first compared with the input, through any
// links; with overwrite, one of written takes the next serial name.
// taken names count as existing though nothing stands there: a dry run's
// outputs, so that it decides as the real run would.
NextFile DecideNextFile(FileInfo& files, int index, ClashMode clash,
                        const FreeSpaceQuery& freeSpace = FreeDiskSpace, const WrittenOutputs* written = nullptr,
                        const WrittenOutputs* taken = nullptr);

// The same for an output name the caller made (restore's NAME.raw, the
// text run's New_NAME.wav): the name's clash settled as DecideNextFile
// settles it. Base is output. needed, when known, is checked against the
// free space of output's folder first, as DecideNextFile checks the input's
// size (diskFull).
NextFile DecideOutput(std::string input, std::string output, ClashMode clash,
                      const WrittenOutputs* written = nullptr, std::optional<std::uint64_t> needed = std::nullopt,
                      const FreeSpaceQuery& freeSpace = FreeDiskSpace, const WrittenOutputs* taken = nullptr);

// For an output the step found free (next.Free), the answer to its name
// being taken by the output's close (another run wrote it meanwhile), as
// clash says at that moment: serial (and ask, which cannot ask from the
// copy) the first free serial name of next.Base, overwrite the taken name
// itself, unless this run wrote it (written) and then a serial name too,
// skip nothing (the output is given up); nothing either when no serial
// name is free. No handler for an output that is to replace a file: the
// writer replaces whatever stands there then.
File::NameClashHandler ClashAnswer(const NextFile& next, ClashMode clash, const WrittenOutputs* written = nullptr);

// The status line and message for a file without a free serial name.
std::string NoSerialNameText(const std::string& path);

// The message for an output that is its input (the path asked about).
std::string SameAsInputText(const std::string& path);

}  // namespace sonalt
