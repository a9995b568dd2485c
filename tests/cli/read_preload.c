// Preloaded into a sonalt-cli child. Every read() of a descriptor above 2
// first waits SONALT_TEST_READ_DELAY_US microseconds, so that a run of a
// few chunks lasts long enough for a signal to arrive in its middle. A file
// whose path ends with SONALT_TEST_READ_FAIL_NAME reads as a disk with a bad
// spot at SONALT_TEST_READ_FAIL_AT: the bytes before it come, then EIO.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int EndsWith(const char* text, size_t length, const char* suffix) {
  const size_t n = strlen(suffix);
  return length >= n && memcmp(text + length - n, suffix, n) == 0;
}

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*next)(int, void*, size_t);
  static long delay = -1;
  static const char* failName;
  static long long failAt;
  if (next == NULL) {
    next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    const char* text = getenv("SONALT_TEST_READ_DELAY_US");
    delay = text != NULL ? atol(text) : 0;
    failName = getenv("SONALT_TEST_READ_FAIL_NAME");
    text = getenv("SONALT_TEST_READ_FAIL_AT");
    failAt = text != NULL ? atoll(text) : 0;
  }
  if (fd <= 2) return next(fd, buffer, count);
  if (delay > 0) usleep((useconds_t)delay);
  if (failName != NULL) {
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path);
    if (n > 0 && EndsWith(path, (size_t)n, failName)) {
      const off_t at = lseek(fd, 0, SEEK_CUR);
      if (at >= failAt) {
        errno = EIO;
        return -1;
      }
      if ((long long)count > failAt - at) count = (size_t)(failAt - at);
    }
  }
  return next(fd, buffer, count);
}
