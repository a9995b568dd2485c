#include "platform/audio/lazy_library.h"

#include <dlfcn.h>

namespace sonalt {

LibraryLoader::LibraryLoader(const char* soname) : soname_(soname) {
  // RTLD_LOCAL: a program (a test) that links the library itself gets the
  // copy already loaded, whose symbols dlsym finds through this handle.
  // The handle stays open: the table's functions live in it.
  handle_ = ::dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
  if (handle_ != nullptr) return;
  const char* why = ::dlerror();
  openProblem_ = why != nullptr ? why : soname_ + ": cannot be loaded";
}

void* LibraryLoader::Find(const char* name) {
  if (handle_ == nullptr) return nullptr;
  void* found = ::dlsym(handle_, name);
  if (found == nullptr) missing_ += (missing_.empty() ? "" : ", ") + std::string(name);
  return found;
}

std::string LibraryLoader::Problem() const {
  if (!openProblem_.empty()) return openProblem_;
  if (!missing_.empty()) return soname_ + ": undefined symbol: " + missing_;
  return {};
}

}  // namespace sonalt
