#pragma once
// What sonalt-cli convert writes for each panel state, offset and skip, as
// the independent model of the preview's data: the data chunk of the WAV it
// leaves, found by walking the RIFF chunks. Results are kept per settings.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "core/preview/overview.h"
#include "core/preview/play_source.h"

namespace sonalt::preview::test {

using Bytes = std::vector<std::uint8_t>;

// The five consistent panel states.
struct PanelCase {
  const char* Name;
  const char* Channels;
  int Bits;
  std::uint32_t BlockAlign;
  bool Pcm;
  SampleLayout Layout;  // for PCM
};
inline constexpr PanelCase kPanelStates[] = {
    {"stereo 4 bit ADPCM", "stereo", 4, 1, false, {2, 16}},
    {"stereo 8 bit", "stereo", 8, 2, true, {2, 8}},
    {"stereo 16 bit", "stereo", 16, 4, true, {2, 16}},
    {"mono 8 bit", "mono", 8, 1, true, {1, 8}},
    {"mono 16 bit", "mono", 16, 2, true, {1, 16}},
};

// The one description of the state with a bit offset and leading-delete
// count, at 8000 Hz, as the panel fills it.
Conversion ConversionFor(const PanelCase& state, std::uint32_t offsetBits, std::uint64_t skip);

// A PCM conversion whose frame is frameBytes (1, 2 or 4) bytes: all the
// data chunk's bytes depend on.
Conversion FrameConversion(std::uint64_t skip, unsigned offsetBits, std::uint32_t frameBytes);

// What a player that decodes every frame gets from the WAV file at path, as
// 16-bit little-endian frames: libsndfile's decoding, which takes whole
// MS ADPCM blocks only, of a copy whose last, shorter block is padded
// with zeros to a whole one, cut to the frames the data holds. For PCM
// the file's own frames. format, when given, is what was decoded.
Bytes DecodeEveryFrame(const std::string& path, PlayFormat* format = nullptr);

// Deterministic bytes with every value and long runs of both kinds.
Bytes TestBytes(std::size_t n, unsigned seed);

class Converted {
 public:
  Converted();
  ~Converted();
  // Writes bytes as the input file (dropping what was converted before).
  void SetInput(const Bytes& bytes);
  const std::string& InputPath() const { return input; }
  // The data chunk of `sonalt-cli convert` for the state, offset and skip.
  const Bytes& Data(const PanelCase& state, std::uint32_t offsetBits, std::uint32_t skip);
  // What a player gets from that WAV file, every frame decoded
  // (DecodeEveryFrame): the model of the ADPCM state's sound.
  const Bytes& Decoded(const PanelCase& state, std::uint32_t offsetBits, std::uint32_t skip);

 private:
  using Key = std::tuple<std::string, std::uint32_t, std::uint32_t>;
  // Converts and returns the WAV file's path.
  std::string Convert(const PanelCase& state, std::uint32_t offsetBits, std::uint32_t skip);

  std::filesystem::path dir;
  std::string input;
  std::map<Key, Bytes> cache;
  std::map<Key, Bytes> decoded;
};

}  // namespace sonalt::preview::test
