#pragma once
// The desktop's sound server through PulseAudio's client library (PipeWire
// desktops serve the same protocol). Each stream has its own threaded main
// loop and connection, so a stream for new settings never waits for an old
// one. A missing server is never started on demand, and every wait for the
// server is bounded: Open answers within ConnectTimeout.

#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/audio_output.h"

namespace sonalt::audio {

struct PulseOptions {
  // The server's address ("unix:/path/native"); empty for the desktop's
  // own (PULSE_SERVER, else the user's runtime folder).
  std::string Server;
  // The sink to play on; empty for the server's default.
  std::string Device;
  std::chrono::milliseconds ConnectTimeout{2000};
};

std::unique_ptr<AudioOutput> MakePulseAudioOutput(PulseOptions options = {});

}  // namespace sonalt::audio
