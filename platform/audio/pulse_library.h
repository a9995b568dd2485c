/*
 * One list of names drives the whole table: SONALT_PULSE_FUNCTIONS applies a macro to each
 * PulseAudio function, and SONALT_LIBRARY_TABLE takes that list to define PulseFunctions.
 * PulseLibrary() gives access to the result through LazyLibrary.
 */
#pragma once
// The sound server client library's functions we call, opened on first use
// (lazy_library.h).
#include <pulse/pulseaudio.h>

#include "platform/audio/lazy_library.h"

// X is expanded once for each name with nothing between the expansions, so X has to bring its own
// separators. A function belongs in this list before code can use it through the table. The
// backslashes join the lines into one macro: a new name goes before the last line, or the old last
// line gains a backslash.
#define SONALT_PULSE_FUNCTIONS(X)     \
  X(pa_strerror)                      \
  X(pa_rtclock_now)                   \
  X(pa_sample_spec_valid)             \
  X(pa_channel_map_init)              \
  X(pa_channel_map_valid)             \
  X(pa_channel_map_init_auto)         \
  X(pa_channel_map_init_extend)       \
  X(pa_threaded_mainloop_new)         \
  X(pa_threaded_mainloop_free)        \
  X(pa_threaded_mainloop_start)       \
  X(pa_threaded_mainloop_stop)        \
  X(pa_threaded_mainloop_lock)        \
  X(pa_threaded_mainloop_unlock)      \
  X(pa_threaded_mainloop_wait)        \
  X(pa_threaded_mainloop_signal)      \
  X(pa_threaded_mainloop_get_api)     \
  X(pa_context_new)                   \
  X(pa_context_unref)                 \
  X(pa_context_set_state_callback)    \
  X(pa_context_connect)               \
  X(pa_context_disconnect)            \
  X(pa_context_errno)                 \
  X(pa_context_get_state)             \
  X(pa_context_rttime_new)            \
  X(pa_context_rttime_restart)        \
  X(pa_operation_unref)               \
  X(pa_operation_get_state)           \
  X(pa_stream_new)                    \
  X(pa_stream_unref)                  \
  X(pa_stream_connect_playback)       \
  X(pa_stream_disconnect)             \
  X(pa_stream_get_state)              \
  X(pa_stream_get_time)               \
  X(pa_stream_get_latency)            \
  X(pa_stream_get_timing_info)        \
  X(pa_stream_writable_size)          \
  X(pa_stream_begin_write)            \
  X(pa_stream_cancel_write)           \
  X(pa_stream_write)                  \
  X(pa_stream_drain)                  \
  X(pa_stream_flush)                  \
  X(pa_stream_cork)                   \
  X(pa_stream_update_timing_info)     \
  X(pa_stream_set_state_callback)     \
  X(pa_stream_set_write_callback)     \
  X(pa_stream_set_underflow_callback)

namespace sonalt {

// The list's name stands without parentheses, so the preprocessor leaves it unexpanded and
// SONALT_LIBRARY_TABLE can apply it to a macro of its own.
SONALT_LIBRARY_TABLE(PulseFunctions, SONALT_PULSE_FUNCTIONS);

// libpulse.so.0, opened on the first call.
const LazyLibrary<PulseFunctions>& PulseLibrary();

}  // namespace sonalt
