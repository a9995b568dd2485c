#pragma once
// The sound file library's functions we call, opened on first use
// (lazy_library.h).
#include <sndfile.h>

#include "platform/audio/lazy_library.h"

#define SONALT_SNDFILE_FUNCTIONS(X) \
  X(sf_open_virtual)                \
  X(sf_strerror)                    \
  X(sf_close)                       \
  X(sf_seek)                        \
  X(sf_readf_short)                 \
  X(sf_readf_float)

namespace sonalt {

SONALT_LIBRARY_TABLE(SndfileFunctions, SONALT_SNDFILE_FUNCTIONS);

// libsndfile.so.1, opened on the first call.
const LazyLibrary<SndfileFunctions>& SndfileLibrary();

}  // namespace sonalt
