/*
 * Derives a reading's sample and frame sizes and the command-line options that reproduce it;
 * signedness and byte order reach those options only through the choice of container.
 */
#include "core/guess/reading.h"

namespace sonalt {

// Widths under 8 bits count as one byte, where the division would give 0 and so a zero frame size.
unsigned SampleBytes(const Reading& reading) { return reading.Bits <= 8 ? 1u : reading.Bits / 8u; }

unsigned FrameBytes(const Reading& reading) {
  // An ADPCM reading with BlockAlign 0 falls through to the product below, which for 24-bit stereo
  // PCM is 3 * 2 = 6.
  if (reading.Encoding == SampleEncoding::adpcm && reading.BlockAlign != 0) return reading.BlockAlign;
  return SampleBytes(reading) * reading.Channels;
}

bool WaveCanDeclare(const Reading& reading) {
  if (reading.Encoding == SampleEncoding::pcm && reading.Bits == 8) return !reading.Signed;
  // Order is ignored for one-byte samples, which have no byte order.
  return SampleBytes(reading) == 1 || reading.Order == ByteOrder::little;
}

std::vector<std::string> ReadingOptions(const Reading& reading) {
  std::vector<std::string> options = {"--encoding", std::string(EncodingName(reading.Encoding)),
                                      "--bits",     std::to_string(reading.Bits),
                                      "--channels", std::to_string(reading.Channels)};
  if (reading.Encoding == SampleEncoding::adpcm && reading.BlockAlign != 0) {
    options.emplace_back("--block-align");
    options.push_back(std::to_string(reading.BlockAlign));
  }
  if (!WaveCanDeclare(reading)) {
    options.emplace_back("--container");
    options.emplace_back("aiff");
  }
  if (reading.Skip != 0) {
    options.emplace_back("--skip");
    options.push_back(std::to_string(reading.Skip));
  }
  if (reading.OffsetBits != 0) {
    options.emplace_back("--offset-bits");
    options.push_back(std::to_string(reading.OffsetBits));
  }
  return options;
}

}  // namespace sonalt
