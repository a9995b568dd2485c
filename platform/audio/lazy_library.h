#pragma once
// A shared library opened on the first call into it rather than when the
// program starts. The sound server's client library and the sound file
// library (with some thirty libraries beneath them) cost every run of
// sonalt-cli about 2.4 ms to load, and only playing and the preview's ADPCM
// use them. pulse_library.cpp and sndfile_library.cpp define the functions
// we call, with the libraries' own signatures, each forwarding to the real
// one; without the library each does what a failure of that call does, so
// callers take their usual error path (no sound server, a file that cannot
// be opened) with Problem() as the detail.

#include <mutex>
#include <string>

namespace sonalt {

class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname) : soname_(soname) {}

  // The address of name in the library, opened on the first call; null
  // when the library or the name is missing.
  void* Symbol(const char* name);
  // Why the library could not be opened ("libpulse.so.0: cannot open ..."),
  // or empty.
  const std::string& Problem();

 private:
  void Open();

  const char* soname_;
  std::once_flag once_;
  void* handle_ = nullptr;
  std::string problem_;
};

LazyLibrary& PulseLibrary();    // libpulse.so.0
LazyLibrary& SndfileLibrary();  // libsndfile.so.1

}  // namespace sonalt

// The real function of the same name, resolved once; when it is missing,
// the statement `otherwise` runs (a failure's return). Used inside the
// forwarder of that name.
#define SONALT_LAZY_REAL(library, name, otherwise)                                              \
  static const auto real = reinterpret_cast<decltype(&::name)>((library).Symbol(#name));        \
  if (real == nullptr) otherwise
