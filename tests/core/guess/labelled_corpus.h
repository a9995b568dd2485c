#pragma once
// The guess's labelled corpus: real sounds (scripts/make-corpus writes them
// as 32-bit float) encoded in any reading, at any bit phase, into the bytes
// of real host files; and the rule that says whether a guessed reading is
// the one a piece was written in. Shared by the guess's tests (a few espeak-ng
// sentences) and bench/guess_corpus (every sound of the packages).

#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "core/guess/reading.h"
#include "core/guess/scan.h"

namespace sonalt::corpus {

struct Sound {
  std::string Name;
  unsigned Channels = 1;
  unsigned Rate = 0;
  std::vector<float> Samples;  // interleaved
  std::size_t Frames() const { return Samples.size() / Channels; }
};

// The sounds listed in dir/sources.tsv; empty when there is none.
std::vector<Sound> LoadSounds(const std::string& dir);

// The tests' fixed set: scripts/make-corpus's few espeak-ng sentences, made
// once into cacheDir (atomically, so test programs running at once agree).
// Empty when they cannot be made.
std::vector<Sound> SmallCorpus(const std::string& sourceDir, const std::string& cacheDir);

// Sounds are split by a hash of their name: the held-out half is never
// looked at while tuning.
bool HeldOut(const std::string& name);

// The readings the guess knows, without channels and placement.
std::vector<Reading> AllFormats();

// frames frames of channels channels from sound at frame `first`: channel c
// is the sound's channel c mod its count, taken (c / its count) x 0.37 s
// later, so that no two channels are the same; scaled by gain, encoded.
std::vector<std::uint8_t> Encode(const Sound& sound, const Reading& format, std::size_t first, std::size_t frames,
                                 double gain);

// The same frames in MS-ADPCM as sox encodes them (1 or 2 channels): the
// data chunk's bytes of the file it writes; format.BlockAlign is set to the
// block it chose for the rate (sound.Rate). Empty when sox could not encode
// them. keepAs: where to keep sox's file too.
std::vector<std::uint8_t> EncodeAdpcm(const Sound& sound, Reading& format, std::size_t first, std::size_t frames,
                                      double gain, const std::string& keepAs = {});

// Writes bytes into host as a bit stream starting at stream bit `bit` (bit
// j of byte i is stream bit 8i + j); host grows when needed.
void PlaceBits(std::vector<std::uint8_t>& host, std::uint64_t bit, std::span<const std::uint8_t> bytes);

// Whether guessed reads a piece written in truth's format whose first
// sample starts at stream bit truthBit: the format and channels the same,
// the samples on the same bounds (a whole sample off, channels rotated,
// counts as right).
bool SameReading(const Reading& guessed, const Reading& truth, std::uint64_t truthBit);

// A short name of a format: "pcm16be", "u8", "f32le", "ulaw".
std::string FormatName(const Reading& format);

// Host files of the machine by kind: "program", "library", "compressed",
// "image", "text"; each a path.
struct Host {
  std::string Kind;
  std::string Path;
};
std::vector<Host> FindHosts(std::size_t perKind, std::mt19937_64& random);

// Up to bytes bytes of the host file from a random place.
std::vector<std::uint8_t> HostBytes(const Host& host, std::size_t bytes, std::mt19937_64& random);

// The scan's source over bytes in memory.
class MemorySource final : public ScanSource {
 public:
  explicit MemorySource(const std::vector<std::uint8_t>& data) : bytes(data) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) override;

 private:
  const std::vector<std::uint8_t>& bytes;
};

}  // namespace sonalt::corpus
