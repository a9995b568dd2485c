/*
 * Sorts the errno of a failed system call into the cause code that a FileException carries;
 * callers keep the errno beside it, so errors grouped under one cause can still be told apart.
 */
#include "platform/sys/file_exception.h"

#include <cerrno>

namespace sonalt {

int FileException::CauseFromErrno(int err) {
  switch (err) {
    case 0: return none;
    case ENOENT: return fileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return accessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return badPath;
    case EBADF: return invalidFile;
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    case EIO: return hardIO;
    // flock with LOCK_NB fails this way when another open file holds the lock, so a second writer
    // gets sharingViolation, not lockViolation.
    case EWOULDBLOCK: return sharingViolation;
    case ENXIO:  // a socket, a pipe without a reader, a device that is not there
    case ENODEV: return notRegularFile;
    case EDEADLK:
    case ENOLCK: return lockViolation;
    default: return generic;
  }
}

}  // namespace sonalt
