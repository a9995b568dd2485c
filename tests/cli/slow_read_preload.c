// Preloaded into a sonalt-cli child: every read() of a descriptor above 2
// first waits SONALT_TEST_READ_DELAY_US microseconds, so that a decode of a
// few chunks lasts long enough for a signal to arrive in its middle.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

ssize_t read(int fd, void* buffer, size_t count) {
  static ssize_t (*next)(int, void*, size_t);
  static long delay = -1;
  if (next == NULL) next = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
  if (delay < 0) {
    const char* text = getenv("SONALT_TEST_READ_DELAY_US");
    delay = text != NULL ? atol(text) : 0;
  }
  if (fd > 2 && delay > 0) usleep((useconds_t)delay);
  return next(fd, buffer, count);
}
