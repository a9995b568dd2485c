/*
 * Maps a file error's cause code to its message through a table indexed by that code, and builds
 * the full error text from a common prefix and that message.
 */
#include "core/text/file_error_text.h"

#include <array>

#include "core/text/messages.h"

namespace sonalt {

namespace {

// Indexed by cause 1..15.
constexpr std::array<MessageId, 16> kCauseTexts = {
    MessageId::causeUnknown,          MessageId::causeGeneric,          MessageId::causeFileNotFound,
    MessageId::causeBadPath,          MessageId::causeTooManyOpenFiles, MessageId::causeAccessDenied,
    MessageId::causeInvalidFile,      MessageId::causeRemoveCurrentDir, MessageId::causeDirectoryFull,
    MessageId::causeBadSeek,          MessageId::causeHardIO,           MessageId::causeSharingViolation,
    MessageId::causeLockViolation,    MessageId::causeDiskFull,         MessageId::causeEndOfFile,
    MessageId::causeNotRegularFile,
};

}  // namespace

std::string_view FileCauseText(int cause) {
  // Tested while still signed, so a negative cause is caught before the cast to an index. Entry 0
  // only keeps the indexes equal to the codes.
  if (cause < 1 || cause >= static_cast<int>(kCauseTexts.size())) return Text(MessageId::causeUnknown);
  return Text(kCauseTexts[static_cast<std::size_t>(cause)]);
}

int FileErrorText(std::string& text, int cause) {
  if (cause == FileException::none) return 1;
  text.assign(Text(MessageId::fileErrorPrefix));
  // A code outside the table still yields a full message, ending in the unknown-cause text.
  text.append(FileCauseText(cause));
  return 0;
}

int FileErrorText(std::string& text, const FileException& error) {
  return FileErrorText(text, error.cause);
}

}  // namespace sonalt
