/*
 * Walks the chunk heads of an AIFF or AIFF-C file until both COMM and SSND are found, and reports
 * the format fields and where the sound data lies. Reads go through one BoundedReads, whose
 * ReadFailed tells a failing input from a file that is merely too short or malformed. After the
 * walk, the declared data size is compared with what the file holds, which sorts whole, cut and
 * streamed files. The overload for a file in memory only wraps its bytes in a read function.
 */
#include "core/wave/aiff_reader.h"

#include <algorithm>
#include <cstring>

#include "core/wave/aiff_layout.h"

namespace sonalt {

namespace {

constexpr std::size_t kChunkHeadBytes = 8;
constexpr std::size_t kCommBytes = 18;      // channels, frames, bits, extended rate
constexpr std::size_t kAifcCommBytes = 22;  // ... and the compression type
constexpr std::size_t kSsndFields = 8;      // offset, block size

std::uint16_t WordBE(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
// The cast comes before the shift, so a high byte of 0x80 or more does not reach an int's sign
// bit.
std::uint32_t DwordBE(const std::uint8_t* p) { return static_cast<std::uint32_t>(WordBE(p)) << 16 | WordBE(p + 2); }
bool IsId(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

}  // namespace

bool LooksLikeAiff(std::span<const std::uint8_t> head) { return head.size() >= 4 && IsId(head.data(), "FORM"); }

AiffReadResult ReadAiffInfo(std::uint64_t fileSize, const ReadAtFunction& readAt) {
  AiffReadResult result;
  auto fail = [&result](WaveReadError e) {
    result.Error = e;
    return result;
  };
  BoundedReads reads(fileSize, readAt);
  auto read = [&reads](std::uint64_t offset, std::uint8_t* dest, std::size_t n) { return reads.Read(offset, dest, n); };

  std::uint8_t head[12];
  if (!read(0, head, sizeof head)) return fail(reads.ReadFailed() ? WaveReadError::readFailed : WaveReadError::notWav);
  const bool aifc = IsId(head + 8, "AIFC");
  // The FORM size serves only as this marker; the walk is bounded by the file itself.
  const bool formUnknown = DwordBE(head + 4) == 0xFFFFFFFFu;  // a stream's header
  if (!IsId(head, "FORM") || (!aifc && !IsId(head + 8, "AIFF"))) return fail(WaveReadError::notWav);
  result.Compressed = aifc;
  WaveFileInfo& info = result.Info;
  info.Form = Container::aiff;

  // COMM may come after SSND: both are looked for to the end.
  bool commSeen = false;
  std::optional<std::uint64_t> ssndAt;
  std::uint64_t ssndSize = 0;
  std::uint64_t pos = sizeof head;
  std::uint8_t chunk[kChunkHeadBytes];
  while (!(commSeen && ssndAt) && read(pos, chunk, sizeof chunk)) {
    const std::uint64_t size = DwordBE(chunk + 4);
    const std::uint64_t body = pos + kChunkHeadBytes;
    // The first COMM counts; a later one is skipped like an unknown chunk, and the same holds for
    // SSND.
    if (IsId(chunk, "COMM") && !commSeen) {
      const std::size_t want = aifc ? kAifcCommBytes : kCommBytes;
      std::uint8_t c[kAifcCommBytes];
      // A longer COMM is accepted: AIFF-C has the compression's name after these fields, and it is
      // not read.
      if (size < want || !read(body, c, want)) return fail(reads.ReadFailed() ? WaveReadError::readFailed : WaveReadError::badComm);
      AiffCommFields& comm = result.Comm;
      comm.Channels = WordBE(c);
      comm.Frames = DwordBE(c + 2);
      comm.Bits = WordBE(c + 6);
      comm.SampleRate = ExtendedToRate(c + 8).value_or(0);
      if (aifc) std::memcpy(comm.Compression.data(), c + kCommBytes, 4);
      info.Fmt.Channels = comm.Channels;
      info.Fmt.SampleRate = comm.SampleRate;
      info.Fmt.BitsPerSample = comm.Bits;
      commSeen = true;
    } else if (IsId(chunk, "SSND") && !ssndAt) {
      std::uint8_t s[kSsndFields];
      if (size < kSsndFields || !read(body, s, sizeof s)) {
        return fail(reads.ReadFailed() ? WaveReadError::readFailed : WaveReadError::badSsnd);
      }
      const std::uint64_t offset = DwordBE(s);
      // The subtraction cannot wrap, since size was just found to be at least 8. With size 108 and
      // offset 4 the data starts 12 bytes into the body and is 96 bytes long.
      if (offset > size - kSsndFields) return fail(WaveReadError::badSsnd);
      ssndAt = body + kSsndFields + offset;
      ssndSize = size - kSsndFields - offset;
    }
    // Such a chunk runs past the end, so no head can follow it. An SSND met here has already been
    // recorded.
    if (size > fileSize) break;
    pos = body + size + (size & 1);
  }
  // A failed read also ends the loop, so it is tested first; otherwise it would be reported as a
  // missing chunk.
  if (reads.ReadFailed()) return fail(WaveReadError::readFailed);
  if (!commSeen) return fail(WaveReadError::noComm);
  if (!ssndAt) return fail(WaveReadError::noSsnd);
  // An SSND offset may point past the end of the file. Nothing is held then, and DataOffset is
  // moved back to the end.
  const std::uint64_t held = *ssndAt <= fileSize ? fileSize - *ssndAt : 0;
  info.DataOffset = std::min(*ssndAt, fileSize);
  info.DataDeclared = ssndSize;
  info.DataLength = std::min(ssndSize, held);
  // If SSND declares 4294967248 bytes and 1000 are there, a stream's header makes the size
  // unknown, and any other header makes the file cut short. DataLength is 1000 either way.
  info.SizeUnknown = formUnknown && ssndSize > held;
  info.CutShort = ssndSize > held && !info.SizeUnknown;
  return result;
}

AiffReadResult ReadAiffInfo(std::span<const std::uint8_t> file) {
  return ReadAiffInfo(file.size(), [file](std::uint64_t offset, std::span<std::uint8_t> dest) {
    // offset must not be past the end, or the unsigned subtraction wraps. A read near the end
    // returns fewer bytes than asked.
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), file.size() - offset));
    std::memcpy(dest.data(), file.data() + offset, n);
    return n;
  });
}

}  // namespace sonalt
