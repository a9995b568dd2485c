#pragma once
// An output file written through a fixed 1000-byte buffer (plus 100 bytes of
// margin). Each flush opens the file, appends the buffer and closes it again,
// so the file is closed between flushes and others can read it while a long
// run goes on. Yet the run holds it from CreateAndResetWriteFile to the
// destructor (a lock over the whole file on a descriptor of its own), so a
// second writer of this kind is refused instead of interleaving its appends.
// Failures are answered with false and a trace line only; what the user is
// told is the caller's business.
//
// Calling order: constructor, SetOutFilePath, SplitFilePath(false),
// CreateAndResetWriteFile, AddDataToBuff..., FlushBuff, destructor. Bytes
// still buffered at destruction are lost: callers flush first.

#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sys/file.h"

namespace sonalt {

class CMyFileWithBuff {
 public:
  static constexpr std::uint32_t kBuffBytes = 1000 + 100;  // what Buff holds
  CMyFileWithBuff();
  // Writes through stdioFile instead of a File of its own (tests hand in a
  // File that fails); a null one behaves like a File that could not be made.
  explicit CMyFileWithBuff(std::unique_ptr<File> stdioFile);
  virtual ~CMyFileWithBuff();
  CMyFileWithBuff(const CMyFileWithBuff&) = delete;
  CMyFileWithBuff& operator=(const CMyFileWithBuff&) = delete;

  void SetOutFilePath(const char* path);
  // Splits WriteFilePath (readSide false) or ReadFilePath into its folder
  // and file name; false when the path holds no folder.
  bool SplitFilePath(bool readSide);
  // Takes the hold on the output file, then creates or empties it and
  // closes it again. False, with HeldElsewhere set and the file untouched,
  // when another holds it.
  bool CreateAndResetWriteFile();
  // Opens the output file for appending; reached through FlushBuff.
  bool OpenWriteFile();
  // Takes the run whole when dwLen is strictly smaller than FreeLen, never
  // split; flushes once the buffer holds FlushSize bytes or more.
  bool AddDataToBuff(const void* pbData, std::uint32_t dwLen);
  // AddDataToBuff for a run of at most 8 bytes held in a word, first byte
  // lowest, with the same result and effects: one store, not a call.
  bool AddWordRun(std::uint64_t run, std::uint32_t dwLen) {
    if (dwLen >= FreeLen || dwLen > 8 || DataLen + 8 > kBuffBytes || !Buff) {
      unsigned char bytes[8];
      for (unsigned char& b : bytes) {
        b = static_cast<unsigned char>(run);
        run >>= 8;
      }
      return AddDataToBuff(bytes, dwLen);
    }
    if (dwLen == 0) return true;
    if constexpr (std::endian::native == std::endian::big) run = __builtin_bswap64(run);
    std::memcpy(Buff.get() + DataLen, &run, 8);
    DataLen += dwLen;
    FreeLen -= dwLen;
    HasUnsaved = 1;
    if (DataLen >= FlushSize) return FlushBuff();
    return true;
  }
  // Appends the buffered bytes. A failed flush drops them, but the object
  // stays usable: the next flush opens the file again.
  bool FlushBuff();

  // The state, open to inspection; only the operations above change it.
  int FlushAtClose = 0;
  std::uint32_t FreeLen = 0;
  int IsOpen = 0;
  unsigned OpenFlags = 0;
  std::unique_ptr<File> StdioFile;
  std::unique_ptr<std::uint8_t[]> Buff;
  std::uint32_t BuffSize = 1000;
  std::uint32_t BuffMargin = 100;
  std::uint32_t FlushSize = 1000;
  std::uint32_t DataLen = 0;
  int HasUnsaved = 0;
  int HeldElsewhere = 0;  // the last CreateAndResetWriteFile met another's hold
  int HoldFd = -1;        // the descriptor whose lock holds the output, or -1
  std::string WriteFileName;
  std::string WriteFold;
  std::string ReadFold;
  std::string ReadFileName;
  std::string WriteFilePath;
  std::string ReadFilePath;

 private:
  void DropBuffer();
  bool HoldWriteFile();
  void ReleaseHold();
};

}  // namespace sonalt
