// Preloaded into a child to stand for a machine without the sound
// libraries: opening them by name fails as a missing file would.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>

void* dlopen(const char* name, int flags) {
  static void* (*real)(const char*, int);
  if (name != NULL && (strcmp(name, "libpulse.so.0") == 0 || strcmp(name, "libsndfile.so.1") == 0)) return NULL;
  if (real == NULL) real = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
  return real(name, flags);
}
