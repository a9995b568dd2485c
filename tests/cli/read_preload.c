// Preloaded into a sonalt-cli child. Every read() of a descriptor above 2
// first waits SONALT_TEST_READ_DELAY_US microseconds, so that a run of a
// few chunks lasts long enough for a signal to arrive in its middle. A file
// whose path ends with SONALT_TEST_READ_FAIL_NAME reads as a disk with a bad
// spot at SONALT_TEST_READ_FAIL_AT: the bytes before it come, then EIO.
// Mapped, its pages from the one holding the bad spot on are inaccessible,
// so that the kernel's copy from them fails as it does over an unreadable
// page. Spliced from, it gives the bytes before the bad spot, then EIO. A
// file whose path ends with SONALT_TEST_SHRINK_NAME is cut to
// SONALT_TEST_SHRINK_AT bytes (as by another program) once a read, a
// mapping or a splice of it reaches past that. With SONALT_TEST_NO_TMPFILE
// set, an open for an unnamed file fails as on a file system without them.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

static const char* failName;
static long long failAt;
static const char* shrinkName;
static long long shrinkAt;
static int shrunk;

static void Setup(void) {
  static int done;
  if (done) return;
  done = 1;
  failName = getenv("SONALT_TEST_READ_FAIL_NAME");
  const char* text = getenv("SONALT_TEST_READ_FAIL_AT");
  failAt = text != NULL ? atoll(text) : 0;
  shrinkName = getenv("SONALT_TEST_SHRINK_NAME");
  text = getenv("SONALT_TEST_SHRINK_AT");
  shrinkAt = text != NULL ? atoll(text) : 0;
}

// The path of fd when it ends with suffix, else NULL.
static const char* PathEndingWith(int fd, const char* suffix, char* path, size_t room) {
  if (suffix == NULL || fd <= 2) return NULL;
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, path, room - 1);
  if (n <= 0) return NULL;
  path[n] = '\0';
  const size_t length = strlen(suffix);
  return (size_t)n >= length && memcmp(path + n - length, suffix, length) == 0 ? path : NULL;
}

static void ShrinkBeyond(int fd, long long end) {
  char path[4096];
  if (shrunk || end <= shrinkAt || PathEndingWith(fd, shrinkName, path, sizeof path) == NULL) return;
  if (truncate(path, shrinkAt) == 0) shrunk = 1;
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*next)(int, void*, size_t);
  static long delay = -1;
  if (next == NULL) {
    next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    const char* text = getenv("SONALT_TEST_READ_DELAY_US");
    delay = text != NULL ? atol(text) : 0;
    Setup();
  }
  if (fd <= 2) return next(fd, buffer, count);
  if (delay > 0) usleep((useconds_t)delay);
  const off_t at = lseek(fd, 0, SEEK_CUR);
  ShrinkBeyond(fd, (long long)at + (long long)count);
  char path[4096];
  if (PathEndingWith(fd, failName, path, sizeof path) != NULL) {
    if (at >= failAt) {
      errno = EIO;
      return -1;
    }
    if ((long long)count > failAt - at) count = (size_t)(failAt - at);
  }
  return next(fd, buffer, count);
}

static void* Map(void* (*next)(void*, size_t, int, int, int, off_t), void* addr, size_t length, int prot, int flags,
                 int fd, off_t offset) {
  // A sanitizer's runtime maps memory before the environment can be read.
  if (fd <= 2 || (flags & MAP_ANONYMOUS)) return next(addr, length, prot, flags, fd, offset);
  Setup();
  ShrinkBeyond(fd, (long long)offset + (long long)length);
  void* map = next(addr, length, prot, flags, fd, offset);
  char path[4096];
  if (map == MAP_FAILED || PathEndingWith(fd, failName, path, sizeof path) == NULL ||
      (long long)offset + (long long)length <= failAt) {
    return map;
  }
  const long page = sysconf(_SC_PAGESIZE);
  const long long from = failAt <= offset ? 0 : (failAt - offset) / page * page;
  next((char*)map + from, length - (size_t)from, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
  return map;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  static void* (*next)(void*, size_t, int, int, int, off_t);
  if (next == NULL) next = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap");
  return Map(next, addr, length, prot, flags, fd, offset);
}

void* mmap64(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
  static void* (*next)(void*, size_t, int, int, int, off_t);
  if (next == NULL) next = (void* (*)(void*, size_t, int, int, int, off_t))dlsym(RTLD_NEXT, "mmap64");
  return Map(next, addr, length, prot, flags, fd, offset);
}

ssize_t splice(int in, loff_t* inAt, int out, loff_t* outAt, size_t count, unsigned flags) {
  static ssize_t (*next)(int, loff_t*, int, loff_t*, size_t, unsigned);
  if (next == NULL) next = (ssize_t(*)(int, loff_t*, int, loff_t*, size_t, unsigned))dlsym(RTLD_NEXT, "splice");
  Setup();
  const long long at = inAt != NULL ? (long long)*inAt : (long long)lseek(in, 0, SEEK_CUR);
  ShrinkBeyond(in, at + (long long)count);
  char path[4096];
  if (at >= 0 && PathEndingWith(in, failName, path, sizeof path) != NULL) {
    if (at >= failAt) {
      errno = EIO;
      return -1;
    }
    if ((long long)count > failAt - at) count = (size_t)(failAt - at);
  }
  return next(in, inAt, out, outAt, count, flags);
}

static int Open(int (*next)(const char*, int, ...), const char* path, int flags, va_list args) {
  if ((flags & O_TMPFILE) == O_TMPFILE && getenv("SONALT_TEST_NO_TMPFILE") != NULL) {
    errno = EOPNOTSUPP;
    return -1;
  }
  const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
  return next(path, flags, mode);
}

int open(const char* path, int flags, ...) {
  static int (*next)(const char*, int, ...);
  if (next == NULL) next = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
  va_list args;
  va_start(args, flags);
  const int fd = Open(next, path, flags, args);
  va_end(args);
  return fd;
}

int open64(const char* path, int flags, ...) {
  static int (*next)(const char*, int, ...);
  if (next == NULL) next = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open64");
  va_list args;
  va_start(args, flags);
  const int fd = Open(next, path, flags, args);
  va_end(args);
  return fd;
}
