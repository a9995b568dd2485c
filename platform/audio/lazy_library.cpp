#include "platform/audio/lazy_library.h"

#include <dlfcn.h>

namespace sonalt {

void LazyLibrary::Open() {
  // RTLD_LOCAL: a program (a test) that links the library itself gets the
  // copy already loaded, whose symbols dlsym finds through this handle.
  handle_ = ::dlopen(soname_, RTLD_LAZY | RTLD_LOCAL);
  if (handle_ != nullptr) return;
  const char* why = ::dlerror();
  problem_ = why != nullptr ? why : std::string(soname_) + ": cannot be loaded";
}

void* LazyLibrary::Symbol(const char* name) {
  std::call_once(once_, [this] { Open(); });
  return handle_ != nullptr ? ::dlsym(handle_, name) : nullptr;
}

const std::string& LazyLibrary::Problem() {
  std::call_once(once_, [this] { Open(); });
  return problem_;
}

LazyLibrary& PulseLibrary() {
  static LazyLibrary library("libpulse.so.0");
  return library;
}

LazyLibrary& SndfileLibrary() {
  static LazyLibrary library("libsndfile.so.1");
  return library;
}

}  // namespace sonalt
