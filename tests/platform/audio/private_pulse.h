#pragma once
// A private PulseAudio server for tests that must be heard by a real one:
// its own folder under /tmp, a null sink and a native-protocol socket in
// that folder, no D-Bus, no autospawn, nothing of the user's session. The
// server dies with the test (parent-death signal) and Stop kills it for
// sure: SIGTERM, a bounded wait, then SIGKILL. Recorder reads the sink's
// monitor through the client library's simple API.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace sonalt::test {

struct NullSink {
  std::uint32_t Rate = 48000;
  std::uint32_t Channels = 2;  // 16-bit signed little-endian samples
};

class PrivatePulse {
 public:
  PrivatePulse() = default;
  ~PrivatePulse() { Stop(); }
  PrivatePulse(const PrivatePulse&) = delete;
  PrivatePulse& operator=(const PrivatePulse&) = delete;

  // The pulseaudio program on PATH, or empty.
  static std::string Program();

  // Starts the server and waits (at most 10 s) until its socket answers.
  // False with error set (the server's log included) when it did not come up.
  bool Start(const NullSink& sink, std::string& error);
  void Stop();

  // "unix:<folder>/native", for PULSE_SERVER or a client's server argument.
  const std::string& Server() const { return server; }
  static constexpr const char* kSinkName = "sonalt_null";
  std::string Monitor() const { return std::string(kSinkName) + ".monitor"; }
  const NullSink& Sink() const { return sink; }
  // Milliseconds from fork to a socket that answers.
  double StartMillis() const { return startMillis; }
  int Pid() const { return pid; }

 private:
  std::string folder;
  std::string server;
  NullSink sink;
  int pid = -1;
  double startMillis = 0;
};

// Records the monitor of a private server's null sink, as 16-bit samples
// in the sink's own format, on a thread of its own.
class Recorder {
 public:
  explicit Recorder(const PrivatePulse& pulse);
  ~Recorder() { StopRecording(); }
  // Returns once the monitor's samples arrive; false with error set when
  // no record stream could be opened or nothing came.
  bool Begin(std::string& error);
  // Stops and returns everything recorded (interleaved), all that was
  // played before the call included.
  std::vector<std::int16_t> StopRecording();

 private:
  // Until count samples have come in (at most 5 s); false on the bound.
  bool WaitForSamples(std::size_t count);

  const PrivatePulse& pulse;
  std::atomic<std::size_t> received{0};
  void* simple = nullptr;
  std::thread reader;
  std::atomic<bool> stop{false};
  std::vector<std::int16_t> samples;
};

}  // namespace sonalt::test
