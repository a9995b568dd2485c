#pragma once
// What the sound server is asked for to take a PlaySource's frames as they
// are, and the same frames as 16-bit samples for the views, which draw on
// one scale whatever the format (24-bit, big-endian, float, the laws, a
// reading the panel cannot express).

#include <cstdint>
#include <memory>

#include "core/preview/play_source.h"
#include "platform/audio/audio_output.h"

namespace sonalt::preview {

audio::StreamFormat StreamFormatOf(const PlayFormat& format);

// Whether the views take the frames as they are: PCM of 8 bits (unsigned)
// or 16 bits little-endian.
bool DrawnAsIs(const PlayFormat& format);

// source itself where DrawnAsIs; otherwise a source of the same frames as
// 16-bit little-endian PCM (the top 16 bits of wider PCM, float clamped to
// its full scale, the laws expanded), which has no Data(): where bytes sit
// is the inner source's to say.
std::unique_ptr<PlaySource> DrawnSource(std::unique_ptr<PlaySource> source);

}  // namespace sonalt::preview
