#include "platform/audio/lazy_library.h"

#include <dlfcn.h>

namespace sonalt {

LibraryLoader::LibraryLoader(const char* library) : soname(library) {
  // RTLD_LOCAL: a program (a test) that links the library itself gets the
  // copy already loaded, whose symbols dlsym finds through this handle.
  // The handle stays open: the table's functions live in it.
  handle = ::dlopen(library, RTLD_LAZY | RTLD_LOCAL);
  if (handle != nullptr) return;
  const char* why = ::dlerror();
  openProblem = why != nullptr ? why : soname + ": cannot be loaded";
}

void* LibraryLoader::Find(const char* name) {
  if (handle == nullptr) return nullptr;
  void* found = ::dlsym(handle, name);
  if (found == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
  return found;
}

std::string LibraryLoader::Problem() const {
  if (!openProblem.empty()) return openProblem;
  if (!missing.empty()) return soname + ": undefined symbol: " + missing;
  return {};
}

}  // namespace sonalt
