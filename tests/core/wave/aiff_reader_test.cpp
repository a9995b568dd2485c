// The AIFF chunk reader over files the layouts write and files made by
// hand: chunks in any order, other chunks with their pad byte, SSND's
// offset, data cut short, and files it must refuse.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/wave/aiff_layout.h"
#include "core/wave/aiff_reader.h"
#include "core/wave/wave_header.h"
#include "core/wave/wave_layout.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void AppendDword(Bytes& b, std::uint32_t v) {
  std::uint8_t d[4];
  PutDwordBE(d, v);
  b.insert(b.end(), d, d + 4);
}
// The size field holds the body's own length; the pad byte after an odd body is not counted. A
// body of 3 bytes takes 8 + 3 + 1 = 12 bytes in the file and declares 3.
void AppendChunk(Bytes& b, const std::string& id, const Bytes& body) {
  Append(b, id);
  AppendDword(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) b.push_back(0);
}
// Mono 16-bit at 8000 Hz, frames as given.
Bytes Comm(std::uint32_t frames = 2) {
  // Channels, frames, bits and rate make 2 + 4 + 2 + 10 = 18 bytes, all that plain AIFF needs. No
  // compression type follows, so the same body serves as a COMM too short for AIFF-C.
  Bytes c = {0, 1};
  AppendDword(c, frames);
  c.insert(c.end(), {0, 16});
  std::uint8_t rate[10];
  PutExtended(rate, 8000);
  c.insert(c.end(), rate, rate + 10);
  return c;
}
// The body is the offset, a block size of 0, as many filler bytes as the offset says, then the
// data. The filler is 0xEE, a value no test here passes as data, so a reader that ignores the
// offset shows up.
Bytes Ssnd(std::uint32_t offset, const Bytes& data) {
  Bytes s;
  AppendDword(s, offset);
  AppendDword(s, 0);
  s.insert(s.end(), offset, 0xEE);
  s.insert(s.end(), data.begin(), data.end());
  return s;
}
// The FORM size counts the four type bytes and the chunks with their padding, but not the 8 bytes
// of id and size in front.
Bytes Form(const char* type, const Bytes& chunks) {
  Bytes f;
  Append(f, "FORM");
  AppendDword(f, static_cast<std::uint32_t>(4 + chunks.size()));
  Append(f, type);
  f.insert(f.end(), chunks.begin(), chunks.end());
  return f;
}

TEST(AiffReaderTest, ReadsWhatTheLayoutsWrite) {
  struct Row {
    SampleEncoding encoding;
    std::uint16_t bits, channels;
    ByteOrder order;
    const char* compression;
  };
  // Plain AIFF stores no compression type; the reader is expected to report NONE for it, so the
  // field can be compared in each row.
  const Row rows[] = {
      {SampleEncoding::pcm, 8, 1, ByteOrder::big, "NONE"},
      {SampleEncoding::pcm, 24, 3, ByteOrder::big, "NONE"},
      {SampleEncoding::pcm, 16, 2, ByteOrder::little, "sowt"},
      {SampleEncoding::ieeeFloat, 64, 1, ByteOrder::big, "fl64"},
      {SampleEncoding::alaw, 8, 2, ByteOrder::big, "alaw"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.compression);
    WaveRequest request;
    request.Type = FileType::aiff;
    request.Format.Encoding = row.encoding;
    request.Format.Bits = row.bits;
    request.Format.Channels = row.channels;
    request.Format.SampleRate = 96000;
    request.Format.Order = row.order;
    request.Format.SignedBytes = row.bits == 8;
    // 1001 bytes are whole frames only in the 8-bit mono row. The plan pads the others, 24-bit
    // with three channels to 112 frames of 9 bytes = 1008, so the checks below use the planned
    // size instead of this number.
    request.DataLength = 1001;
    const WavePlan plan = PlanWave(request);
    ASSERT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;
    std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
    const std::size_t n = WriteWaveHeader(plan.Layout, h);
    Bytes file(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
    const std::uint64_t size = plan.Sizes->DataSize;
    file.resize(n + size + TrailingBytes(plan.Layout, size), 0x5A);

    const AiffReadResult r = ReadAiffInfo(file);
    ASSERT_EQ(r.Error, WaveReadError::none) << WaveReadErrorText(r.Error);
    EXPECT_EQ(r.Info.Form, Container::aiff);
    EXPECT_EQ(r.Info.DataOffset, n);
    EXPECT_EQ(r.Info.DataLength, size);
    EXPECT_FALSE(r.Info.CutShort);
    EXPECT_EQ(r.Comm.Channels, row.channels);
    EXPECT_EQ(r.Comm.Bits, row.bits);
    EXPECT_EQ(r.Comm.SampleRate, 96000u);
    EXPECT_EQ(r.Comm.Frames, size / (row.channels * row.bits / 8));
    EXPECT_EQ(std::string(r.Comm.Compression.data(), 4), row.compression);
    // The WAV reader hands a FORM over to this one.
    const WaveReadResult w = ReadWaveInfo(file);
    EXPECT_EQ(w.Error, WaveReadError::none);
    EXPECT_EQ(w.Info.Form, Container::aiff);
    EXPECT_EQ(w.Info.DataOffset, r.Info.DataOffset);
    EXPECT_EQ(w.Info.DataLength, r.Info.DataLength);
  }
}

TEST(AiffReaderTest, WalksChunksInAnyOrderAndTakesSsndsOffset) {
  // SSND first, with 4 bytes of offset before the data; an odd-sized
  // chunk with its pad byte; COMM last.
  Bytes chunks;
  // Three bytes and a pad byte: a reader that steps over the declared size alone would look for
  // the next chunk one byte early.
  AppendChunk(chunks, "ANNO", {'a', 'b', 'c'});
  AppendChunk(chunks, "SSND", Ssnd(4, {1, 2, 3, 4, 5, 6}));
  AppendChunk(chunks, "MARK", {0, 0});
  // Three frames of 2 bytes match SSND's 6 bytes of data. With COMM last, the reader has to go on
  // past the sound data to find it.
  AppendChunk(chunks, "COMM", Comm(3));
  const Bytes file = Form("AIFF", chunks);
  const AiffReadResult r = ReadAiffInfo(file);
  ASSERT_EQ(r.Error, WaveReadError::none) << WaveReadErrorText(r.Error);
  // FORM 12, ANNO 8 + 3 + pad, SSND head 8, offset and block size 8, offset 4.
  EXPECT_EQ(r.Info.DataOffset, 12u + 12 + 8 + 8 + 4);
  EXPECT_EQ(r.Info.DataLength, 6u);
  EXPECT_EQ(file[r.Info.DataOffset], 1);
  EXPECT_EQ(r.Comm.Frames, 3u);
  EXPECT_EQ(r.Comm.SampleRate, 8000u);
}

TEST(AiffReaderTest, DataCutShortIsWhatIsThere) {
  Bytes chunks;
  AppendChunk(chunks, "COMM", Comm());
  // The body of 108 bytes is even and gets no pad byte, so the 30 bytes cut off below are all
  // data: 100 - 30 = 70. COMM says 2 frames, only 4 bytes; the expected lengths follow SSND and
  // the file's end, not that count.
  AppendChunk(chunks, "SSND", Ssnd(0, Bytes(100, 7)));
  Bytes file = Form("AIFF", chunks);
  file.resize(file.size() - 30);
  const AiffReadResult r = ReadAiffInfo(file);
  ASSERT_EQ(r.Error, WaveReadError::none);
  EXPECT_EQ(r.Info.DataDeclared, 100u);
  EXPECT_EQ(r.Info.DataLength, 70u);
  EXPECT_TRUE(r.Info.CutShort);
  EXPECT_FALSE(r.Info.SizeUnknown);

  // A stream's header: FORM size 0xFFFFFFFF, the data to the file's end.
  WaveRequest request;
  // DataLength stays unset, so the plan has no data size. The bytes missing from what the header
  // declares must then count as an unknown size, not as a cut.
  request.Type = FileType::aiff;
  request.Format.Order = ByteOrder::big;
  const WavePlan plan = PlanWave(request);
  std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
  const std::size_t n = WriteWaveHeader(plan.Layout, h);
  Bytes stream(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
  stream.resize(n + 1000, 3);
  const AiffReadResult s = ReadAiffInfo(stream);
  ASSERT_EQ(s.Error, WaveReadError::none);
  EXPECT_TRUE(s.Info.SizeUnknown);
  EXPECT_FALSE(s.Info.CutShort);
  EXPECT_EQ(s.Info.DataLength, 1000u);
}

TEST(AiffReaderTest, RefusesWhatIsNoAiff) {
  Bytes shortComm;
  // The chunk declares 17 bytes, one too few, yet its pad byte brings the bytes present to 18.
  // Only the declared size shows that it is short.
  AppendChunk(shortComm, "COMM", Bytes(17, 0));
  AppendChunk(shortComm, "SSND", Ssnd(0, {1, 2}));
  Bytes aifcWithoutType;  // AIFF-C's COMM has the compression type too
  AppendChunk(aifcWithoutType, "COMM", Comm());
  AppendChunk(aifcWithoutType, "SSND", Ssnd(0, {1, 2}));
  Bytes noComm;
  AppendChunk(noComm, "SSND", Ssnd(0, {1, 2}));
  Bytes noSsnd;
  AppendChunk(noSsnd, "COMM", Comm());
  Bytes shortSsnd;
  AppendChunk(shortSsnd, "COMM", Comm());
  AppendChunk(shortSsnd, "SSND", Bytes(7, 0));
  Bytes offsetBeyond;
  AppendChunk(offsetBeyond, "COMM", Comm());
  // Built by hand because Ssnd adds filler to match its offset and so cannot make one that passes
  // the body's end. Here 12 - 8 = 4 bytes follow the fixed fields, and an offset of 5 goes beyond
  // them.
  Bytes s;
  AppendDword(s, 5);  // 5 bytes of offset in a body of 12
  AppendDword(s, 0);
  s.insert(s.end(), 4, 0);
  AppendChunk(offsetBeyond, "SSND", s);
  struct Row {
    const char* name;
    Bytes file;
    WaveReadError error;
  };
  // The noSsnd chunks give notWav under 8SVX but noSsnd under AIFF, so the form type has to be
  // judged before the chunks are.
  const Row rows[] = {
      {"empty", {}, WaveReadError::notWav},
      {"another IFF form", Form("8SVX", noSsnd), WaveReadError::notWav},
      {"COMM of 17 bytes", Form("AIFF", shortComm), WaveReadError::badComm},
      {"AIFF-C COMM without type", Form("AIFC", aifcWithoutType), WaveReadError::badComm},
      {"no COMM", Form("AIFF", noComm), WaveReadError::noComm},
      {"no SSND", Form("AIFF", noSsnd), WaveReadError::noSsnd},
      {"SSND of 7 bytes", Form("AIFF", shortSsnd), WaveReadError::badSsnd},
      {"offset beyond SSND", Form("AIFF", offsetBeyond), WaveReadError::badSsnd},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ReadAiffInfo(row.file).Error, row.error) << row.name;
    EXPECT_FALSE(WaveReadErrorText(row.error).empty());
  }
}

}  // namespace
}  // namespace sonalt
