/*
 * Runs sonalt-cli convert on one input file and hands back what it wrote, for the preview's tests
 * to compare with. SetInput comes first, as Convert reads the file it writes. Data then cuts the
 * data chunk out of the WAV, while Decoded passes the WAV through DecodeEveryFrame; both keep
 * their results by state name, offset and skip until the next SetInput. Conversions share one
 * output path, so each result is read before the next run. The free functions build matching
 * Conversion values and repeatable input.
 */
#include "tests/core/preview/converted.h"

#include <sndfile.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <string_view>

#include "core/wave/panel_state.h"
#include "tests/cli/cli_test_support.h"

namespace sonalt::preview::test {

// Channels is compared as text, not by pointer, and whatever is not "mono" counts as stereo. The
// rate of 8000 is the one Convert passes on the command line.
Conversion ConversionFor(const PanelCase& s, std::uint32_t offsetBits, std::uint64_t skip) {
  const ChannelMode mode = std::string_view(s.Channels) == "mono" ? ChannelMode::mono : ChannelMode::stereo;
  const std::optional<PanelState> panel = ConsistentPanelState(mode, s.Bits, 8000);
  EXPECT_TRUE(panel) << s.Name;
  Conversion c;
  c.Format = FormatOfPanel(*panel, 8000);
  c.OffsetBits = offsetBits;
  c.Skip = skip;
  return c;
}

// 4 bytes become stereo 16 bit, 2 become mono 16 bit, 1 becomes mono 8 bit. Stereo 8 bit also has
// a 2-byte frame and is served by the mono 16 bit form.
Conversion FrameConversion(std::uint64_t skip, unsigned offsetBits, std::uint32_t frameBytes) {
  Conversion c;
  c.Format.Channels = frameBytes == 4 ? 2 : 1;
  c.Format.Bits = frameBytes == 1 ? 8 : 16;
  c.OffsetBits = offsetBits;
  c.Skip = skip;
  return c;
}

Bytes TestBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i) {
    // One draw decides the whole byte. The ramp fills each seventh stretch of 256 bytes (0 to 255,
    // 1792 to 2047), except where the 0x00 and 0xFF cases, tested first, break into it.
    const auto r = rng();
    // Mostly noise; now and then a run of 0x00 or 0xFF, and a slow ramp.
    b[i] = (r % 97 == 0) ? 0x00 : (r % 89 == 0) ? 0xFF : (i / 256) % 7 == 0 ? static_cast<std::uint8_t>(i) : static_cast<std::uint8_t>(r >> 8);
  }
  return b;
}

Converted::Converted() {
  // The process id keeps test programs running at once apart. Two objects alive in one process
  // would share the folder, and the second would empty it, so use one at a time.
  dir = std::filesystem::temp_directory_path() / ("sonalt_preview_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "out");
  input = (dir / "in.bin").string();
}

Converted::~Converted() { std::filesystem::remove_all(dir); }

void Converted::SetInput(const Bytes& bytes) {
  cli_test::WriteBytes(input, bytes);
  // The keys do not include the input, so old results must go with it. References returned earlier
  // by Data or Decoded end here.
  cache.clear();
  decoded.clear();
}

std::string Converted::Convert(const PanelCase& s, std::uint32_t offsetBits, std::uint32_t skip) {
  const auto r = cli_test::RunCli({"convert", "-q", "--channels", s.Channels, "--bits", std::to_string(s.Bits),
                                   "--rate", "8000", "--offset-bits", std::to_string(offsetBits), "--skip",
                                   std::to_string(skip), "--on-exists", "overwrite", "-o", (dir / "out").string(),
                                   input},
                                  dir.string());
  EXPECT_EQ(r.status, 0) << r.err;
  // The name follows from in.bin and is the same for all settings, hence "overwrite" above; the
  // file holds this result only until the next call.
  return (dir / "out" / "New_in.wav").string();
}

const Bytes& Converted::Data(const PanelCase& s, std::uint32_t offsetBits, std::uint32_t skip) {
  // Entries of a std::map stay in place when others are added, so a returned reference outlives
  // later calls.
  const Key key(s.Name, offsetBits, skip);
  if (auto it = cache.find(key); it != cache.end()) return it->second;
  const Bytes wav = cli_test::ReadBytes(Convert(s, offsetBits, skip));
  Bytes data;
  // RIFF, size, WAVE, then chunks: id, size, body (padded to even).
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const std::uint32_t size = cli_test::Dword(wav, at + 4);
    if (std::equal(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data")) {
      data.assign(wav.begin() + static_cast<std::ptrdiff_t>(at) + 8,
                  wav.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(wav.size(), at + 8 + size)));
      EXPECT_EQ(data.size(), size) << "data chunk cut short";
      break;
    }
    // An odd body is followed by a pad byte that its size leaves out: a size of 301 moves on by
    // 310.
    at += 8 + size + (size & 1);
  }
  EXPECT_FALSE(data.empty()) << "no data chunk in the converted file";
  return cache.emplace(key, std::move(data)).first->second;
}

const Bytes& Converted::Decoded(const PanelCase& s, std::uint32_t offsetBits, std::uint32_t skip) {
  const Key key(s.Name, offsetBits, skip);
  if (auto it = decoded.find(key); it != decoded.end()) return it->second;
  return decoded.emplace(key, DecodeEveryFrame(Convert(s, offsetBits, skip))).first->second;
}

Bytes DecodeEveryFrame(const std::string& path, PlayFormat* format) {
  Bytes wav = cli_test::ReadBytes(path);
  // A plain RIFF: the fmt chunk's tag and block align, then the data chunk
  // as the last one. Anything else (AIFF) as it is.
  const bool riff = wav.size() >= 12 && std::equal(wav.begin(), wav.begin() + 4, "RIFF");
  std::size_t dataAt = 0;
  std::uint32_t tag = 0, channels = 0, block = 0;
  for (std::size_t at = 12; riff && at + 8 <= wav.size();) {
    const std::uint32_t size = cli_test::Dword(wav, at + 4);
    if (std::equal(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4, "fmt ")) {
      tag = wav[at + 8] | wav[at + 9] << 8;
      channels = wav[at + 10] | wav[at + 11] << 8;
      block = wav[at + 20] | wav[at + 21] << 8;
    }
    if (std::equal(wav.begin() + static_cast<std::ptrdiff_t>(at), wav.begin() + static_cast<std::ptrdiff_t>(at) + 4, "data")) {
      dataAt = at;
      break;
    }
    at += 8 + size + (size & 1);
  }
  EXPECT_TRUE(!riff || dataAt != 0) << "no data chunk in " << path;
  std::uint64_t keep = 0;  // frames the data holds; 0: what libsndfile says
  if (tag == 2 && block > 0 && dataAt != 0) {
    const std::uint64_t size = wav.size() - dataAt - 8;
    // Each MS ADPCM block opens with 7 bytes per channel, which hold its first two frames; each
    // byte after them holds two samples.
    const std::uint64_t rest = size % block, head = 7u * channels;
    // For stereo blocks of 256 bytes and 300 bytes of data: the whole block gives 242 * 2 / 2 + 2
    // = 244 frames, the remaining 44 bytes give 30 + 2 = 32, so keep is 276. A rest shorter than
    // its head adds none.
    keep = size / block * ((block - head) * 2 / channels + 2) + (rest >= head ? (rest - head) * 2 / channels + 2 : 0);
    // The outer remainder makes the padding 0 instead of a whole block when rest is 0.
    wav.resize(wav.size() + (block - rest) % block, 0);
    const auto put = [&](std::size_t at, std::uint64_t v) {
      for (int b = 0; b < 4; ++b) wav[at + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(v >> (8 * b));
    };
    // Both the RIFF size and the data size must take in the padding, or the last block would still
    // be declared short.
    put(4, wav.size() - 8);
    put(dataAt + 4, wav.size() - dataAt - 8);
  }
  const std::string padded = path + ".padded.wav";
  cli_test::WriteBytes(padded, wav);
  SF_INFO info{};
  SNDFILE* f = sf_open(padded.c_str(), SFM_READ, &info);
  EXPECT_TRUE(f) << sf_strerror(nullptr);
  Bytes b;
  if (f) {
    // Without this cut the padding zeros would come out as extra frames at the end.
    const sf_count_t frames = keep != 0 ? std::min<sf_count_t>(info.frames, static_cast<sf_count_t>(keep)) : info.frames;
    if (format != nullptr) *format = {static_cast<std::uint32_t>(info.samplerate), static_cast<std::uint32_t>(info.channels), 16};
    std::vector<short> samples(static_cast<std::size_t>(frames * info.channels));
    EXPECT_EQ(sf_readf_short(f, samples.data(), frames), frames);
    sf_close(f);
    for (short v : samples) {
      b.push_back(static_cast<std::uint8_t>(v));
      b.push_back(static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8));
    }
  }
  std::filesystem::remove(padded);
  return b;
}

}  // namespace sonalt::preview::test
