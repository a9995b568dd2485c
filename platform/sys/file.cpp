#include "platform/sys/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace sonalt {

namespace {

int OpenOnce(const std::string& path, int oflags) {
  int fd;
  do {
    fd = ::open(path.c_str(), oflags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int FlockOnce(int fd, int op) {
  int rc;
  do {
    rc = ::flock(fd, op | LOCK_NB);
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// The temporary beside path: a dot (hidden, and no output name of ours
// starts with one), the name cut so that the whole fits NAME_MAX, then six
// letters that differ from try to try and from process to process.
std::string TempNameFor(const std::string& path, std::uint64_t& state) {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr std::size_t kNameRoom = 255 - 8;
  const std::size_t slash = path.rfind('/');
  const std::size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
  std::string temp = path.substr(0, nameAt);
  temp += '.';
  temp.append(path, nameAt, std::min(path.size() - nameAt, kNameRoom));
  temp += '.';
  for (int i = 0; i < 6; ++i) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    temp += kLetters[state % (sizeof kLetters - 1)];
  }
  return temp;
}

int CreateTemp(const std::string& path, std::string& temp) {
  static const std::uint64_t pid = static_cast<std::uint64_t>(::getpid());
  std::uint64_t state = pid * 0x9E3779B97F4A7C15ull ^
                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  if (state == 0) state = 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = TempNameFor(path, state);
    int fd;
    do {
      fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Unnamed files are linked in through /proc/self/fd, which needs no
// privilege; a link by descriptor alone (AT_EMPTY_PATH) needs
// CAP_DAC_READ_SEARCH (on newer kernels, or the credentials the file was
// opened with), but saves the walk through /proc: some 7 % of a folder of
// small files' time.
bool ProcFdUsable() {
  static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
  return usable;
}

// Whether the link by descriptor was refused once (ENOENT: no privilege);
// then every link goes through /proc. Only a refusal counts, so a process
// that has the privilege keeps the short way.
std::atomic<bool> linkByDescriptorRefused{false};

// linkat of the open file fd to path, never replacing; 0 or the errno.
int LinkDescriptor(int fd, const std::string& path) {
  if (!linkByDescriptorRefused.load(std::memory_order_relaxed)) {
    if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno != ENOENT) return errno;
    // ENOENT is also a folder that is gone: /proc tells which.
    linkByDescriptorRefused.store(true, std::memory_order_relaxed);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
    return 0;
  }
  return errno;
}

// Gives the unnamed file open as fd the name path; 0 or the errno. A name
// that appeared since the open is replaced like any other: by a link under
// a temporary name and a rename over it.
int LinkUnnamed(int fd, const std::string& path) {
  if (const int err = LinkDescriptor(fd, path); err != EEXIST) return err;
  std::uint64_t state = static_cast<std::uint64_t>(fd) * 0x9E3779B97F4A7C15ull ^
                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  if (state == 0) state = 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string temp = TempNameFor(path, state);
    if (const int err = LinkDescriptor(fd, temp); err != 0) {
      if (err == EEXIST) continue;
      return err;
    }
    if (::fdatasync(fd) < 0 && errno != EINVAL) {
      const int err = errno;
      ::unlink(temp.c_str());
      return err;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
      const int err = errno;
      ::unlink(temp.c_str());
      return err;
    }
    return 0;
  }
  return EEXIST;
}

// How many taken names Close asks about before it gives a new file up:
// more than the serial names there are.
constexpr int kMaxClashAnswers = 2000;

}  // namespace

int LinkAsNewName(int fd, const std::string& hiddenPath, const std::string& path) {
  if (hiddenPath.empty()) {
    // linkat refuses a name that exists, whatever stands there.
    return LinkDescriptor(fd, path);
  }
  if (::link(hiddenPath.c_str(), path.c_str()) == 0) {
    ::unlink(hiddenPath.c_str());
    return 0;
  }
  int err = errno;
  // EPERM and EOPNOTSUPP: a file system without hard links (FAT).
  if (err != EPERM && err != EOPNOTSUPP && err != EMLINK) return err;
  if (::renameat2(AT_FDCWD, hiddenPath.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return 0;
  err = errno;
  if (err != EINVAL && err != ENOSYS) return err;
  struct stat st{};
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  if (errno != ENOENT) return errno;
  if (::rename(hiddenPath.c_str(), path.c_str()) == 0) return 0;
  return errno;
}

File::~File() { Abort(); }

bool File::OpenReplacing(const std::string& path, FileException* error) {
  auto fail = [&](int err) {
    if (error) *error = FileException(FileException::CauseFromErrno(err), err, path);
    return false;
  };
  // A new file is made whatever stands at path now: the caller found the
  // name free, and Close settles what took it since.
  const bool isNew = static_cast<bool>(clashHandler);
  struct stat st{};
  const bool standing = !isNew && ::lstat(path.c_str(), &st) == 0;
  if (standing && S_ISDIR(st.st_mode)) return fail(EISDIR);
  // A plain file standing there is locked as a writer would lock it, and
  // held until the rename: another writer or deny-write reader of ours
  // keeps it from being replaced. One we may not read is replaced unlocked.
  int standingFd = -1;
  if (standing && S_ISREG(st.st_mode)) {
    standingFd = OpenOnce(path, O_RDONLY | O_NOFOLLOW);
    if (standingFd >= 0 && FlockOnce(standingFd, LOCK_EX) < 0) {
      const int err = errno;
      ::close(standingFd);
      return fail(err);
    }
  }
  // The new file itself needs no lock: nobody else can open it. Where
  // nothing stands, it has no name at all until Close links it in (one
  // directory change instead of a create and a rename, and nothing left
  // behind by a kill); elsewhere, and where the folder's file system cannot
  // make unnamed files, it has a hidden temporary name.
  if (!standing && ProcFdUsable()) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    int fd;
    do {
      fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) {
      descriptor = fd;
      filePath = path;
      isUnnamed = true;
      replacing = false;
      freeNameOnly = isNew;
      published = true;
      return true;
    }
  }
  std::string temp;
  const int fd = CreateTemp(path, temp);
  if (fd < 0) {
    const int err = errno;
    if (standingFd >= 0) ::close(standingFd);
    return fail(err);
  }
  lockedStanding = standingFd;
  descriptor = fd;
  filePath = path;
  tempPath = std::move(temp);
  replacing = standing;
  freeNameOnly = isNew;
  published = true;
  return true;
}

bool File::Open(const std::string& path, unsigned flags, FileException* error) {
  Abort();
  const bool write = (flags & (modeWrite | modeReadWrite)) != 0;
  if (write && (flags & modeReplace)) return OpenReplacing(path, error);
  int oflags = (flags & modeReadWrite) ? O_RDWR : (flags & modeWrite) ? O_WRONLY : O_RDONLY;
  if (flags & modeCreate) oflags |= O_CREAT;

  auto fail = [&](int err) {
    if (error) *error = FileException(FileException::CauseFromErrno(err), err, path);
    return false;
  };

  const int fd = OpenOnce(path, oflags);
  if (fd < 0) return fail(errno);

  // Opened without blocking, so a pipe without a writer (or a device) cannot
  // hang us before we look at what the name is. Only readers need the look:
  // open itself refuses to write a directory, and the sine text reopens its
  // file for every 1000 bytes. A reader takes plain files only.
  struct stat st{};
  if (!write) {
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return fail(err);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      if (S_ISDIR(st.st_mode)) return fail(EISDIR);
      if (error) *error = FileException(FileException::notRegularFile, 0, path);
      return false;
    }
  }
  // A writer's writes block as usual from here on (of the flags F_SETFL
  // sets, none but O_NONBLOCK was given, so all go). A reader has a plain
  // file, whose reads wait for the disk whatever O_NONBLOCK says, so it
  // keeps the flag: one call less a file.
  if (write && ::fcntl(fd, F_SETFL, 0) < 0) {
    const int err = errno;
    ::close(fd);
    return fail(err);
  }
  if (write || (flags & shareDenyWrite)) {
    if (FlockOnce(fd, write ? LOCK_EX : LOCK_SH) < 0) {
      const int err = errno;
      ::close(fd);
      return fail(err);
    }
  }
  // An empty file is not truncated: on ext4 a truncate to zero makes the
  // close flush every page written since, which costs a new file dearly.
  // The size is taken again under the lock.
  if ((flags & modeCreate) && !(flags & modeNoTruncate) && write &&
      (::fstat(fd, &st) != 0 || st.st_size != 0)) {
    if (::ftruncate(fd, 0) < 0) {
      const int err = errno;
      ::close(fd);
      return fail(err);
    }
  }
  descriptor = fd;
  filePath = path;
  lengthAtOpen = write ? 0 : static_cast<std::uint64_t>(st.st_size);
  return true;
}

void File::Throw(int err) const {
  throw FileException(FileException::CauseFromErrno(err), err, filePath);
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (descriptor < 0) Throw(EBADF);
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(descriptor, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Large writes go to the page cache in pieces that end on multiples of
// the piece size in the file. The kernel gives one write folios as large as
// the write allows (up to 2 MiB), and where large free blocks are scarce
// (fragmented, or handed back to the host of a virtual machine) filling
// them stalls; a 4 MiB write loop fell to a third of cp's speed past 2 GiB.
// Pieces that start unaligned (a data chunk at byte 44) would get single
// pages. 256 KiB matched cp's time for 1 GiB and 3.5 GiB (bench/compare.sh);
// 512 KiB and more stalled again.
constexpr std::size_t kWritePieceBytes = std::size_t{256} * 1024;

namespace {

// A source that fails under the kernel's copy (sourceMayFail) gives a short
// write, then EFAULT for the rest; the output's failures have errors of
// their own, thrown with name.
std::size_t WriteInPieces(int fd, const void* buffer, std::size_t count, std::size_t pieceBytes, bool sourceMayFail,
                          const std::string& name) {
  const auto fail = [&](int err) { throw FileException(FileException::CauseFromErrno(err), err, name); };
  if (fd < 0) fail(EBADF);
  if (pieceBytes == 0) pieceBytes = kWritePieceBytes;
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::uint64_t at = 0;  // where the next piece starts, counted from the file's position
  if (count > pieceBytes) {
    const off_t pos = ::lseek(fd, 0, SEEK_CUR);
    if (pos > 0) at = static_cast<std::uint64_t>(pos);
  }
  std::size_t done = 0;
  while (done < count) {
    const std::size_t piece = std::min<std::size_t>(count - done, pieceBytes - at % pieceBytes);
    const ssize_t n = ::write(fd, in + done, piece);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EFAULT && sourceMayFail) return done;
      fail(errno);
    }
    if (n == 0) fail(ENOSPC);
    done += static_cast<std::size_t>(n);
    at += static_cast<std::uint64_t>(n);
  }
  return done;
}

}  // namespace

void File::Write(const void* buffer, std::size_t count) {
  WriteInPieces(descriptor, buffer, count, kWritePieceBytes, false, filePath);
}

std::size_t File::WriteFromView(const void* buffer, std::size_t count, std::size_t pieceBytes) {
  return WriteInPieces(descriptor, buffer, count, pieceBytes, true, filePath);
}

std::size_t WriteDescriptorFromView(int fd, const void* buffer, std::size_t count, const std::string& name,
                                    std::size_t pieceBytes) {
  return WriteInPieces(fd, buffer, count, pieceBytes, true, name);
}

FileWindows::FileWindows(const File& file, std::uint64_t fileEnd, std::size_t window)
    : fd(file.descriptor), end(fileEnd), windowBytes(window) {}

FileWindows::~FileWindows() { Unmap(); }

void FileWindows::Unmap() noexcept {
  if (map != nullptr) ::munmap(map, mapBytes);
  map = nullptr;
  mapBytes = 0;
}

std::span<const std::uint8_t> FileWindows::View(std::uint64_t offset, std::size_t count) {
  if (map == nullptr || offset < mapAt || offset >= mapAt + mapBytes) {
    Unmap();
    if (fd < 0 || windowBytes == 0) return {};
    mapAt = offset / windowBytes * windowBytes;
    if (offset >= end) return {};
    // Only as far as the file went, so that a short file maps what it has;
    // populated at once, which beat a fault every few pages.
    const std::size_t bytes = static_cast<std::size_t>(std::min<std::uint64_t>(windowBytes, end - mapAt));
    void* mapped = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, static_cast<off_t>(mapAt));
    if (mapped == MAP_FAILED) return {};
    map = mapped;
    mapBytes = bytes;
    ::madvise(map, mapBytes, MADV_SEQUENTIAL);
  }
  const std::size_t in = static_cast<std::size_t>(offset - mapAt);
  return {static_cast<const std::uint8_t*>(map) + in, std::min(count, mapBytes - in)};
}

// Pieces are at most half the pipe: a piece that starts inside a page takes
// one slot more than its pages, so the pipe always has room for a whole
// piece and the read into it never waits.
constexpr int kSplicePipeBytes = 1024 * 1024;

FileSplicer::FileSplicer() {
  if (::pipe2(pipe, O_CLOEXEC) < 0) {
    pipe[0] = pipe[1] = -1;
    return;
  }
  // Refused beyond the system's limit for unprivileged users; the pipe
  // keeps the size it has.
  ::fcntl(pipe[1], F_SETPIPE_SZ, kSplicePipeBytes);
  const int bytes = ::fcntl(pipe[1], F_GETPIPE_SZ);
  maxPieceBytes = bytes > 0 ? static_cast<std::size_t>(bytes) / 2 : 0;
  if (maxPieceBytes < 4096) Close();  // not even a page
}

FileSplicer::~FileSplicer() { Close(); }

void FileSplicer::Close() noexcept {
  for (int& fd : pipe) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

std::size_t FileSplicer::Copy(const File& in, std::uint64_t offset, File& out, std::size_t count,
                              std::size_t pieceBytes) {
  if (out.descriptor < 0) out.Throw(EBADF);
  return Copy(in, offset, out.descriptor, count, out.filePath, pieceBytes);
}

std::size_t FileSplicer::Copy(const File& in, std::uint64_t offset, int outFd, std::size_t count,
                              const std::string& name, std::size_t pieceBytes) {
  if (!Ready() || in.descriptor < 0) return 0;
  if (pieceBytes == 0 || pieceBytes > maxPieceBytes) pieceBytes = maxPieceBytes;
  const auto fail = [&](int err) {
    Close();  // what the pipe still holds belongs nowhere
    throw FileException(FileException::CauseFromErrno(err), err, name);
  };
  const off_t pos = ::lseek(outFd, 0, SEEK_CUR);
  if (pos < 0) fail(errno);
  auto at = static_cast<std::uint64_t>(pos);
  auto from = static_cast<loff_t>(offset);
  std::size_t done = 0;
  while (done < count) {
    // As much as half the pipe goes in at once; it goes out in pieces.
    const std::size_t fill = std::min<std::size_t>(count - done, maxPieceBytes - at % maxPieceBytes);
    const ssize_t got = ::splice(in.descriptor, &from, pipe[1], nullptr, fill, SPLICE_F_MOVE);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return done;  // the end of the input, or a failure a read tells
    std::uint64_t outAt = at;
    for (auto left = static_cast<std::size_t>(got); left > 0;) {
      const std::size_t piece = std::min<std::size_t>(left, pieceBytes - outAt % pieceBytes);
      const ssize_t put = ::splice(pipe[0], nullptr, outFd, nullptr, piece, SPLICE_F_MOVE);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0 && errno == EINVAL && left == static_cast<std::size_t>(got)) {
        // An output that takes no splice (opened to append, or a file
        // system without it): what the pipe holds goes, the rest is the
        // caller's to write another way.
        Close();
        return done;
      }
      if (put < 0) fail(errno);
      if (put == 0) fail(ENOSPC);
      left -= static_cast<std::size_t>(put);
      outAt += static_cast<std::uint64_t>(put);
    }
    done += static_cast<std::size_t>(got);
    at += static_cast<std::uint64_t>(got);
  }
  return done;
}

std::uint64_t File::Seek(std::int64_t offset, SeekFrom from) {
  if (descriptor < 0) Throw(EBADF);
  int whence = SEEK_SET;
  switch (from) {
    case SeekFrom::begin: whence = SEEK_SET; break;
    case SeekFrom::current: whence = SEEK_CUR; break;
    case SeekFrom::end: whence = SEEK_END; break;
  }
  const off_t pos = ::lseek(descriptor, static_cast<off_t>(offset), whence);
  if (pos < 0) throw FileException(FileException::badSeek, errno, filePath);
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t File::GetLength() const {
  if (descriptor < 0) Throw(EBADF);
  struct stat st{};
  if (::fstat(descriptor, &st) < 0) Throw(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t File::GetPosition() const {
  if (descriptor < 0) Throw(EBADF);
  const off_t pos = ::lseek(descriptor, 0, SEEK_CUR);
  if (pos < 0) throw FileException(FileException::badSeek, errno, filePath);
  return static_cast<std::uint64_t>(pos);
}

bool File::Reserve(std::uint64_t length) noexcept {
  if (descriptor < 0) return false;
  int rc;
  do {
    rc = ::fallocate(descriptor, 0, 0, static_cast<off_t>(length));
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

void File::SetLength(std::uint64_t length) {
  if (descriptor < 0) Throw(EBADF);
  int rc;
  do {
    rc = ::ftruncate(descriptor, static_cast<off_t>(length));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) Throw(errno);
}

void File::SetPermissions(unsigned mode) {
  if (descriptor < 0) Throw(EBADF);
  if (::fchmod(descriptor, static_cast<mode_t>(mode & 07777)) < 0) Throw(errno);
}

void File::Close() {
  if (descriptor < 0) return;
  const int fd = descriptor;
  descriptor = -1;
  if (freeNameOnly) {
    CloseNew(fd);
    return;
  }
  if (isUnnamed) {
    isUnnamed = false;
    const int err = LinkUnnamed(fd, filePath);
    ::close(fd);  // an unnamed file that could not be linked goes with it
    if (err != 0) Throw(err);
    return;
  }
  if (tempPath.empty()) {
    // The lock goes with the descriptor. EINTR from close still closed it.
    if (::close(fd) < 0 && errno != EINTR) Throw(errno);
    return;
  }
  const std::string temp = std::move(tempPath);
  tempPath.clear();
  int err = 0;
  if (replacing && ::fdatasync(fd) < 0 && errno != EINVAL) err = errno;  // EINVAL: nothing to sync on this kind of file
  if (::close(fd) < 0 && errno != EINTR && err == 0) err = errno;
  if (err == 0 && ::rename(temp.c_str(), filePath.c_str()) < 0) err = errno;
  ReleaseStanding();
  if (err != 0) {
    ::unlink(temp.c_str());
    Throw(err);
  }
}

void File::CloseNew(int fd) {
  freeNameOnly = false;
  const bool unnamed = isUnnamed;
  isUnnamed = false;
  const std::string hidden = std::move(tempPath);
  tempPath.clear();
  const auto end = [&](int err) {
    if (!hidden.empty()) ::unlink(hidden.c_str());
    const int closed = ::close(fd) < 0 && errno != EINTR ? errno : 0;
    if (err == 0) err = closed;
    if (err != 0) Throw(err);
  };
  for (int answers = 0;; ++answers) {
    const int err = LinkAsNewName(fd, hidden, filePath);
    if (err == 0) {
      if (::close(fd) < 0 && errno != EINTR) Throw(errno);  // named now: what it holds stays
      return;
    }
    if (err != EEXIST) return end(err);
    std::optional<std::string> next;
    if (answers < kMaxClashAnswers) next = clashHandler(filePath);
    if (!next) {
      published = false;
      return end(0);
    }
    if (*next != filePath) {
      filePath = std::move(*next);
      continue;
    }
    // Replace what took the name, as a file that stood there at the open.
    if (unnamed) return end(LinkUnnamed(fd, filePath));
    if (::fdatasync(fd) < 0 && errno != EINVAL) return end(errno);
    if (::rename(hidden.c_str(), filePath.c_str()) < 0) return end(errno);
    if (::close(fd) < 0 && errno != EINTR) Throw(errno);
    return;
  }
}

void File::Abort() noexcept {
  if (descriptor < 0) return;
  ::close(descriptor);
  descriptor = -1;
  isUnnamed = false;
  freeNameOnly = false;
  if (!tempPath.empty()) {
    ::unlink(tempPath.c_str());
    tempPath.clear();
  }
  ReleaseStanding();
}

void File::ReleaseStanding() noexcept {
  if (lockedStanding < 0) return;
  ::close(lockedStanding);
  lockedStanding = -1;
}

}  // namespace sonalt
