#pragma once
// The texts of core/ that users see (message boxes, status lines, the
// command line's messages), each defined once and looked up by its id.
// Text() is the one lookup: it passes the Japanese source text, which
// stays byte for byte, through the translation layer
// (platform/i18n/translation.h).
//
// A text with a "%s" takes one argument through TextWith; numbers are
// passed as their decimal text. The dialog's and the command line's own
// texts are in their own tables (app/app_messages.h, cli/cli_messages.h).

#include <string>
#include <string_view>

// FormatText, which the tables of app/ and cli/ format theirs with too.
#include "platform/i18n/translation.h"

namespace sonalt {

enum class MessageId {
  // Checks of a raw-file run and its end.
  noFiles,            // no input chosen
  badFileList,
  topDeleteTooLarge,  // a file no longer than the leading bytes to drop
  tooLargeForWav,     // a file whose WAV would pass the RIFF size
  diskFull,
  runCompleted,
  runAborted,
  processingSuffix,   // after the input's name on the status line
  overwriteQuestion,  // %s: the path asked about
  noSerialName,       // status and trace line before the path; (0)..(999) all taken
  outputIsInput,      // %s: the output path, which is the input itself
  // The copy worker.
  noCopyBuffer,
  readFailed,
  unexpectedError,    // the cause's text follows
  abnormalBlockSize,  // %s: the block align
  // The panel's field checks, shared with the command line's options.
  badOffset,
  offsetOutOfRange,   // %s: the offset
  dwordConversionFailed,
  frequencyInputError,
  // The text run's summary.
  textDecoded,        // %s: files
  textFailed,         // %s: failures
  textFinished,       // %s: samples
  decodeStopped,      // a text run ended by its stop request
  decodeFailed,       // %s: the input
  outputWriteFailed,  // %s: the output
  // A failed file operation: the prefix, then the cause's text.
  fileErrorPrefix,
  causeGeneric,
  causeFileNotFound,
  causeBadPath,
  causeTooManyOpenFiles,
  causeAccessDenied,
  causeInvalidFile,
  causeRemoveCurrentDir,
  causeDirectoryFull,
  causeBadSeek,
  causeHardIO,
  causeSharingViolation,
  causeLockViolation,
  causeDiskFull,
  causeEndOfFile,
  causeNotRegularFile,
  causeUnknown,       // outside 1..15, and 0, which has no text of its own
};

std::string_view Text(MessageId id);

// Text(id) with its "%s" replaced by arg.
std::string TextWith(MessageId id, std::string_view arg);

}  // namespace sonalt
