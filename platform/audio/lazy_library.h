#pragma once
// Shared libraries opened on first use rather than when the program starts.
// The sound server's client library and the sound file library (with some
// thirty libraries beneath them) cost every run of sonalt-cli about 2.4 ms
// to load, and only playing and the preview's ADPCM use them. Each library
// has one table of the functions we call (pulse_library.h,
// sndfile_library.h), filled by one dlopen on the first use. A table with a
// hole is never handed out: a caller checks once that the library is there
// and then calls through the table, and a machine with a missing library
// or an old one without a function gets one message naming it.

#include <string>

namespace sonalt {

// Opens one library and looks its functions up; what was not found is
// gathered into one message.
class LibraryLoader {
 public:
  explicit LibraryLoader(const char* library);
  LibraryLoader(const LibraryLoader&) = delete;
  LibraryLoader& operator=(const LibraryLoader&) = delete;

  template <typename Function>
  void Fill(Function*& slot, const char* name) {
    slot = reinterpret_cast<Function*>(Find(name));
  }
  // Empty when everything asked for was found; else "libx.so.1: cannot
  // open ..." or "libx.so.1: undefined symbol: x_one, x_two".
  std::string Problem() const;

 private:
  void* Find(const char* name);

  std::string soname;
  void* handle = nullptr;
  std::string openProblem;
  std::string missing;
};

// A library's table of functions (a struct made by SONALT_LIBRARY_TABLE),
// filled once, when constructed.
template <typename Table>
class LazyLibrary {
 public:
  explicit LazyLibrary(const char* soname) {
    LibraryLoader loader(soname);
    table.Fill(loader);
    problem = loader.Problem();
  }

  // Every function of the table, or null when the library or one of its
  // functions is missing.
  const Table* Functions() const { return problem.empty() ? &table : nullptr; }
  // Why Functions() is null, or empty.
  const std::string& Problem() const { return problem; }

 private:
  Table table{};
  std::string problem;
};

}  // namespace sonalt

// A struct named Table with a pointer member per function that
// FUNCTIONS(X) lists as X(name), each of the type of the library's own
// declaration and named like it; a new call is one more X(name).
#define SONALT_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;
#define SONALT_LIBRARY_FILL(name) loader.Fill(name, #name);
#define SONALT_LIBRARY_TABLE(Table, FUNCTIONS)                                  \
  struct Table {                                                                \
    FUNCTIONS(SONALT_LIBRARY_SLOT)                                              \
    void Fill(::sonalt::LibraryLoader& loader) { FUNCTIONS(SONALT_LIBRARY_FILL) } \
  }
