#pragma once
// A binary file with the open modes the program uses. Lengths and positions
// are 64-bit. Failures throw FileException; Open can report failure through
// an exception record instead, as its callers expect.
//
// The members are virtual so that tests can put a File in place that fails
// on its n-th read or write.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "platform/sys/file_exception.h"

namespace sonalt {

class File {
 public:
  // Open flags; fixed numeric values, so the combinations read as the call
  // sites document them (0x8000, 0x9001, ...).
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareDenyWrite = 0x0020,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    modeReplace = 0x4000,
    typeBinary = 0x8000,
  };
  enum class SeekFrom { begin, current, end };

  File() = default;
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens path. On failure returns false and, when error is given, fills it;
  // never throws. A file already open is closed first.
  //
  // Writers take an exclusive advisory lock; a reader opened with
  // shareDenyWrite takes a shared one. So two writers of this program, or a
  // writer and a deny-write reader, exclude each other (sharingViolation).
  // modeCreate without modeNoTruncate empties the file, but only once the
  // lock is held.
  //
  // A reader takes plain files only: a pipe, a device or a socket fails
  // with notRegularFile, a folder with accessDenied. Nothing is waited on:
  // the name is opened without blocking and looked at before any read (a
  // writer to a pipe nobody reads fails with notRegularFile too).
  //
  // A writer opened with modeReplace writes a new file beside path, with
  // the mode of a plain create, and Close gives it the name: where nothing
  // stands it is an unnamed file (O_TMPFILE) that Close links in; where
  // something stands, or the file system has no unnamed files, it is a
  // temporary ".<name>.XXXXXX", created exclusively, that Close renames
  // over path. So whatever stood there (a file, a link, a dangling link) is
  // replaced, nothing is written through a link, and path never holds a
  // half-written file. A file that replaces another is synced before the
  // rename, so that a power loss cannot leave neither. Abort, and a failed
  // Close, leave path as it was and no temporary; a folder at path fails at
  // once (accessDenied).
  //
  // With a name clash handler set (the caller found the name free), the
  // file is new: Close gives it path only if nothing stands there at that
  // moment (LinkAsNewName), so two writers that found the same name free
  // never replace each other's file. When the name was taken meanwhile,
  // Close asks the handler: another name to try, the taken name itself to
  // replace what stands there, or nothing to give the file up (Close then
  // discards it and Published() is false).
  virtual bool Open(const std::string& path, unsigned flags, FileException* error = nullptr);

  // Reads up to count bytes; fewer only at the end of the file. Throws.
  virtual std::size_t Read(void* buffer, std::size_t count);
  // Writes all count bytes or throws (diskFull, hardIO, ...).
  virtual void Write(const void* buffer, std::size_t count);
  // Writes from bytes only the kernel may touch (a FileWindows view):
  // returns how many went out before the source failed under the kernel's
  // copy (the file under the view shrank or has a bad spot there), which
  // is count when it did not. The output's own failures throw as Write's.
  // The pieces written end on multiples of pieceBytes in the file (0: as
  // Write's).
  virtual std::size_t WriteFromView(const void* buffer, std::size_t count, std::size_t pieceBytes);
  // Returns the new position. Throws badSeek.
  virtual std::uint64_t Seek(std::int64_t offset, SeekFrom from);
  virtual std::uint64_t GetLength() const;
  // A reader's length as its open saw it (the look it takes anyway), so
  // that a caller who needs it at once asks the system once; 0 otherwise.
  std::uint64_t LengthAtOpen() const { return lengthAtOpen; }
  virtual std::uint64_t GetPosition() const;
  // Cuts or extends the file to length bytes; the position is unchanged.
  virtual void SetLength(std::uint64_t length);
  // Reserves the file's blocks up to length bytes where the file system
  // allows (its length becomes length; the position is unchanged): the
  // writes that follow then find their room taken. False, with nothing
  // changed, where it cannot (no room, or no such call there).
  bool Reserve(std::uint64_t length) noexcept;
  // Gives the open file these permission bits (0600, ...): a replacing
  // write that must keep the mode of the file it replaces. Throws.
  void SetPermissions(unsigned mode);
  // Closes the file; throws when the system reports a failure on close
  // (or, for modeReplace, when the rename fails).
  virtual void Close();
  // Closes without ever throwing (error paths, destructor); a modeReplace
  // file is discarded and path keeps what it held.
  virtual void Abort() noexcept;

  // Answers a taken name for a new file (see Open); kept from open to open.
  using NameClashHandler = std::function<std::optional<std::string>(const std::string& taken)>;
  void SetNameClashHandler(NameClashHandler handler) { clashHandler = std::move(handler); }
  // After Close: false when the handler gave the new file up.
  bool Published() const { return published; }

  bool IsOpen() const { return descriptor >= 0; }
  // The name written; after Close of a new file, the name it was given.
  const std::string& GetFilePath() const { return filePath; }
  // modeReplace: the temporary name while open; empty otherwise (and for
  // an unnamed file).
  const std::string& GetTempPath() const { return tempPath; }

 protected:
  [[noreturn]] void Throw(int err) const;

 private:
  friend class FileWindows;
  friend class FileSplicer;
  bool OpenReplacing(const std::string& path, FileException* error);
  void ReleaseStanding() noexcept;

 private:
  int descriptor = -1;
  std::string filePath;
  std::string tempPath;  // modeReplace: the name written until Close
  std::uint64_t lengthAtOpen = 0;
  bool replacing = false;  // modeReplace: something stood at filePath
  int lockedStanding = -1;     // modeReplace: the file at filePath, locked until the rename
  bool isUnnamed = false;    // modeReplace: an O_TMPFILE file, linked in by Close
  bool freeNameOnly = false;        // modeReplace: nothing stood at filePath, and a handler answers a clash
  bool published = true;
  NameClashHandler clashHandler;

  void CloseNew(int fd);
};

// Gives a finished file the name path only if nothing stands there (a
// file, a folder, a link, a dangling link): the unnamed file open as fd
// when hiddenPath is empty, else the file hiddenPath, which then loses that
// name. 0 when linked; EEXIST when the name is taken (the file keeps what
// names it had); another errno when the system refused. Where the file
// system has no hard links the hidden file is renamed without replacing;
// where it cannot do that either, the name is looked at just before a
// plain rename (the only window left).
int LinkAsNewName(int fd, const std::string& hiddenPath, const std::string& path);

// Read-only views of an open file's bytes in windows that move forward, so
// that a write can take them from the page cache without a copy of ours.
// The bytes of a view are never to be read in this process: where the file
// shrank, or has a bad spot, under the view such a read raises SIGBUS,
// while the kernel's copy only comes back short (WriteFromView). One window
// is mapped at a time, advised for sequential reading.
class FileWindows {
 public:
  // Views end at fileEnd, the file's length as last known; window
  // bytes are mapped at a time.
  FileWindows(const File& file, std::uint64_t fileEnd, std::size_t window);
  ~FileWindows();
  FileWindows(const FileWindows&) = delete;
  FileWindows& operator=(const FileWindows&) = delete;

  // Up to count bytes from offset, cut at the end of offset's window; empty
  // at the end, or when the system refuses the mapping.
  std::span<const std::uint8_t> View(std::uint64_t offset, std::size_t count);

 private:
  void Unmap() noexcept;

  int fd;
  std::uint64_t end;
  std::size_t windowBytes;
  void* map = nullptr;
  std::uint64_t mapAt = 0;  // the file offset of map
  std::size_t mapBytes = 0;
};

// Standard output's counterpart of File::WriteFromView: returns how many
// bytes went out before the source failed; throws FileException for the
// output's own failures.
std::size_t WriteDescriptorFromView(int fd, const void* buffer, std::size_t count, const std::string& name,
                                    std::size_t pieceBytes);

// Copies an open file's bytes to another descriptor through a pipe of its
// own (splice): the input's pages go into the pipe by reference and the
// kernel copies them once into the output, with no mapping to set up and
// take down. That beat the mapped write where the input's pages are small
// (a file just written) and lost where they are large (a file read from
// the disk), so a run measures the ways (CopyWayChooser). The output goes in
// pieces that end on multiples of pieceBytes in the output file, as
// WriteFromView's do (0, or more than half the pipe: half the pipe).
class FileSplicer {
 public:
  FileSplicer();
  ~FileSplicer();
  FileSplicer(const FileSplicer&) = delete;
  FileSplicer& operator=(const FileSplicer&) = delete;

  // False when the system gave no pipe, or after an output failure.
  bool Ready() const { return pipe[0] >= 0; }
  // Copies up to count bytes of in, from offset, to out at its position.
  // Returns how many went out before the input ended or failed there (a
  // read from there tells which), or before the output refused a splice
  // (then Ready() is false); the output's failures throw as Write's, with
  // name as the file's name.
  std::size_t Copy(const File& in, std::uint64_t offset, File& out, std::size_t count, std::size_t pieceBytes);
  std::size_t Copy(const File& in, std::uint64_t offset, int outFd, std::size_t count, const std::string& name,
                   std::size_t pieceBytes);

 private:
  void Close() noexcept;

  int pipe[2] = {-1, -1};
  std::size_t maxPieceBytes = 0;
};

}  // namespace sonalt
