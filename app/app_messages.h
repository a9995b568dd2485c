#pragma once
// The dialog's own texts (message boxes and the status line), each defined
// once and looked up by its id; the texts it shares with the command line
// are core's (core/text/messages.h). Text() is the one lookup a translation
// catalogue plugs into.

#include <string_view>

#include "core/text/messages.h"

namespace sonalt {

enum class AppMessageId {
  resolutionError,
  comboStorageFailed,
  notAllDigits,        // %s the frequency text
  frequencyAdded,      // %s the frequency text
  addedHzSuffix,       // after the frequency on the status line
  browseFolderTitle,
  stoppingWorker,
  dropIgnored,         // %s how many
  noTimer,
  noAppFolder,
  badAppFolder,        // %s the folder
  processingRf64Suffix,  // after the input's name on the status line, for a file written as RF64
  previewTitle,
  previewMenu,
  previewUnreadable,   // %s the file
  previewNoData,
  previewTooLarge,
  previewUndecodable,  // %s the decoder's words
  previewNoFile,
  previewPlay,
  previewStop,
  previewLoop,
  previewAudition,
  previewFile,
  previewSweepBits,    // over the bit offsets
  previewSweepRow,     // %s byte alignment
  previewOverview,
  previewWaveform,
  previewSpectrogram,
  previewBytes,        // %s data offset, %s input offset
  previewSweep,
  previewPosition,     // %s seconds, %s frame, %s frames
  previewAxisTime,     // a time axis' tick: %s seconds, %s the sample there
  // The guess list and the scan strip.
  guessTitle,
  guessWorking,
  guessNoSignal,
  guessScore,
  guessReading,
  guessSkip,
  guessOffset,
  guessPanelOnly,      // a row only the preview can show
  guessOverriding,     // above the command that converts it
  guessBits,           // %s bits
  guessChannels,       // %s channels
  guessSigned,
  guessUnsigned,
  guessLittle,
  guessBig,
  guessFloat,
  scanTitle,
  scanWorking,
  scanAudio,
  scanZeros,
  scanText,
  scanCompressed,
  scanOther,
  scanRegion,          // %s kind, %s start, %s end
};

std::string_view Text(AppMessageId id);

}  // namespace sonalt
