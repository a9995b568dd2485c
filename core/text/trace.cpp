/*
 * Sends trace text to one process-wide function pointer, held in an atomic that starts from the
 * environment and can be swapped at run time.
 */
#include "core/text/trace.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace sonalt {

namespace {

void Discard(std::string_view) {}

void ToStderr(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
}

TraceSink DefaultSink() {
  const char* env = std::getenv("SONALT_TRACE");
  // Only the first character counts: unset, empty or anything starting with '0' discards.
  return (env != nullptr && *env != '\0' && *env != '0') ? &ToStderr : &Discard;
}

std::atomic<TraceSink>& Sink() {
  static std::atomic<TraceSink> sink{DefaultSink()};
  return sink;
}

}  // namespace

void TraceOut(std::string_view text) { Sink().load(std::memory_order_acquire)(text); }

// Compares with Discard itself, so an installed sink that ignores its text still counts as
// enabled.
bool TraceEnabled() { return Sink().load(std::memory_order_acquire) != &Discard; }

TraceSink SetTraceSink(TraceSink sink) {
  return Sink().exchange(sink != nullptr ? sink : DefaultSink(), std::memory_order_acq_rel);
}

}  // namespace sonalt
