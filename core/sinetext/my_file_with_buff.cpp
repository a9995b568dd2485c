#include "core/sinetext/my_file_with_buff.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "core/text/file_error_text.h"
#include "core/convert/naming.h"
#include "core/text/sjis.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"

namespace sonalt {

namespace {

// How long a flush waits out a writer's lock: 2 s in 10 ms steps. Besides
// another writer, the lock of this run's own last flush can still stand:
// a process that looks at our descriptors (readlink of /proc/<pid>/fd/N,
// as lsof and the tests' watchers do) holds the closed file a moment, and
// the lock goes with the file's last holder, not with our close.
constexpr int kLockWaitTries = 200;
constexpr std::chrono::milliseconds kLockWaitStep{10};

std::string AppFolder() {
  const std::string exe = ProgramFilePath();
  const int k = FindLastChar(exe, '/');
  return k > 0 ? exe.substr(0, static_cast<std::size_t>(k)) : std::string("/");
}

void TraceFileError(const FileException& error) {
  std::string text;
  FileErrorText(text, error);
  TraceOut(text);
}

}  // namespace

CMyFileWithBuff::CMyFileWithBuff() : CMyFileWithBuff(std::make_unique<File>()) {}

CMyFileWithBuff::CMyFileWithBuff(std::unique_ptr<File> stdioFile)
    : WriteFileName("CMyFileWithBuff.dat"), WriteFold(AppFolder()), ReadFold(WriteFold) {
  Buff.reset(new (std::nothrow) std::uint8_t[kBuffBytes]);
  if (!Buff) {
    char line[160];
    std::snprintf(line, sizeof line, "※　バッファ確保できません。CMyFileWithBuffコンストラクタ\n\tSize[%u]\n", 1000u);
    TraceOut(line);
    BuffSize = 0;
    BuffMargin = 0;
  }
  StdioFile = std::move(stdioFile);
  if (!StdioFile) TraceOut("※　CStdioFileクラスの変数を確保できない。 CMyFileWithBuffコンストラクタ\n");
  OpenFlags = File::modeReadWrite | File::modeCreate | File::modeNoTruncate | File::shareDenyWrite;
  IsOpen = 0;
  FreeLen = BuffSize + BuffMargin;
  FlushAtClose = 0;
}

CMyFileWithBuff::~CMyFileWithBuff() {
  if (IsOpen && StdioFile) {
    if (HasUnsaved && FlushAtClose) FlushBuff();
    StdioFile->Abort();
  }
  ReleaseHold();
}

bool CMyFileWithBuff::HoldWriteFile() {
  ReleaseHold();
  // Not blocking: a fifo without a reader must not stall the run here.
  const int fd = ::open(WriteFilePath.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) return true;  // the open that follows says why
  // An open-file-description lock: independent of the flock each flush
  // takes, and held against a second run in this process too.
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &lock) < 0) {
    const int err = errno;
    ::close(fd);
    if (err != EAGAIN && err != EACCES) return true;  // no locks here: the run goes on unheld
    TraceOut("※　書き込みファイルは他で使用中。CMyFileWithBuff::CreateAndResetWriteFile()\n\t" + WriteFilePath + "\n");
    HeldElsewhere = 1;
    return false;
  }
  // Where the system makes flock a lock of this kind (NFS), the hold would
  // refuse this run's own flushes: the run then goes on unheld.
  const int probe = ::open(WriteFilePath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (probe >= 0) {
    const bool clash = ::flock(probe, LOCK_EX | LOCK_NB) < 0 && errno == EWOULDBLOCK;
    ::close(probe);
    if (clash) {
      ::close(fd);
      return true;
    }
  }
  HoldFd = fd;
  return true;
}

void CMyFileWithBuff::ReleaseHold() {
  if (HoldFd < 0) return;
  ::close(HoldFd);
  HoldFd = -1;
}

void CMyFileWithBuff::SetOutFilePath(const char* path) {
  if (path == nullptr) {
    TraceOut("※　引数が無効。At CMyFileWithBuff::SetOutFilePath()\n");
    WriteFilePath.clear();
    return;
  }
  WriteFilePath = path;
}

bool CMyFileWithBuff::SplitFilePath(bool readSide) {
  return readSide ? SplitFileAndFold(ReadFilePath, ReadFileName, ReadFold)
                  : SplitFileAndFold(WriteFilePath, WriteFileName, WriteFold);
}

bool CMyFileWithBuff::CreateAndResetWriteFile() {
  IsOpen = 0;
  HeldElsewhere = 0;
  if (!StdioFile) return false;
  if (!HoldWriteFile()) return false;
  FileException error;
  if (!StdioFile->Open(WriteFilePath, File::modeCreate | File::modeWrite | File::shareDenyWrite, &error)) {
    TraceOut("※　書き込みファイルの作成・初期化に失敗。CMyFileWithBuff::CreateAndResetWriteFile()\n");
    return false;
  }
  try {
    StdioFile->Close();
  } catch (const FileException& e) {
    TraceFileError(e);
    StdioFile->Abort();
    return false;
  }
  return true;
}

bool CMyFileWithBuff::OpenWriteFile() {
  if (!StdioFile) {
    TraceOut("※　CStdioFileクラスが確保されていません。CMyFileWithBuff::OpenWriteFile()\n");
    return false;
  }
  if (IsOpen) {
    TraceOut("※　既に読み込みようファイルはオープンされています。CMyFileWithBuff::OpenWriteFile()\n\tLoadFile[ " +
             ReadFilePath + " ]\n");
    return false;
  }
  FileException error;
  // The run holds its file against other runs; a writer's lock met here
  // belongs to someone who looked in between two flushes, and is waited
  // out for a while rather than ending the run.
  bool opened = StdioFile->Open(WriteFilePath, OpenFlags, &error);
  for (int tries = 0; !opened && error.cause == FileException::sharingViolation && tries < kLockWaitTries; ++tries) {
    std::this_thread::sleep_for(kLockWaitStep);
    opened = StdioFile->Open(WriteFilePath, OpenFlags, &error);
  }
  if (!opened) {
    TraceOut("※　書き込みファイルのオープンに失敗。MyFileWithBuff::OpenWriteFile()\n");
    TraceFileError(error);
    IsOpen = 0;
    return false;
  }
  try {
    StdioFile->Seek(0, File::SeekFrom::end);
  } catch (const FileException& e) {
    TraceFileError(e);
    StdioFile->Abort();
    IsOpen = 0;
    return false;
  }
  IsOpen = 1;
  return true;
}

bool CMyFileWithBuff::AddDataToBuff(const void* pbData, std::uint32_t dwLen) {
  if (pbData == nullptr || dwLen >= FreeLen) {
    char line[200];
    std::snprintf(line, sizeof line,
                  "※　引数が無効。At CMyFileWithBuff::AddDataToBuff()\n\tpbData[%08" PRIXPTR "], dwLen[%u]\n",
                  reinterpret_cast<std::uintptr_t>(pbData), dwLen);
    TraceOut(line);
    return false;
  }
  if (dwLen == 0) return true;
  std::memcpy(Buff.get() + DataLen, pbData, dwLen);
  DataLen += dwLen;
  FreeLen -= dwLen;
  HasUnsaved = 1;
  if (DataLen >= FlushSize) return FlushBuff();
  return true;
}

void CMyFileWithBuff::DropBuffer() {
  HasUnsaved = 1;
  DataLen = 0;
  FreeLen = BuffSize + BuffMargin;
}

bool CMyFileWithBuff::FlushBuff() {
  if (DataLen > BuffSize + BuffMargin) return false;
  if (!OpenWriteFile()) {
    TraceOut("※　フラッシュ出来ない。CMyFileWithBuff::FlushBuff()\n");
    DropBuffer();
    return false;
  }
  try {
    StdioFile->Write(Buff.get(), DataLen);
  } catch (const FileException& e) {
    TraceFileError(e);
    TraceOut("※　書き込みに失敗。 CFileFileWithBuff::FlushBuff()\n");
    StdioFile->Abort();
    IsOpen = 0;
    DropBuffer();
    return false;
  }
  FreeLen = BuffSize + BuffMargin;
  HasUnsaved = 0;
  DataLen = 0;
  IsOpen = 0;
  try {
    StdioFile->Close();
  } catch (const FileException& e) {
    // The bytes were handed over but the system refused to settle them.
    TraceFileError(e);
    return false;
  }
  return true;
}

}  // namespace sonalt
