// The sound file library's functions we call, loaded on first use
// (lazy_library.h). Without the library nothing opens, and the error text
// says which library is missing.
#include <sndfile.h>

#include "platform/audio/lazy_library.h"

using sonalt::SndfileLibrary;

extern "C" {

SNDFILE* sf_open_virtual(SF_VIRTUAL_IO* sfvirtual, int mode, SF_INFO* sfinfo, void* user_data) {
  SONALT_LAZY_REAL(SndfileLibrary(), sf_open_virtual, return nullptr);
  return real(sfvirtual, mode, sfinfo, user_data);
}

const char* sf_strerror(SNDFILE* sndfile) {
  SONALT_LAZY_REAL(SndfileLibrary(), sf_strerror, return SndfileLibrary().Problem().c_str());
  return real(sndfile);
}

// Only ever given a file sf_open_virtual opened, so never without the library.
int sf_close(SNDFILE* sndfile) {
  SONALT_LAZY_REAL(SndfileLibrary(), sf_close, return SF_ERR_UNRECOGNISED_FORMAT);
  return real(sndfile);
}

sf_count_t sf_seek(SNDFILE* sndfile, sf_count_t frames, int whence) {
  SONALT_LAZY_REAL(SndfileLibrary(), sf_seek, return -1);
  return real(sndfile, frames, whence);
}

sf_count_t sf_readf_short(SNDFILE* sndfile, short* ptr, sf_count_t frames) {
  SONALT_LAZY_REAL(SndfileLibrary(), sf_readf_short, return 0);
  return real(sndfile, ptr, frames);
}

sf_count_t sf_readf_float(SNDFILE* sndfile, float* ptr, sf_count_t frames) {
  SONALT_LAZY_REAL(SndfileLibrary(), sf_readf_float, return 0);
  return real(sndfile, ptr, frames);
}

}  // extern "C"
