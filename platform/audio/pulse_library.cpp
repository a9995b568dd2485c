/*
 * Hands every caller one shared libpulse table, constructed once even when threads race.
 */
#include "platform/audio/pulse_library.h"

namespace sonalt {

const LazyLibrary<PulseFunctions>& PulseLibrary() {
  static const LazyLibrary<PulseFunctions> library("libpulse.so.0");
  return library;
}

}  // namespace sonalt
