/*
 * Walks the chunks of a RIFF, RF64 or BW64 file through bounded small reads until it reaches the
 * data chunk, and reports the format and where the sample bytes lie. Bytes starting as an AIFF are
 * handed to ReadAiffInfo instead. The order of chunks matters: ds64 must come before any chunk
 * whose size it supplies, and fmt before data, because the walk returns at the first data chunk.
 * Read failures stay recorded in BoundedReads, which lets the exits tell a failing reader from a
 * file that simply ends.
 */
#include "core/wave/wave_reader.h"

#include "core/wave/aiff_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace sonalt {

namespace {

constexpr std::size_t kChunkHeadBytes = 8;
constexpr std::size_t kDs64SizesBytes = 24;   // riff, data, sample count
constexpr std::size_t kDs64TableAt = 28;      // after the table length
constexpr std::size_t kDs64EntryBytes = 12;   // chunk id, 64-bit size
constexpr std::size_t kMaxDs64Entries = 32;   // more are not looked at
constexpr std::size_t kFmtBytesRead = 40;     // WAVEFORMATEXTENSIBLE; ADPCM's coefficients are not needed
constexpr std::size_t kMinFmtBytes = 16;
constexpr std::size_t kExtensibleFmtBytes = 40;
constexpr std::uint64_t kUnknown64 = ~std::uint64_t{0};

std::uint16_t Word(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// The cast comes before the shift because Word promotes to a signed int, where moving 0x8000 or
// more up by 16 would overflow.
std::uint32_t Dword(const std::uint8_t* p) { return Word(p) | static_cast<std::uint32_t>(Word(p + 2)) << 16; }
std::uint64_t Qword(const std::uint8_t* p) { return Dword(p) | static_cast<std::uint64_t>(Dword(p + 4)) << 32; }
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// Sizes too large for the 32-bit chunk heads: the data chunk's own, and those of other chunks by
// id, in file order.
struct Ds64 {
  std::uint64_t DataSize = 0;
  std::vector<std::pair<std::array<std::uint8_t, 4>, std::uint64_t>> Table;
};

// Needs at least 16 readable bytes at p; n guards the fields beyond them. The sub-format tag is
// the first two bytes of the GUID at 24, taken only if the rest of the GUID matches the usual
// tail.
WaveFmtFields ParseFmt(const std::uint8_t* p, std::size_t n) {
  WaveFmtFields f;
  f.FormatTag = Word(p);
  f.Channels = Word(p + 2);
  f.SampleRate = Dword(p + 4);
  f.ByteRate = Dword(p + 8);
  f.BlockAlign = Word(p + 12);
  f.BitsPerSample = Word(p + 14);
  if (f.FormatTag == kTagExtensible && n >= kExtensibleFmtBytes && Word(p + 16) >= 22) {
    f.ValidBits = Word(p + 18);
    f.ChannelMask = Dword(p + 20);
    if (std::equal(kSubFormatGuidTail.begin(), kSubFormatGuidTail.end(), p + 26)) f.SubFormatTag = Word(p + 24);
  }
  return f;
}

}  // namespace

// Without a default case a compiler can warn about an enumerator that has no text. The fuzzers
// abort on an error whose text is empty.
std::string_view WaveReadErrorText(WaveReadError error) {
  switch (error) {
    case WaveReadError::none: return "";
    case WaveReadError::readFailed: return "the file could not be read to its end";
    case WaveReadError::notWav: return "neither a WAV nor an AIFF file: no RIFF, RF64 or BW64 header with WAVE, no FORM with AIFF or AIFC";
    case WaveReadError::noDs64: return "an RF64 file without the ds64 chunk that gives its sizes";
    case WaveReadError::badFmt: return "a WAV file whose fmt chunk is shorter than 16 bytes or cut off";
    case WaveReadError::noFmt: return "a WAV file whose data chunk comes before any fmt chunk";
    case WaveReadError::noData: return "a WAV file without a data chunk";
    case WaveReadError::badComm: return "an AIFF file whose COMM chunk is shorter than its fields or cut off";
    case WaveReadError::noComm: return "an AIFF file without a COMM chunk";
    case WaveReadError::badSsnd: return "an AIFF file whose SSND chunk is shorter than its offset and block size";
    case WaveReadError::noSsnd: return "an AIFF file without an SSND chunk";
  }
  return "";
}

WaveReadResult ReadWaveInfo(std::uint64_t fileSize, const ReadAtFunction& readAt) {
  WaveReadResult result;
  auto fail = [&result](WaveReadError e) {
    result.Error = e;
    return result;
  };
  BoundedReads reads(fileSize, readAt);
  auto read = [&reads](std::uint64_t offset, std::uint8_t* dest, std::size_t n) { return reads.Read(offset, dest, n); };

  std::uint8_t head[12];
  // A file under 12 bytes is refused by the bounds check without a read, so it counts as notWav
  // and not as readFailed.
  if (!read(0, head, sizeof head)) return fail(reads.ReadFailed() ? WaveReadError::readFailed : WaveReadError::notWav);
  if (LooksLikeAiff(head)) {
    const AiffReadResult aiff = ReadAiffInfo(fileSize, readAt);
    result.Error = aiff.Error;
    result.Info = aiff.Info;
    return result;
  }
  const bool rf64 = IsId(head, "RF64") || IsId(head, "BW64");
  if ((!rf64 && !IsId(head, "RIFF")) || !IsId(head + 8, "WAVE")) return fail(WaveReadError::notWav);
  WaveFileInfo& info = result.Info;
  info.Form = rf64 ? Container::rf64 : Container::riff;

  std::optional<Ds64> ds64;
  bool fmtSeen = false;
  std::uint64_t pos = sizeof head;
  std::uint8_t chunk[kChunkHeadBytes];
  // Ends when fewer than 8 bytes remain, so inside the loop body never exceeds fileSize.
  while (read(pos, chunk, sizeof chunk)) {
    const std::uint32_t size32 = Dword(chunk + 4);
    std::uint64_t size = size32;
    const std::uint64_t body = pos + kChunkHeadBytes;
    if (rf64 && IsId(chunk, "ds64") && !ds64) {
      std::uint8_t d[kDs64TableAt];
      if (size < kDs64SizesBytes) return fail(WaveReadError::noDs64);
      // A ds64 of 24 to 27 bytes has its sizes but no table length; only the bytes it has are
      // read.
      if (!read(body, d, static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof d)))) break;
      ds64.emplace();
      ds64->DataSize = Qword(d + 8);
      const std::uint64_t entries = size >= kDs64TableAt ? Dword(d + kDs64SizesBytes) : 0;
      // The stated count is capped by what the chunk can hold: a size of 52 leaves room for (52 -
      // 28) / 12 = 2 entries.
      const std::uint64_t room = size >= kDs64TableAt ? (size - kDs64TableAt) / kDs64EntryBytes : 0;
      for (std::uint64_t i = 0; i < std::min({entries, room, std::uint64_t{kMaxDs64Entries}}); ++i) {
        std::uint8_t e[kDs64EntryBytes];
        if (!read(body + kDs64TableAt + i * kDs64EntryBytes, e, sizeof e)) break;
        std::array<std::uint8_t, 4> id;
        std::memcpy(id.data(), e, 4);
        ds64->Table.emplace_back(id, Qword(e + 4));
      }
    } else if (rf64 && size32 == kUnknownSize32) {
      // The real size is in ds64: the data's own field, or the table.
      if (!ds64) return fail(WaveReadError::noDs64);
      if (IsId(chunk, "data")) {
        size = ds64->DataSize;
      } else {
        const auto hit = std::find_if(ds64->Table.begin(), ds64->Table.end(),
                                      [&](const auto& entry) { return IsId(chunk, reinterpret_cast<const char*>(entry.first.data())); });
        if (hit == ds64->Table.end()) return fail(WaveReadError::noDs64);
        size = hit->second;
      }
    }

    if (IsId(chunk, "fmt ")) {
      std::uint8_t f[kFmtBytesRead];
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof f));
      if (size < kMinFmtBytes || !read(body, f, n)) {
        return fail(reads.ReadFailed() ? WaveReadError::readFailed : WaveReadError::badFmt);
      }
      // A later fmt replaces an earlier one, so the last before the data counts.
      info.Fmt = ParseFmt(f, n);
      fmtSeen = true;
    } else if (IsId(chunk, "data")) {
      if (!fmtSeen) return fail(WaveReadError::noFmt);
      info.DataOffset = body;
      info.DataDeclared = size;
      const std::uint64_t held = fileSize - body;
      // In RF64 the 32-bit marker was already replaced from ds64, so only an all-ones 64-bit size
      // still means unknown.
      info.SizeUnknown = rf64 ? size == kUnknown64 : size32 == kUnknownSize32;
      info.DataLength = info.SizeUnknown ? held : std::min(size, held);
      info.CutShort = !info.SizeUnknown && size > held;
      return result;
    }
    // The next chunk, after the pad byte of an odd size; past the end of
    // the file the loop ends.
    if (size > fileSize) break;
    // A 5-byte chunk at 12 has its body at 20, so the next head is at 20 + 5 + 1 = 26.
    pos = body + size + (size & 1);
  }
  return fail(reads.ReadFailed() ? WaveReadError::readFailed : WaveReadError::noData);
}

WaveReadResult ReadWaveInfo(std::span<const std::uint8_t> file) {
  return ReadWaveInfo(file.size(), [file](std::uint64_t offset, std::span<std::uint8_t> dest) {
    // BoundedReads has already refused offsets past the end, so the subtraction can't wrap.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), file.size() - offset));
    std::memcpy(dest.data(), file.data() + offset, n);
    return n;
  });
}

}  // namespace sonalt
