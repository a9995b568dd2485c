/*
 * Hands out one libsndfile table, built once and shared by later callers.
 */
#include "platform/audio/sndfile_library.h"

namespace sonalt {

const LazyLibrary<SndfileFunctions>& SndfileLibrary() {
  static const LazyLibrary<SndfileFunctions> library("libsndfile.so.1");
  return library;
}

}  // namespace sonalt
