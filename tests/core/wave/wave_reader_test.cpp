// The chunk reader over files made by hand and by the layouts: chunks it
// must skip, sizes it must take from ds64, files it must refuse, and data
// cut short.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/wave/wave_header.h"
#include "core/wave/wave_layout.h"
#include "core/wave/wave_reader.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the characters alone, with no length and no terminating zero. Chunk ids must therefore
// be passed with four characters, spaces included, as in "fmt " and "big ".
void Append(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }
void AppendDword(Bytes& b, std::uint32_t v) {
  std::uint8_t d[4];
  PutDwordLE(d, v);
  b.insert(b.end(), d, d + 4);
}
// Writes the low half first, so the eight bytes come out little-endian like the 32-bit fields. 5
// GiB, 0x140000000, would be written as 0x40000000 and then 1.
void AppendQword(Bytes& b, std::uint64_t v) {
  AppendDword(b, static_cast<std::uint32_t>(v));
  AppendDword(b, static_cast<std::uint32_t>(v >> 32));
}
// The size field holds the body's length without the pad byte: a body of 3 bytes is written as
// size 3, followed by 3 bytes and one zero. With pad false an odd body ends unpadded, which is how
// a file can end on odd data.
void AppendChunk(Bytes& b, const std::string& id, const Bytes& body, bool pad = true) {
  Append(b, id);
  AppendDword(b, static_cast<std::uint32_t>(body.size()));
  b.insert(b.end(), body.begin(), body.end());
  if (pad && body.size() % 2 == 1) b.push_back(0);
}

// Mono 16-bit PCM at 8000 Hz.
Bytes PcmFmtBody() { return {0x01, 0x00, 0x01, 0x00, 0x40, 0x1F, 0x00, 0x00, 0x80, 0x3E, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00}; }

// Joins the header for layout to whatever data is given. The two are not compared, so a layout
// that declares 1000 bytes over 600 bytes of data makes a file that is cut short.
Bytes Layout(const WaveLayout& layout, const Bytes& data) {
  std::array<std::uint8_t, kMaxWaveHeaderBytes> h{};
  const std::size_t n = WriteWaveHeader(layout, h);
  // WriteWaveHeader returns how many bytes of the array it used; the rest must stay out, or the
  // data would not follow its chunk head directly.
  Bytes file(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
  file.insert(file.end(), data.begin(), data.end());
  return file;
}

// Every form the layouts write reads back with its format, offset and size.
TEST(WaveReaderTest, ReadsWhatTheLayoutsWrite) {
  struct Row {
    const char* name;
    WaveFormat format;
    Container form;
    bool room;
    std::uint16_t tag, subTag;
  };
  // Sets encoding, bits and channels only. The sample rate keeps the default of WaveFormat, which
  // the loop below expects to read back as 44100.
  auto fmt = [](SampleEncoding e, std::uint16_t bits, std::uint16_t ch) {
    WaveFormat f;
    f.Encoding = e;
    f.Bits = bits;
    f.Channels = ch;
    return f;
  };
  const Row kRows[] = {
      {"PCM 16 stereo", fmt(SampleEncoding::pcm, 16, 2), Container::riff, false, kTagPcm, 0},
      {"ADPCM stereo", fmt(SampleEncoding::adpcm, 4, 2), Container::riff, false, kTagAdpcm, 0},
      {"PCM 24, 3 channels", fmt(SampleEncoding::pcm, 24, 3), Container::riff, false, kTagExtensible, kTagPcm},
      {"float 32, 8 channels", fmt(SampleEncoding::ieeeFloat, 32, 8), Container::riff, false, kTagExtensible,
       kTagIeeeFloat},
      {"u-law mono", fmt(SampleEncoding::ulaw, 8, 1), Container::riff, false, kTagUlaw, 0},
      {"stream form with JUNK", fmt(SampleEncoding::alaw, 8, 2), Container::riff, true, kTagAlaw, 0},
      {"RF64 PCM", fmt(SampleEncoding::pcm, 16, 2), Container::rf64, false, kTagPcm, 0},
      {"RF64 ADPCM", fmt(SampleEncoding::adpcm, 4, 2), Container::rf64, false, kTagAdpcm, 0},
  };
  // 1200 is even, so no pad byte is due. It is no multiple of the 9 bytes that three 24-bit
  // channels take, so that row also shows that the length is reported as it stands and not cut
  // down to whole frames.
  const Bytes data(1200, 0x5A);
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    WaveLayout layout{row.format, row.form, row.room, data.size()};
    const WaveReadResult r = ReadWaveInfo(Layout(layout, data));
    ASSERT_EQ(r.Error, WaveReadError::none) << WaveReadErrorText(r.Error);
    EXPECT_EQ(r.Info.Form, row.form);
    EXPECT_EQ(r.Info.Fmt.FormatTag, row.tag);
    EXPECT_EQ(r.Info.Fmt.SubFormatTag, row.subTag);
    EXPECT_EQ(r.Info.Fmt.Channels, row.format.Channels);
    EXPECT_EQ(r.Info.Fmt.BitsPerSample, row.format.Bits);
    EXPECT_EQ(r.Info.Fmt.SampleRate, 44100u);
    EXPECT_EQ(r.Info.Fmt.BlockAlign, FmtBlockAlign(row.format));
    // Only the extensible form of the fmt chunk has a channel mask, so the other rows have nothing
    // to compare.
    if (row.tag == kTagExtensible) {
      EXPECT_EQ(r.Info.Fmt.ChannelMask, ChannelMask(row.format.Channels));
    }
    // The reader finds the offset by walking the chunks, while HeaderBytes works it out from the
    // layout. Their agreement ties the two sides together.
    EXPECT_EQ(r.Info.DataOffset, HeaderBytes(layout));
    EXPECT_EQ(r.Info.DataLength, data.size());
    EXPECT_FALSE(r.Info.CutShort);
    EXPECT_FALSE(r.Info.SizeUnknown);
  }
}

// LIST with an odd size and its pad byte, fact, and an unknown chunk
// before the data; the data needs no pad byte at the end.
TEST(WaveReaderTest, SkipsOtherChunksWithTheirPadByte) {
  Bytes file;
  Append(file, "RIFF");
  AppendDword(file, 0);  // not looked at: wrapped sizes of old files are common
  Append(file, "WAVE");
  AppendChunk(file, "LIST", {'I', 'N', 'F'});
  AppendChunk(file, "fmt ", PcmFmtBody());
  AppendChunk(file, "fact", {1, 0, 0, 0});
  AppendChunk(file, "zzz1", Bytes(101, 0xEE));
  // The data starts 8 bytes on, after its chunk's id and size. By hand: 12 for the RIFF head, 12
  // for LIST with its pad byte, 24 for fmt, 12 for fact and 110 for zzz1 make 170, so the data is
  // at 178. A reader that ignored a pad byte would look for the next id one byte too early.
  const std::size_t dataAt = file.size() + 8;
  AppendChunk(file, "data", {1, 2, 3}, false);
  const WaveReadResult r = ReadWaveInfo(file);
  ASSERT_EQ(r.Error, WaveReadError::none) << WaveReadErrorText(r.Error);
  EXPECT_EQ(r.Info.DataOffset, dataAt);
  EXPECT_EQ(r.Info.DataLength, 3u);
  EXPECT_EQ(r.Info.Fmt.SampleRate, 8000u);
}

TEST(WaveReaderTest, CutShortAndUnknownSizes) {
  WaveFormat f;
  const Bytes data(600, 1);
  {
    SCOPED_TRACE("declared 1000, 600 there");
    // The reader keeps both numbers: DataDeclared is what the header says, DataLength what the
    // file can really give.
    const WaveReadResult r = ReadWaveInfo(Layout({f, Container::riff, false, 1000}, data));
    ASSERT_EQ(r.Error, WaveReadError::none);
    EXPECT_TRUE(r.Info.CutShort);
    EXPECT_EQ(r.Info.DataDeclared, 1000u);
    EXPECT_EQ(r.Info.DataLength, 600u);
  }
  {
    SCOPED_TRACE("RF64 declared 5 GiB, 600 there");
    // 5 GiB does not fit a 32-bit size field, so the declared size can only have come from ds64.
    const WaveReadResult r = ReadWaveInfo(Layout({f, Container::rf64, false, 5ull << 30}, data));
    ASSERT_EQ(r.Error, WaveReadError::none);
    EXPECT_TRUE(r.Info.CutShort);
    EXPECT_EQ(r.Info.DataDeclared, 5ull << 30);
    EXPECT_EQ(r.Info.DataLength, 600u);
  }
  Bytes rf64Stream = Layout({f, Container::rf64, false, 1}, data);
  // Bytes 28 to 35 are the second field of ds64: 12 bytes of RF64 head, 8 of chunk head and 8 of
  // RIFF size come before it.
  std::fill(rf64Stream.begin() + 28, rf64Stream.begin() + 36, 0xFF);  // ds64's data size unknown
  // Two ways of leaving the size open, in the data chunk's own field and in ds64, must give the
  // same result. The data then runs to the end of the file, and since no size was promised it does
  // not count as cut short.
  for (const Bytes& file : {Layout({f, Container::riff, true, std::nullopt}, data), rf64Stream}) {
    SCOPED_TRACE(file[1] == 'I' ? "stream riff" : "stream rf64");
    const WaveReadResult r = ReadWaveInfo(file);
    ASSERT_EQ(r.Error, WaveReadError::none);
    EXPECT_TRUE(r.Info.SizeUnknown);
    EXPECT_FALSE(r.Info.CutShort);
    EXPECT_EQ(r.Info.DataLength, 600u);
  }
}

// A chunk too large for 32 bits before the data, its size in ds64's table.
TEST(WaveReaderTest, Ds64TableGivesOtherChunksTheirSize) {
  Bytes file;
  Append(file, "RF64");
  AppendDword(file, kUnknownSize32);
  Append(file, "WAVE");
  // The body is three 64-bit sizes, a 32-bit entry count and one entry of a 4-byte id and a 64-bit
  // size: 24 + 4 + 12 = 40 bytes.
  Bytes ds64;
  AppendQword(ds64, 0);
  AppendQword(ds64, 4);  // data
  AppendQword(ds64, 2);
  AppendDword(ds64, 1);  // one table entry
  Append(ds64, "big ");
  AppendQword(ds64, 6);  // stands for a size beyond 32 bits
  AppendChunk(file, "ds64", ds64);
  AppendChunk(file, "fmt ", PcmFmtBody());
  Append(file, "big ");
  // The chunk's own field gives no usable size, so the reader has to find "big " in the table and
  // step over 6 bytes. Without that lookup it could not reach the data chunk behind it, at 106 by
  // hand.
  AppendDword(file, kUnknownSize32);
  file.insert(file.end(), 6, 0xCC);
  const std::size_t dataAt = file.size() + 8;
  Append(file, "data");
  AppendDword(file, kUnknownSize32);
  file.insert(file.end(), {9, 8, 7, 6});
  const WaveReadResult r = ReadWaveInfo(file);
  ASSERT_EQ(r.Error, WaveReadError::none) << WaveReadErrorText(r.Error);
  EXPECT_EQ(r.Info.DataOffset, dataAt);
  EXPECT_EQ(r.Info.DataLength, 4u);
}

TEST(WaveReaderTest, RefusesWhatIsNoWav) {
  // Builds a file from its form, the WAVE type and chunks in the order given, so a row can put
  // them in a wrong order or leave one out.
  auto riff = [](const std::string& form, const std::vector<std::pair<std::string, Bytes>>& chunks) {
    Bytes b;
    Append(b, form);
    AppendDword(b, kUnknownSize32);
    Append(b, "WAVE");
    for (const auto& [id, body] : chunks) AppendChunk(b, id, body);
    return b;
  };
  Bytes text;
  Append(text, "128, 128, 144, 144\r\n");
  Bytes avi = riff("RIFF", {});
  // The type follows the 4-byte form and the 4-byte size, so offset 8 turns WAVE into another RIFF
  // type while the rest stays valid.
  std::memcpy(avi.data() + 8, "AVI ", 4);
  // A PCM fmt body has 16 bytes; with 14 the bits per sample are absent. The data chunk after it
  // is in order, so the error can only come from fmt.
  const Bytes shortFmt = riff("RIFF", {{"fmt ", Bytes(14, 0)}, {"data", Bytes(4, 0)}});
  Bytes cutFmt = riff("RIFF", {{"fmt ", PcmFmtBody()}});
  // The chunk still declares 16 bytes, but only 12 are left before the end of the file.
  cutFmt.resize(cutFmt.size() - 4);
  Bytes noDs64 = Layout({WaveFormat{}, Container::rf64, false, 8}, Bytes(8, 0));
  // The first chunk after the 12-byte head is renamed and keeps its size, so the chunks can still
  // be walked and only the 64-bit sizes are gone.
  std::memcpy(noDs64.data() + 12, "JUNK", 4);
  struct Row {
    const char* name;
    Bytes file;
    WaveReadError error;
  };
  const Row kRows[] = {
      {"text", text, WaveReadError::notWav},
      {"empty", {}, WaveReadError::notWav},
      {"RIFF but AVI", avi, WaveReadError::notWav},
      {"no chunks", riff("RIFF", {}), WaveReadError::noData},
      {"data before fmt", riff("RIFF", {{"data", Bytes(4, 0)}, {"fmt ", PcmFmtBody()}}), WaveReadError::noFmt},
      {"fmt of 14 bytes", shortFmt, WaveReadError::badFmt},
      {"fmt cut by the end", cutFmt, WaveReadError::badFmt},
      {"RF64 without ds64", noDs64, WaveReadError::noDs64},
      {"only fmt", riff("RIFF", {{"fmt ", PcmFmtBody()}}), WaveReadError::noData},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    const WaveReadResult r = ReadWaveInfo(row.file);
    EXPECT_EQ(r.Error, row.error) << WaveReadErrorText(r.Error);
    EXPECT_FALSE(WaveReadErrorText(r.Error).empty());
  }
  EXPECT_EQ(WaveReadErrorText(WaveReadError::notWav), "neither a WAV nor an AIFF file: no RIFF, RF64 or BW64 header with WAVE, no FORM with AIFF or AIFC");
}

TEST(WaveReaderTest, AFailingReadIsNoFormatError) {
  const Bytes file = Layout({WaveFormat{}, Container::riff, false, 4}, Bytes(4, 0));
  int calls = 0;
  // The second form of ReadWaveInfo takes the file's size and a function that fills dest from an
  // offset and returns the number of bytes read. The first call succeeds, so the file is already
  // known as a WAV when the second returns nothing. The size says more bytes are there, so this
  // must be reported as a failed read and not as a file without data.
  const WaveReadResult r = ReadWaveInfo(file.size(), [&](std::uint64_t offset, std::span<std::uint8_t> dest) {
    if (++calls == 2) return std::size_t{0};  // the first chunk head
    std::memcpy(dest.data(), file.data() + offset, dest.size());
    return dest.size();
  });
  EXPECT_EQ(r.Error, WaveReadError::readFailed);
}

}  // namespace
}  // namespace sonalt
