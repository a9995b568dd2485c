#pragma once
// sonalt-cli's own texts, each defined once and looked up by its id; the
// texts it shares with the dialog are core's (core/text/messages.h). Text()
// is the one lookup a translation catalogue plugs into.

#include <string>
#include <string_view>

#include "core/text/messages.h"

namespace sonalt::cli {

enum class CliMessageId {
  outputExistsSkipped,      // %s output, %s input
  textOutputExistsSkipped,  // %s output
  adpcmNeedsStereo,
  transferRateOutside,      // %s the rate
  headerRefused,
  noReadBuffer,
  currentFolderUnreadable,  // %s the system's reason
  // The wider formats of convert.
  encodingBits,             // %s encoding, %s its bits, %s the bits given
  channelsOutside,          // %s the channels given
  byteRateTooLarge,         // %s the derived rate
  // Standard input and output.
  standardOutputOneInput,
  standardInputOnce,
  skipPastStreamEnd,        // %s the bytes to skip
  pipeHeaderTooLarge,       // the header on a pipe declares more than came
  writtenAsRf64,            // %s output
  // restore.
  notWavFile,               // %s input, %s the reason (one of the wav... texts)
  wavNotWav,
  wavNoDs64,
  wavBadFmt,
  wavNoFmt,
  wavNoData,
  wavReadFailed,
  aiffBadComm,
  aiffNoComm,
  aiffBadSsnd,
  aiffNoSsnd,
  restoreCutShort,          // %s input, %s bytes there
  playing,                  // %s the file
  playStopped,
  playRefused,              // %s the file or the decoder's reason
  cannotPlay,               // %s the reason, %s the server's words
  ownOutputKept,            // %s the output written earlier in the run, %s the name taken instead
  // guess, scan and --guess.
  guessTooShort,            // %s the file, %s the bytes in its range
  guessSignal,              // %s the file, %s its size: the table's heading
  guessNoSignal,            // %s the file, %s its size
  guessWithFormat,          // %s the format option given with --guess
  guessNothingSounds,       // %s the file
  guessTaken,               // %s the file, %s the options taken, %s the score
  scanHeader,               // %s the file, %s its size
  scanMinLengthBeyond,      // %s the length, %s the file, %s its size
  scanShrank,               // %s the file, %s where it ended
  // The command line refused before any run: CLI11's own text is the detail.
  // AIFF.
  tooLargeForAiff,
  rf64NotForAiff,
  byteRateNotForAiff,
  streamPastAiffLimit,      // %s output
  usageUnknownArguments,    // %s the arguments not understood
  usageNoCommand,           // %s the commands
  usageMissingArgument,     // %s the detail
  usageBadValue,            // %s the detail
  usageValueCount,          // %s the detail
  usageInvalid,             // %s the detail
  usageSeeHelp,             // %s the command whose help explains it
  // Outputs and inputs that would lose data.
  outputNameTaken,          // %s the name another run took meanwhile, %s the name written instead
  standardOutputIsInput,    // %s input
  runEndedWithFailures,     // the run went through its list, but not every file was written
  causeIsFolder,            // a file's cause: the name is a folder
  rateZero,                 // --rate 0
  rateTooLarge,             // %s the rate given
  playStartBeyondEnd,       // %s the start given, %s the seconds there are
  // Scripts: folder trees, one output file, dry runs.
  walkPassedSpecial,        // (the file named before it)
  walkPassedFolderLink,
  walkFolderUnreadable,     // %s the system's reason
  outFileOneInput,          // %s the -o value
  dryRunNothingWritten,
  // info.
  infoContainer,            // %s container, %s file bytes
  infoChunks,
  infoFormat,               // %s encoding, %s bits, %s channels, %s rate, %s byte rate, %s block align
  infoFrames,               // %s frames, %s seconds
  infoDataAgrees,           // %s data offset, %s declared, %s present
  infoDataDiffers,          // the same
  infoNeedsLength,
  infoNoLength,
};

std::string_view Text(CliMessageId id);

// A help text of the command line (a description of a command, option or
// argument) in the interface's language, as CLI11 takes it.
std::string HelpText(std::string_view source);
// The same for a text of one place, worded for it (a msgctxt).
std::string HelpText(std::string_view context, std::string_view source);

// The place of the usage line's placeholders ([OPTIONS], SUBCOMMAND).
inline constexpr std::string_view kUsageLineContext = "usage line";

}  // namespace sonalt::cli
