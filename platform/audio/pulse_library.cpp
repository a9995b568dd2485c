// The sound server client library's functions we call, loaded on first use
// (lazy_library.h). Without the library a run goes as far as connecting:
// the main loop and the context are stand-ins on which every call does
// nothing, the connect fails, and its error text names the missing library.
// So the caller reports "no sound server", as when none answers. The
// stand-ins never reach the real library: it is either there from the
// first call on or never.
#include <pulse/pulseaudio.h>

#include <cstring>

#include "platform/audio/lazy_library.h"

using sonalt::PulseLibrary;

namespace {

// Only its address is used, never its value. The address is not null, so a null check after
// creation passes and the run goes on to the connect.
char gStandIn;  // the address of the stand-in main loop and context

// The library's handle types are opaque to callers, so one byte can pose as any of them. The
// result must never be dereferenced or given to the real library.
template <typename T>
T* StandIn() {
  return reinterpret_cast<T*>(&gStandIn);
}

}  // namespace

extern "C" {

// Without the library the error number is ignored: whatever code a failed call gave, the text is
// the loader's problem.
const char* pa_strerror(int error) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_strerror, return PulseLibrary().Problem().c_str());
  return real(error);
}

// A deadline counted from this 0 does no harm, as pa_context_rttime_new then makes no timer.
pa_usec_t pa_rtclock_now(void) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_rtclock_now, return 0);
  return real();
}

// Formats and channel maps pass: the connect fails next.
int pa_sample_spec_valid(const pa_sample_spec* format) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_sample_spec_valid, return 1);
  return real(format);
}

// The fallback still fills the caller's struct, so no uninitialised map is passed on: zero
// channels, all positions 0.
pa_channel_map* pa_channel_map_init(pa_channel_map* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_channel_map_init, {
    std::memset(m, 0, sizeof *m);
    return m;
  });
  return real(m);
}

int pa_channel_map_valid(const pa_channel_map* map) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_channel_map_valid, return 1);
  return real(map);
}

// The real function returns null for a channel count it has no layout for; the fallback takes any
// count. For 6 channels it gives channels = 6 with all positions 0, which is enough for a map that
// is never played.
pa_channel_map* pa_channel_map_init_auto(pa_channel_map* m, unsigned channels, pa_channel_map_def_t def) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_channel_map_init_auto, {
    std::memset(m, 0, sizeof *m);
    m->channels = static_cast<std::uint8_t>(channels);
    return m;
  });
  return real(m, channels, def);
}

// The fallback calls the wrapper above, which finds the library missing too and fills the map
// itself.
pa_channel_map* pa_channel_map_init_extend(pa_channel_map* m, unsigned channels, pa_channel_map_def_t def) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_channel_map_init_extend, return pa_channel_map_init_auto(m, channels, def));
  return real(m, channels, def);
}

pa_threaded_mainloop* pa_threaded_mainloop_new(void) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_new, return StandIn<pa_threaded_mainloop>());
  return real();
}

void pa_threaded_mainloop_free(pa_threaded_mainloop* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_free, return);
  real(m);
}

// Failing int functions return the library's positive error codes negated, so the fallbacks do the
// same and a caller's test for a negative result works either way.
int pa_threaded_mainloop_start(pa_threaded_mainloop* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_start, return -PA_ERR_NOTSUPPORTED);
  return real(m);
}

void pa_threaded_mainloop_stop(pa_threaded_mainloop* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_stop, return);
  real(m);
}

void pa_threaded_mainloop_lock(pa_threaded_mainloop* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_lock, return);
  real(m);
}

void pa_threaded_mainloop_unlock(pa_threaded_mainloop* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_unlock, return);
  real(m);
}

// Returns at once, since no thread exists that could signal. A loop around it ends because the
// state functions report failure; blocking here would hang the caller.
void pa_threaded_mainloop_wait(pa_threaded_mainloop* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_wait, return);
  real(m);
}

void pa_threaded_mainloop_signal(pa_threaded_mainloop* m, int wait_for_accept) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_signal, return);
  real(m, wait_for_accept);
}

// The null goes no further than pa_context_new, whose fallback ignores its arguments.
pa_mainloop_api* pa_threaded_mainloop_get_api(pa_threaded_mainloop* m) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_threaded_mainloop_get_api, return nullptr);
  return real(m);
}

pa_context* pa_context_new(pa_mainloop_api* mainloop, const char* name) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_new, return StandIn<pa_context>());
  return real(mainloop, name);
}

void pa_context_unref(pa_context* c) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_unref, return);
  real(c);
}

// The callback is dropped and never runs, so without the library the state is learnt only by
// asking pa_context_get_state.
void pa_context_set_state_callback(pa_context* c, pa_context_notify_cb_t cb, void* userdata) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_set_state_callback, return);
  real(c, cb, userdata);
}

// This is where a run without the library ends: a plain connect failure, which the caller already
// has to handle.
int pa_context_connect(pa_context* c, const char* server, pa_context_flags_t flags, const pa_spawn_api* api) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_connect, return -PA_ERR_NOTSUPPORTED);
  return real(c, server, flags, api);
}

void pa_context_disconnect(pa_context* c) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_disconnect, return);
  real(c);
}

// Positive here, unlike the negated results elsewhere: this is the form the real function returns
// and pa_strerror takes.
int pa_context_errno(const pa_context* c) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_errno, return PA_ERR_NOTSUPPORTED);
  return real(c);
}

// FAILED is a final state, so a caller waiting for READY or a failure stops at its first look.
pa_context_state_t pa_context_get_state(const pa_context* c) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_get_state, return PA_CONTEXT_FAILED);
  return real(c);
}

// Null means no timer was made, so its callback never comes and pa_context_rttime_restart has
// nothing to move.
pa_time_event* pa_context_rttime_new(const pa_context* c, pa_usec_t usec, pa_time_event_cb_t cb, void* userdata) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_rttime_new, return nullptr);
  return real(c, usec, cb, userdata);
}

void pa_context_rttime_restart(const pa_context* c, pa_time_event* e, pa_usec_t usec) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_context_rttime_restart, return);
  real(c, e, usec);
}

// The fallbacks of drain and flush hand out no operation, so there is none to release.
void pa_operation_unref(pa_operation* o) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_operation_unref, return);
  real(o);
}

pa_stream* pa_stream_new(pa_context* c, const char* name, const pa_sample_spec* ss, const pa_channel_map* map) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_new, return nullptr);
  return real(c, name, ss, map);
}

void pa_stream_unref(pa_stream* s) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_unref, return);
  real(s);
}

int pa_stream_connect_playback(pa_stream* s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags,
                               const pa_cvolume* volume, pa_stream* sync_stream) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_connect_playback, return -PA_ERR_NOTSUPPORTED);
  return real(s, dev, attr, flags, volume, sync_stream);
}

int pa_stream_disconnect(pa_stream* s) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_disconnect, return -PA_ERR_NOTSUPPORTED);
  return real(s);
}

pa_stream_state_t pa_stream_get_state(const pa_stream* p) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_get_state, return PA_STREAM_FAILED);
  return real(p);
}

// The real function also gives this code while no timing data has arrived. r_usec is left
// unwritten, so it may be read only after a result of 0.
int pa_stream_get_time(pa_stream* s, pa_usec_t* r_usec) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_get_time, return -PA_ERR_NODATA);
  return real(s, r_usec);
}

// As with the time, neither output is written on failure.
int pa_stream_get_latency(pa_stream* s, pa_usec_t* r_usec, int* negative) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_get_latency, return -PA_ERR_NODATA);
  return real(s, r_usec, negative);
}

// Null is also the real answer before the first timing update.
const pa_timing_info* pa_stream_get_timing_info(pa_stream* s) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_get_timing_info, return nullptr);
  return real(s);
}

// The real function reports an error as (size_t)-1, which a caller could take for a huge size; 0
// simply leaves no room to write.
size_t pa_stream_writable_size(const pa_stream* p) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_writable_size, return 0);
  return real(p);
}

// On failure data and nbytes stay as they were, so there is no buffer to fill.
int pa_stream_begin_write(pa_stream* p, void** data, size_t* nbytes) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_begin_write, return -PA_ERR_NOTSUPPORTED);
  return real(p, data, nbytes);
}

int pa_stream_cancel_write(pa_stream* p) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_cancel_write, return -PA_ERR_NOTSUPPORTED);
  return real(p);
}

// The fallback does not call free_cb, so the data stays the caller's.
int pa_stream_write(pa_stream* p, const void* data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset,
                    pa_seek_mode_t seek) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_write, return -PA_ERR_NOTSUPPORTED);
  return real(p, data, nbytes, free_cb, offset, seek);
}

// With a null operation cb never runs, so a caller must check the result before waiting for it;
// pa_stream_flush behaves alike.
pa_operation* pa_stream_drain(pa_stream* s, pa_stream_success_cb_t cb, void* userdata) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_drain, return nullptr);
  return real(s, cb, userdata);
}

pa_operation* pa_stream_flush(pa_stream* s, pa_stream_success_cb_t cb, void* userdata) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_flush, return nullptr);
  return real(s, cb, userdata);
}

void pa_stream_set_state_callback(pa_stream* s, pa_stream_notify_cb_t cb, void* userdata) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_set_state_callback, return);
  real(s, cb, userdata);
}

void pa_stream_set_write_callback(pa_stream* p, pa_stream_request_cb_t cb, void* userdata) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_set_write_callback, return);
  real(p, cb, userdata);
}

void pa_stream_set_underflow_callback(pa_stream* p, pa_stream_notify_cb_t cb, void* userdata) {
  SONALT_LAZY_REAL(PulseLibrary(), pa_stream_set_underflow_callback, return);
  real(p, cb, userdata);
}

}  // extern "C"
