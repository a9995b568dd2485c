#include "platform/sys/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

File::~File() { Abort(); }

bool File::Open(const std::string& path, unsigned flags, FileException* error) {
  Abort();
  const bool write = (flags & (modeWrite | modeReadWrite)) != 0;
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
  // Reads and writes block as usual from here on.
  const int fileFlags = ::fcntl(fd, F_GETFL);
  if (fileFlags < 0 || ::fcntl(fd, F_SETFL, fileFlags & ~O_NONBLOCK) < 0) {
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
  fd_ = fd;
  path_ = path;
  return true;
}

void File::Throw(int err) const {
  throw FileException(FileException::CauseFromErrno(err), err, path_);
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) Throw(EBADF);
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

void File::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) Throw(EBADF);
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Throw(errno);
    }
    if (n == 0) Throw(ENOSPC);
    done += static_cast<std::size_t>(n);
  }
}

std::uint64_t File::Seek(std::int64_t offset, SeekFrom from) {
  if (fd_ < 0) Throw(EBADF);
  int whence = SEEK_SET;
  switch (from) {
    case SeekFrom::begin: whence = SEEK_SET; break;
    case SeekFrom::current: whence = SEEK_CUR; break;
    case SeekFrom::end: whence = SEEK_END; break;
  }
  const off_t pos = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (pos < 0) throw FileException(FileException::badSeek, errno, path_);
  return static_cast<std::uint64_t>(pos);
}

std::uint64_t File::GetLength() const {
  if (fd_ < 0) Throw(EBADF);
  struct stat st{};
  if (::fstat(fd_, &st) < 0) Throw(errno);
  return static_cast<std::uint64_t>(st.st_size);
}

std::uint64_t File::GetPosition() const {
  if (fd_ < 0) Throw(EBADF);
  const off_t pos = ::lseek(fd_, 0, SEEK_CUR);
  if (pos < 0) throw FileException(FileException::badSeek, errno, path_);
  return static_cast<std::uint64_t>(pos);
}

void File::SetLength(std::uint64_t length) {
  if (fd_ < 0) Throw(EBADF);
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(length));
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) Throw(errno);
}

void File::Close() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  // The lock goes with the descriptor. EINTR from close still closed it.
  if (::close(fd) < 0 && errno != EINTR) Throw(errno);
}

void File::Abort() noexcept {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace sonalt
