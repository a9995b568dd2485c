#pragma once
// A failed file operation: the cause code the dialog's texts are keyed by,
// plus the OS error and the file's name for traces.

#include <string>
#include <utility>

namespace sonalt {

class FileException {
 public:
  // Cause codes as the error texts number them; values outside 0..15 exist
  // only as "unknown". 0..14 are the causes every file error text is
  // numbered by; notRegularFile is for names that are no plain file (a pipe,
  // a device, a socket).
  enum Cause : int {
    none = 0,
    generic = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
    notRegularFile = 15,
  };

  FileException() = default;
  FileException(int causeCode, int errnoValue, std::string path)
      : cause(causeCode), osError(errnoValue), fileName(std::move(path)) {}

  // The cause that best describes an errno value.
  static int CauseFromErrno(int err);

  int cause = none;
  int osError = 0;
  std::string fileName;
};

}  // namespace sonalt
