/*
 * Plays streams through the sound server, each over its own threaded main loop and connection,
 * with libpulse called through a table of functions. Open builds a PulseStream and has Connect
 * open it; from then on Pump moves frames from the pull callback or the queue to the server, set
 * off by the server's requests, a 10 ms timer, Wake and ReplaceHeld. The loop's lock guards the
 * libpulse objects and the plain fields that Pump, the waits and the position use; libpulse's
 * callbacks run on the loop's thread with that lock held.
 */
#include "platform/audio/pulse_audio_output.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/pulse_library.h"

namespace sonalt::audio {

namespace {

// How often the loop feeds a stream besides the server's own requests, so a
// pull producer that was briefly empty is asked again.
constexpr pa_usec_t kPumpPeriodUs = 10'000;

// No default case, so a compiler can warn about a format left out; Connect refuses
// PA_SAMPLE_INVALID.
pa_sample_format_t PulseFormat(SampleFormat f) {
  switch (f) {
    case SampleFormat::u8:
      return PA_SAMPLE_U8;
    case SampleFormat::s16le:
      return PA_SAMPLE_S16LE;
    case SampleFormat::s24le:
      return PA_SAMPLE_S24LE;
    case SampleFormat::s32le:
      return PA_SAMPLE_S32LE;
    case SampleFormat::f32le:
      return PA_SAMPLE_FLOAT32LE;
    case SampleFormat::alaw:
      return PA_SAMPLE_ALAW;
    case SampleFormat::ulaw:
      return PA_SAMPLE_ULAW;
    case SampleFormat::s16be:
      return PA_SAMPLE_S16BE;
    case SampleFormat::s24be:
      return PA_SAMPLE_S24BE;
    case SampleFormat::s32be:
      return PA_SAMPLE_S32BE;
    case SampleFormat::f32be:
      return PA_SAMPLE_FLOAT32BE;
  }
  return PA_SAMPLE_INVALID;
}

std::string ErrorText(const PulseFunctions& pulse, int error) { return pulse.pa_strerror(error); }

// The byte that, repeated, makes a silent sample, so Pump can use memset whatever the sample size.
// Unsigned 8-bit sound rests at its middle, 0x80; A-law and mu-law have their quietest codes at
// 0xD5 and 0xFF; the signed and float formats rest at zero.
std::uint8_t Silence(SampleFormat f) {
  switch (f) {
    case SampleFormat::u8:
      return 0x80;
    case SampleFormat::alaw:
      return 0xD5;
    case SampleFormat::ulaw:
      return 0xFF;
    default:
      return 0;
  }
}

// A WAV channel mask as the server's positions: SPEAKER_FRONT_LEFT (bit 0)
// to SPEAKER_TOP_BACK_RIGHT (bit 17), as WAV players map them; channels
// beyond the mask's bits are auxiliary.
bool MapOfMask(const PulseFunctions& pulse, std::uint32_t mask, std::uint8_t channels, pa_channel_map& map) {
  static constexpr pa_channel_position_t kSpeakers[18] = {
      PA_CHANNEL_POSITION_FRONT_LEFT, PA_CHANNEL_POSITION_FRONT_RIGHT, PA_CHANNEL_POSITION_FRONT_CENTER,
      PA_CHANNEL_POSITION_LFE, PA_CHANNEL_POSITION_REAR_LEFT, PA_CHANNEL_POSITION_REAR_RIGHT,
      PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER, PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER,
      PA_CHANNEL_POSITION_REAR_CENTER, PA_CHANNEL_POSITION_SIDE_LEFT, PA_CHANNEL_POSITION_SIDE_RIGHT,
      PA_CHANNEL_POSITION_TOP_CENTER, PA_CHANNEL_POSITION_TOP_FRONT_LEFT, PA_CHANNEL_POSITION_TOP_FRONT_CENTER,
      PA_CHANNEL_POSITION_TOP_FRONT_RIGHT, PA_CHANNEL_POSITION_TOP_REAR_LEFT, PA_CHANNEL_POSITION_TOP_REAR_CENTER,
      PA_CHANNEL_POSITION_TOP_REAR_RIGHT};
  pulse.pa_channel_map_init(&map);
  map.channels = channels;
  // bit moves on past each speaker given out, so channels follow the mask's set bits from the
  // lowest. Mask 0x33 with 5 channels gives front left, front right, rear left, rear right and
  // AUX0; with 2 channels its two rear bits go unused.
  unsigned bit = 0, aux = 0;
  for (std::uint8_t ch = 0; ch < channels; ++ch) {
    while (bit < 18 && (mask & (1u << bit)) == 0) ++bit;
    map.map[ch] = bit < 18 ? kSpeakers[bit++] : static_cast<pa_channel_position_t>(PA_CHANNEL_POSITION_AUX0 + aux++);
  }
  return pulse.pa_channel_map_valid(&map) != 0;
}

class PulseStream final : public AudioStream {
 public:
  PulseStream(const PulseFunctions& functions, const StreamFormat& f, const StreamOptions& options)
      : AudioStream(f, options), pulse(functions), name(options.Name), reach(options.Reach) {}
  // Ends the loop's thread before the members its callbacks use are destroyed.
  ~PulseStream() override { Stop(); }

  std::optional<AudioFailure> Connect(const PulseOptions& po, std::chrono::milliseconds latency);

  // Polls the flag that OnDrained sets, 2 ms apart. A failure ends the wait early, with false
  // unless the stream had drained or was stopped.
  bool WaitDrained(std::chrono::milliseconds timeout) override {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!drained.load() && !stopped.load() && !Failure()) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return drained.load() || stopped.load();
  }

  std::uint64_t Flush() override {
    if (stopped.load() || !loop) return FramesPlayed();
    pulse.pa_threaded_mainloop_lock(loop);
    // Under the loop's lock, so that no Pump on the loop's thread hands queued frames to the
    // server between this and the flush.
    DropQueued();
    std::uint64_t from = highest;
    if (Ready()) {
      // The new frames go where the server reads next: heard once what its
      // output took already has played.
      Settle(pulse.pa_stream_flush(stream, &PulseStream::OnOperation, this));
      // Asked for afresh, since the last automatic report may predate the flush. read_index counts
      // bytes: 176400 in frames of 4 bytes is frame 44100.
      Settle(pulse.pa_stream_update_timing_info(stream, &PulseStream::OnOperation, this));
      const pa_timing_info* timing = Ready() ? pulse.pa_stream_get_timing_info(stream) : nullptr;
      pa_usec_t t = 0;
      if (timing && !timing->read_index_corrupt && timing->read_index >= 0) {
        from = static_cast<std::uint64_t>(timing->read_index) / format.FrameBytes();
      } else if (Ready() && pulse.pa_stream_get_time(stream, &t) == 0) {
        from = t * format.Rate / 1'000'000;
      }
    }
    pulse.pa_threaded_mainloop_unlock(loop);
    return from;
  }

  // Must not run on the loop's thread, for instance from the pull callback, because
  // pa_threaded_mainloop_stop waits for that thread to end. Copes with a Connect that failed
  // halfway, as each object is released only if it was made.
  void Stop() override {
    std::lock_guard once(stopMutex);
    if (stopped.load()) return;
    // Stored before stopped is set, because FramesPlayed switches to playedAtStop as soon as it
    // sees stopped.
    playedAtStop.store(HeardAtStop());
    stopped.store(true);
    queue.Close();
    if (!loop) return;
    pulse.pa_threaded_mainloop_lock(loop);
    if (timer) api->time_free(timer);
    timer = nullptr;
    if (stream) {
      // The callbacks go first, so that our own disconnecting does not call back into this stream.
      pulse.pa_stream_set_write_callback(stream, nullptr, nullptr);
      pulse.pa_stream_set_underflow_callback(stream, nullptr, nullptr);
      pulse.pa_stream_set_state_callback(stream, nullptr, nullptr);
      pulse.pa_stream_disconnect(stream);
      pulse.pa_stream_unref(stream);
      stream = nullptr;
    }
    if (context) {
      pulse.pa_context_set_state_callback(context, nullptr, nullptr);
      pulse.pa_context_disconnect(context);
      pulse.pa_context_unref(context);
      context = nullptr;
    }
    pulse.pa_threaded_mainloop_unlock(loop);
    // Called with the lock released: the loop's thread needs the lock to leave its poll and end,
    // so holding it here would deadlock.
    pulse.pa_threaded_mainloop_stop(loop);
    pulse.pa_threaded_mainloop_free(loop);
    loop = nullptr;
  }

  std::uint64_t FramesPlayed() const override {
    if (stopped.load()) return playedAtStop.load();
    return const_cast<PulseStream*>(this)->FramesNow();
  }

  std::optional<AudioFailure> Failure() const override {
    std::lock_guard lock(failureMutex);
    return failure;
  }

 private:
  bool Ready() const { return stream && pulse.pa_stream_get_state(stream) == PA_STREAM_READY; }

  // highest keeps the position from going back: at 44100 Hz a time of 480 ms is frame 21168, but
  // if 21200 was given before, 21200 is given again.
  std::uint64_t FramesNow() {
    if (!loop) return 0;
    pulse.pa_threaded_mainloop_lock(loop);
    pa_usec_t t = 0;
    if (Ready() && pulse.pa_stream_get_time(stream, &t) == 0) {
      const std::uint64_t frames = t * format.Rate / 1'000'000;
      highest = std::max(highest, frames);
    }
    const std::uint64_t r = highest;
    pulse.pa_threaded_mainloop_unlock(loop);
    return r;
  }

  // Under the loop's lock: waits (at most 200 ms) until op has run.
  void Settle(pa_operation* op) {
    if (!op) return;
    // Leaving the ready state also ends the wait, as a broken stream may never complete the
    // operation.
    WaitUntil([&] { return pulse.pa_operation_get_state(op) != PA_OPERATION_RUNNING || !Ready(); },
              std::chrono::milliseconds(200));
    pulse.pa_operation_unref(op);
  }

  // Where the sound stands once it stands still: the stream corked and the
  // server's timing asked afresh, so that no interpolation from an old
  // report (a busy machine's server reports late) counts frames that were
  // never heard.
  std::uint64_t HeardAtStop() {
    if (!loop) return 0;
    pulse.pa_threaded_mainloop_lock(loop);
    std::uint64_t r = highest;
    if (Ready()) {
      Settle(pulse.pa_stream_cork(stream, 1, &PulseStream::OnOperation, this));
      Settle(pulse.pa_stream_update_timing_info(stream, &PulseStream::OnOperation, this));
      pa_usec_t t = 0;
      // Not held to highest, so the figure may be lower than one FramesPlayed gave earlier.
      if (Ready() && pulse.pa_stream_get_time(stream, &t) == 0) r = t * format.Rate / 1'000'000;
    }
    pulse.pa_threaded_mainloop_unlock(loop);
    return r;
  }

  void SetFailure(AudioError code, std::string detail) {
    std::lock_guard lock(failureMutex);
    if (!failure) failure = AudioFailure{code, std::move(detail)};
  }

  void Wake() override {
    if (stopped.load() || !loop) return;
    pulse.pa_threaded_mainloop_lock(loop);
    Pump();
    pulse.pa_threaded_mainloop_unlock(loop);
  }

  // place and Pump run under one hold of the lock, so the loop's own Pump cannot take frames
  // between the change place makes and the rewrite. Both, and the pull callback with them, run on
  // the caller's thread here.
  std::optional<std::uint64_t> ReplaceHeld(std::chrono::milliseconds keep,
                                           const std::function<void(std::optional<std::uint64_t>)>& place) override {
    if (!loop) {
      place(std::nullopt);
      return std::nullopt;
    }
    pulse.pa_threaded_mainloop_lock(loop);
    std::optional<std::uint64_t> from;
    std::size_t back = 0;
    pa_usec_t heard = 0, held = 0;
    int negative = 0;
    const pa_timing_info* timing = Ready() ? pulse.pa_stream_get_timing_info(stream) : nullptr;
    // The queue's frames from the heard one on: what the server's output
    // took already stays, and keep more for the new frames to get there.
    if (timing && pulse.pa_stream_get_time(stream, &heard) == 0 && pulse.pa_stream_get_latency(stream, &held, &negative) == 0 &&
        negative == 0) {
      // Example at 48000 Hz in 4-byte frames: 50 ms held is 2400 frames; 10 ms in the server's
      // output and a keep of 5 ms make 720 that stay. So back is 1680 frames, 6720 bytes, and with
      // 1 s heard the new sound starts at frame 48720.
      const std::uint64_t heldFrames = held * format.Rate / 1'000'000;
      const std::uint64_t stays =
          (timing->sink_usec + static_cast<pa_usec_t>(keep.count()) * 1000) * format.Rate / 1'000'000;
      if (heldFrames > stays) {
        back = static_cast<std::size_t>(heldFrames - stays) * format.FrameBytes();
        from = heard * format.Rate / 1'000'000 + stays;
      }
    }
    place(from);
    Pump(back);
    pulse.pa_threaded_mainloop_unlock(loop);
    return from;
  }

  // Under the loop's lock: gives the server what it asks for and what we
  // have, first writing over the last rewrite bytes it holds; once
  // everything is given, asks it to play out.
  void Pump(std::size_t rewrite = 0) {
    if (stopped.load() || !Ready()) return;
    const std::size_t frame = format.FrameBytes();
    std::size_t want = pulse.pa_stream_writable_size(stream);
    if (want == static_cast<std::size_t>(-1)) return;
    // A write sought back is counted as such by both ends (PA_SEEK_RELATIVE).
    auto seek = -static_cast<std::int64_t>(rewrite);
    std::size_t uncovered = rewrite;  // old bytes still after the write index
    // The bytes written over count as room too. With rewrite 6720 and 1000 writable, want is 7720
    // and the first write lands 6720 bytes back. If the producer gives 4000 and then nothing,
    // uncovered is left at 2720, which the second loop fills with silence.
    want += rewrite;
    const auto written = [&](std::size_t n) {
      // The first write has moved the write index back already; seeking again would overwrite the
      // new frames.
      seek = 0;
      uncovered -= std::min(uncovered, n);
      want -= std::min(want, n);
    };
    while (want >= frame) {
      void* data = nullptr;
      std::size_t n = want;
      // libpulse lends the memory and sets n to its size, which may differ from what was asked,
      // hence the min below.
      if (pulse.pa_stream_begin_write(stream, &data, &n) < 0 || !data) return;
      n = Take(std::span(static_cast<std::uint8_t*>(data), std::min(n, want)));
      if (n == 0) {
        pulse.pa_stream_cancel_write(stream);
        break;
      }
      if (pulse.pa_stream_write(stream, data, n, nullptr, seek, PA_SEEK_RELATIVE) < 0) return;
      written(n);
    }
    // The producer had fewer frames than were written over: silence for
    // the rest, so no old frame is heard after the new ones.
    while (uncovered >= frame) {
      void* data = nullptr;
      std::size_t n = uncovered;
      if (pulse.pa_stream_begin_write(stream, &data, &n) < 0 || !data) return;
      n = std::min(n, uncovered) / frame * frame;
      std::memset(data, Silence(format.Format), n);
      if (n == 0 || pulse.pa_stream_write(stream, data, n, nullptr, seek, PA_SEEK_RELATIVE) < 0) {
        pulse.pa_stream_cancel_write(stream);
        return;
      }
      written(n);
    }
    // Asked for once, as draining stays set, and only when no frame can follow those already
    // written. Dropping the reference to the operation does not keep OnDrained from being called.
    if (Exhausted() && !draining) {
      draining = true;
      if (pa_operation* op = pulse.pa_stream_drain(stream, &PulseStream::OnDrained, this)) pulse.pa_operation_unref(op);
    }
  }

  // Waits under the lock until done() or the deadline; false on timeout.
  template <typename Done>
  bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
    // Not for the loop's thread: pa_threaded_mainloop_wait gives up the lock while it sleeps and
    // needs that thread to run the callbacks that signal it. One wait at a time, since the
    // deadline reports through this one member.
    timedOut = false;
    pa_time_event* deadline = pulse.pa_context_rttime_new(
        context, pulse.pa_rtclock_now() + static_cast<pa_usec_t>(timeout.count()) * 1000,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
          auto* s = static_cast<PulseStream*>(self);
          s->timedOut = true;
          s->pulse.pa_threaded_mainloop_signal(s->loop, 0);
        },
        this);
    while (!done() && !timedOut) pulse.pa_threaded_mainloop_wait(loop);
    if (deadline) api->time_free(deadline);
    // Asks once more, since done may have come true by the time the deadline fired.
    return !timedOut || done();
  }

  static void OnContextState(pa_context*, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    me->pulse.pa_threaded_mainloop_signal(me->loop, 0);
  }

  static void OnStreamState(pa_stream* s, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    const pa_stream_state_t st = me->pulse.pa_stream_get_state(s);
    // A terminated stream is a failure unless Stop ended it. The reason comes from the context,
    // where libpulse keeps the last error.
    if (st == PA_STREAM_FAILED || (st == PA_STREAM_TERMINATED && !me->stopped.load())) {
      me->SetFailure(AudioError::streamFailed, ErrorText(me->pulse, me->pulse.pa_context_errno(me->context)));
    }
    me->pulse.pa_threaded_mainloop_signal(me->loop, 0);
  }

  static void OnWrite(pa_stream*, std::size_t, void* self) { static_cast<PulseStream*>(self)->Pump(); }

  static void OnUnderflow(pa_stream*, void* self) { static_cast<PulseStream*>(self)->NoteUnderrun(); }

  static void OnOperation(pa_stream*, int, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    me->pulse.pa_threaded_mainloop_signal(me->loop, 0);
  }

  static void OnDrained(pa_stream*, int, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    me->drained.store(true);
    me->pulse.pa_threaded_mainloop_signal(me->loop, 0);
  }

  static void OnPumpTimer(pa_mainloop_api* a, pa_time_event* e, const struct timeval*, void* self) {
    auto* me = static_cast<PulseStream*>(self);
    me->Pump();
    // The timer fires once per start. Counting from the end of Pump means a slow producer builds
    // up no backlog of ticks.
    me->pulse.pa_context_rttime_restart(me->context, e, me->pulse.pa_rtclock_now() + kPumpPeriodUs);
    (void)a;
  }

  const PulseFunctions& pulse;
  std::string name;
  std::chrono::milliseconds reach;
  pa_threaded_mainloop* loop = nullptr;
  pa_mainloop_api* api = nullptr;
  pa_context* context = nullptr;
  pa_stream* stream = nullptr;
  pa_time_event* timer = nullptr;
  bool timedOut = false;
  bool draining = false;
  std::atomic<bool> drained{false};
  // The furthest frame FramesNow has seen; guarded by the loop's lock.
  std::uint64_t highest = 0;
  std::atomic<std::uint64_t> playedAtStop{0};
  std::mutex stopMutex;
  mutable std::mutex failureMutex;
  std::optional<AudioFailure> failure;
};

// Returns nothing on success. On failure it leaves whatever was made for Stop to release. The
// timeout applies to the connection and then again to the stream, so a call may wait nearly twice
// ConnectTimeout.
std::optional<AudioFailure> PulseStream::Connect(const PulseOptions& po, std::chrono::milliseconds latency) {
  pa_sample_spec sampleFormat{PulseFormat(format.Format), format.Rate, static_cast<std::uint8_t>(format.Channels)};
  // Channels is tested at its full width, because the cast above keeps 8 bits: 258 would pass as
  // 2.
  if (format.Channels == 0 || format.Channels > PA_CHANNELS_MAX || !pulse.pa_sample_spec_valid(&sampleFormat)) {
    return AudioFailure{AudioError::formatRefused, "the server takes no such sample format"};
  }
  // The sink's own channels need not match: the server remixes the
  // stream to them (no PA_STREAM_NO_REMIX_CHANNELS).
  pa_channel_map map;
  // Without a mask, a channel count that has no default layout gets a smaller layout extended with
  // auxiliary channels.
  if (format.ChannelMask != 0 ? !MapOfMask(pulse, format.ChannelMask, sampleFormat.channels, map)
                              : !pulse.pa_channel_map_init_auto(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT) &&
                                    !pulse.pa_channel_map_init_extend(&map, sampleFormat.channels, PA_CHANNEL_MAP_DEFAULT)) {
    return AudioFailure{AudioError::formatRefused, "no channel map"};
  }

  loop = pulse.pa_threaded_mainloop_new();
  if (!loop) return AudioFailure{AudioError::streamFailed, "no main loop"};
  api = pulse.pa_threaded_mainloop_get_api(loop);
  context = pulse.pa_context_new(api, name.c_str());
  if (!context) return AudioFailure{AudioError::streamFailed, "no context"};
  // Set before connecting, and the loop's thread starts later still, so no change of state is
  // missed and no lock is needed yet.
  pulse.pa_context_set_state_callback(context, &PulseStream::OnContextState, this);
  if (pulse.pa_context_connect(context, po.Server.empty() ? nullptr : po.Server.c_str(), PA_CONTEXT_NOAUTOSPAWN,
                         nullptr) < 0) {
    return AudioFailure{AudioError::noServer, ErrorText(pulse, pulse.pa_context_errno(context))};
  }
  if (pulse.pa_threaded_mainloop_start(loop) < 0) return AudioFailure{AudioError::streamFailed, "main loop not started"};

  pulse.pa_threaded_mainloop_lock(loop);
  std::optional<AudioFailure> result;
  auto contextSettled = [&] {
    const pa_context_state_t st = pulse.pa_context_get_state(context);
    return st == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(st);
  };
  if (!WaitUntil(contextSettled, po.ConnectTimeout)) {
    result = AudioFailure{AudioError::noServer, "no answer from the sound server"};
  } else if (pulse.pa_context_get_state(context) != PA_CONTEXT_READY) {
    result = AudioFailure{AudioError::noServer, ErrorText(pulse, pulse.pa_context_errno(context))};
  }
  if (!result) {
    stream = pulse.pa_stream_new(context, name.c_str(), &sampleFormat, &map);
    if (!stream) result = AudioFailure{AudioError::formatRefused, ErrorText(pulse, pulse.pa_context_errno(context))};
  }
  if (!result) {
    pulse.pa_stream_set_state_callback(stream, &PulseStream::OnStreamState, this);
    pulse.pa_stream_set_write_callback(stream, &PulseStream::OnWrite, this);
    pulse.pa_stream_set_underflow_callback(stream, &PulseStream::OnUnderflow, this);
    // At 44100 Hz in 16-bit stereo, a latency of 50 ms makes tlength 2205 frames, 8820 bytes. With
    // a latency of 200 ms and a reach of 20 ms, minreq is 80 ms of sound. The value -1 leaves a
    // field to the server, as happens to minreq when latency is at most twice reach.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(QueueBytesFor(format, latency));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    // The server's output holds about half of what the queue does not
    // ask for again at once (PA_STREAM_ADJUST_LATENCY): minreq of
    // (latency - 2 reach) / 2 leaves it reach.
    attr.minreq = reach.count() > 0 && latency > 2 * reach
                      ? static_cast<std::uint32_t>(QueueBytesFor(format, (latency - 2 * reach) / 2))
                      : static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Regular timing reports, interpolated in between, let pa_stream_get_time answer without a
    // round trip to the server.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (pulse.pa_stream_connect_playback(stream, po.Device.empty() ? nullptr : po.Device.c_str(), &attr, flags, nullptr,
                                   nullptr) < 0) {
      result = AudioFailure{AudioError::streamFailed, ErrorText(pulse, pulse.pa_context_errno(context))};
    }
  }
  if (!result) {
    auto streamSettled = [&] {
      const pa_stream_state_t st = pulse.pa_stream_get_state(stream);
      return st == PA_STREAM_READY || !PA_STREAM_IS_GOOD(st);
    };
    if (!WaitUntil(streamSettled, po.ConnectTimeout)) {
      result = AudioFailure{AudioError::streamFailed, "the sound server did not open the stream"};
    } else if (pulse.pa_stream_get_state(stream) != PA_STREAM_READY) {
      const int e = pulse.pa_context_errno(context);
      result = AudioFailure{e == PA_ERR_NOTSUPPORTED || e == PA_ERR_INVALID ? AudioError::formatRefused
                                                                             : AudioError::streamFailed,
                            ErrorText(pulse, e)};
    }
  }
  if (!result) {
    std::lock_guard lock(failureMutex);
    failure.reset();  // a state change seen while opening is not a break-off
  }
  if (!result) {
    // Started once the stream is ready; the Pump after it feeds the server without waiting for the
    // first tick.
    timer = pulse.pa_context_rttime_new(context, pulse.pa_rtclock_now() + kPumpPeriodUs, &PulseStream::OnPumpTimer, this);
    Pump();
  }
  pulse.pa_threaded_mainloop_unlock(loop);
  return result;
}

class PulseAudioOutput final : public AudioOutput {
 public:
  explicit PulseAudioOutput(PulseOptions o) : options(std::move(o)) {}

  OpenResult Open(const StreamFormat& format, const StreamOptions& streamOptions) override {
    // Without the library (or with one too old) there is no sound server
    // to reach, and the detail names what is missing.
    const PulseFunctions* pulse = PulseLibrary().Functions();
    if (!pulse) return {nullptr, AudioFailure{AudioError::noServer, PulseLibrary().Problem()}};
    auto stream = std::make_unique<PulseStream>(*pulse, format, streamOptions);
    if (auto failure = stream->Connect(options, streamOptions.Latency)) {
      // Releases what Connect left behind; the destructor's Stop then returns at once.
      stream->Stop();
      return {nullptr, std::move(failure)};
    }
    return {std::move(stream), std::nullopt};
  }

 private:
  PulseOptions options;
};

}  // namespace

// Keeps the options and contacts no server; that is left to Open.
std::unique_ptr<AudioOutput> MakePulseAudioOutput(PulseOptions options) {
  return std::make_unique<PulseAudioOutput>(std::move(options));
}

}  // namespace sonalt::audio

#if defined(__SANITIZE_THREAD__)
// libpulse recycles its packets and memory blocks between main loops through
// lock-free lists built on its own atomics; an uninstrumented library's
// atomics are invisible to ThreadSanitizer, which then reports every reuse.
extern "C" const char* __tsan_default_suppressions() {
  // ThreadSanitizer's runtime finds this function by its C name and reads one suppression per
  // line; a pattern may match just part of a library's file name.
  return "race:libpulsecommon\n"
         "race:libpulse.so\n";
}
#endif
