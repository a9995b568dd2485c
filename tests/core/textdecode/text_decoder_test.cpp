// The number parser and sample encoder: grammar, clamping, chunk ends, the
// sign carried from file to file, progress and write failures.

#include "core/textdecode/text_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/core/textdecode/memory_file.h"
#include "tests/core/textdecode/text_model.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testutil::MemoryFile;

struct Decoded {
  int result = 0;
  Bytes bytes;
  std::uint64_t samples = 0;
};

Decoded DecodeWith(TextDecoder& decoder, std::string_view text) {
  MemoryFile input(text);
  MemoryFile output;
  decoder.OutFile = &output;
  Decoded d;
  d.result = decoder.DecodeOneFile(&input);
  d.bytes = output.data;
  d.samples = decoder.SampleCount;
  return d;
}

// The kernel the current loop of ForEachKernel runs (plain: none).
TextScanKernel gKernel = nullptr;

Decoded Decode(std::string_view text, int bits, std::uint32_t buffSize = kReadBuffSize) {
  TextDecoder decoder(nullptr, buffSize);
  decoder.ScanKernel = gKernel;
  decoder.TextResolution = bits;
  return DecodeWith(decoder, text);
}

// Runs body once for every parser kernel this processor runs and for the
// portable build of the AVX-512 one; SONALT_KERNEL=sse2 (or avx2, plain)
// leaves out the wider native ones.
template <typename Body>
void ForEachKernel(Body body) {
  for (const NamedTextScanKernel& k : TextScanKernelsToTest()) {
    SCOPED_TRACE(testing::Message() << "kernel " << k.name);
    gKernel = k.kernel;
    body();
  }
  gKernel = nullptr;
}

TEST(TextKernelTest, EveryLevelThatRunsIsTestedAndThePortableOneAlways) {
  const std::vector<NamedTextScanKernel> kernels = TextScanKernelsToTest();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front().name, "plain");
  EXPECT_EQ(kernels.front().kernel, nullptr);
  EXPECT_EQ(kernels.back().name, "avx512-portable");
  EXPECT_EQ(kernels.size(), RunningIsas().size() + 1);
  EXPECT_EQ(TextDecoder().ScanKernel, TextScanKernelOf(ChosenIsa()));
}

struct ParseRow {
  const char* what;
  int bits;
  std::string_view text;
  Bytes expected;
};

// Each text is followed by a separator unless the row is about the end.
const std::vector<ParseRow> kParseRows = {
    {"8-bit list with CR LF", 8, "1,2,3\r\n", {0x01, 0x02, 0x03}},
    {"8-bit saturation and negatives", 8, "12 300 -5 -0 ", {0x0C, 0xFF, 0x00, 0x00}},
    {"8-bit four digits", 8, "1000 0001 -1000 ", {0xFF, 0xFF, 0x00}},
    {"8-bit 255 and 256", 8, "255 256 ", {0xFF, 0xFF}},
    {"16-bit minus one", 16, "-1\r\n", {0xFF, 0xFF}},
    {"16-bit just outside", 16, "32768 -32769 ", {0xFF, 0x7F, 0x00, 0x80}},
    {"16-bit largest five digits", 16, "99999 -99999 ", {0xFF, 0x7F, 0x00, 0x80}},
    {"16-bit six digits", 16, "123456 -123456 000001 -000001 ",
     {0xFF, 0x7F, 0x00, 0x80, 0xFF, 0x7F, 0x00, 0x80}},
    {"16-bit five digits with leading zeros", 16, "00001 -00300,", {0x01, 0x00, 0xD4, 0xFE}},
    {"minus after digits", 16, "5-3,", {0x05, 0x00, 0xFD, 0xFF}},
    {"minus after blank", 16, "5 -3,", {0x05, 0x00, 0xFD, 0xFF}},
    {"two minus signs", 16, "--5,", {0x05, 0x00}},
    {"minus, blank, number", 16, "- 5,", {0xFB, 0xFF}},
    {"number, two minus signs, number", 16, "5--3,", {0x05, 0x00, 0x03, 0x00}},
    {"separator after a number clears the sign", 16, "-5,3,", {0xFB, 0xFF, 0x03, 0x00}},
    {"point splits", 16, "1.5,", {0x01, 0x00, 0x05, 0x00}},
    {"plus is a separator", 16, "+7,", {0x07, 0x00}},
    {"full-width spaces", 16, "1\x81\x40" "2\x81\x40", {0x01, 0x00, 0x02, 0x00}},
    {"two double-byte characters", 16, "1\x81\x40\x81\x40" "2 ", {0x01, 0x00, 0x02, 0x00}},
    {"double-byte character clears the sign", 16, "-\x81\x40" "5 ", {0x05, 0x00}},
    {"lead byte before a digit is a lone separator", 16, "\x82" "5,", {0x05, 0x00}},
    {"lead byte keeps the sign of the next number", 16, "-\x82" "5,", {0xFB, 0xFF}},
    {"no digits", 16, "abc, - \r\n", {}},
    {"empty", 8, "", {}},
    {"last number kept at the end", 16, "1, -2", {0x01, 0x00, 0xFE, 0xFF}},
    {"last over-long number kept once", 16, "1234567", {0xFF, 0x7F}},
    {"last number at 8-bit", 8, "7", {0x07}},
};

TEST(TextParserTest, TextsGiveTheirSamples) {
  ForEachKernel([&] {
    for (const ParseRow& row : kParseRows) {
      SCOPED_TRACE(row.what);
      const Decoded d = Decode(row.text, row.bits);
      EXPECT_EQ(d.result, 1);
      EXPECT_EQ(d.bytes, row.expected);
      EXPECT_EQ(d.samples, row.expected.size() / (row.bits == 8 ? 1 : 2));
    }
  });
}

// Chunk ends at every position of a text must not change what it decodes
// to, except where a number longer than the limit is cut (tested below).
TEST(TextParserTest, SmallChunksDecodeLikeOneChunk) {
  ForEachKernel([&] {
    const std::string text = "12, -345\x81\x40" "6-7 --8\r\n00012 -99 5";
    const Decoded whole = Decode(text, 16);
    for (std::uint32_t size = 6; size <= 12; ++size) {
      SCOPED_TRACE(size);
      const Decoded chunked = Decode(text, 16, size);
      EXPECT_EQ(chunked.result, 1);
      EXPECT_EQ(chunked.bytes, whole.bytes);
    }
  });
}

Bytes ModelDecode(std::string_view text, int bits, bool minus, std::size_t chunkSize = kReadBuffSize) {
  return testutil::ModelDecode(text, bits, minus, chunkSize).bytes;
}

TEST(TextParserTest, LongTextsFollowTheByteRules) {
  ForEachKernel([&] {
    // Mostly sine-like text, with every rule's bytes mixed in; some texts
    // without any byte of 0x80 or above, which are scanned in blocks.
    const std::string_view pieces[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", ", ", ", ", "-",
                                       "\r\n", " ", ".", "+", "a", "--", "1234567", "0000012"};
    const std::string_view high[] = {"\x81\x40", "\x82", "\xA0", "\x95\x5C", "\x81"};
    std::mt19937 random(20261220);
    for (int round = 0; round < 24; ++round) {
      const bool withHigh = round % 3 == 0;
      const int bits = round % 2 == 0 ? 16 : 8;
      const bool minus = round % 4 == 1;
      std::string text;
      while (text.size() < 40000) {
        const unsigned pick = random() % 100;
        if (withHigh && pick < 4) {
          text += high[random() % std::size(high)];
        } else if (pick < 60) {
          text += pieces[random() % 10];
        } else {
          text += pieces[random() % std::size(pieces)];
        }
      }
      SCOPED_TRACE(round);
      TextDecoder decoder;
      decoder.ScanKernel = gKernel;
      decoder.TextResolution = bits;
      decoder.MinusFlag = minus;
      const Decoded d = DecodeWith(decoder, text);
      EXPECT_EQ(d.result, 1);
      EXPECT_EQ(d.bytes, ModelDecode(text, bits, minus));
    }
  });
}

TEST(TextParserTest, ChunkEndsInLongTextsChangeNothing) {
  ForEachKernel([&] {
    // Numbers of at most 3 or 5 digits (so no chunk end cuts an over-long one)
    // between separators that exercise the sign rules; chunk sizes that put
    // the ends everywhere relative to the 64-byte blocks.
    const std::string_view separators[] = {", ", ", ", ", ", " ", "\r\n, ", "-", "--", " - ", ".", "+", ",-"};
    std::mt19937 random(4242);
    for (const int bits : {8, 16}) {
      std::string text;
      while (text.size() < 60000) {
        const unsigned digits = 1 + random() % (bits == 8 ? 3 : 5);
        for (unsigned k = 0; k < digits; ++k) text += static_cast<char>('0' + random() % 10);
        text += separators[random() % std::size(separators)];
      }
      const Bytes expected = ModelDecode(text, bits, false);
      for (const std::uint32_t size : {100u, 1009u, 4099u, 65536u}) {
        SCOPED_TRACE(std::to_string(bits) + " bits, chunk " + std::to_string(size));
        const Decoded d = Decode(text, bits, size);
        EXPECT_EQ(d.result, 1);
        EXPECT_EQ(d.bytes, expected);
      }
    }
  });
}

TEST(TextParserTest, SamplesOfManyOutputBlocksArriveInOrder) {
  // Several full output blocks, each written on a thread of its own while
  // the next is filled, and several read chunks.
  std::string text;
  for (std::uint32_t k = 0; k < 1500000; ++k) {
    text += std::to_string(static_cast<int>((k * 7919u) % 65536u) - 32768);
    text += k % 8 == 7 ? "\r\n" : ", ";
  }
  const Bytes expected = ModelDecode(text, 16, false);
  ForEachKernel([&] {
    const Decoded d = Decode(text, 16);
    EXPECT_EQ(d.result, 1);
    EXPECT_TRUE(d.bytes == expected);
  });
}

TEST(TextParserTest, NumberAndSignStraddleTheRealChunkEnd) {
  ForEachKernel([&] {
    // Digits 4,999,998..5,000,002: the chunk ends after "12", "345" follows.
    std::string straddle(kReadBuffSize - 2, ' ');
    straddle += "12345,";
    EXPECT_EQ(Decode(straddle, 16).bytes, (Bytes{0x39, 0x30}));

    // The sign is the chunk's last byte, its number the next chunk's first.
    std::string sign(kReadBuffSize - 1, ' ');
    sign += "-5,";
    EXPECT_EQ(Decode(sign, 16).bytes, (Bytes{0xFB, 0xFF}));
  });
}

// Long texts of single-byte characters are taken 64 bytes at a time between
// progress steps; a snippet placed at every offset across two such edges,
// among blanks, must give the same samples wherever the edges cut it. (The
// blanks make T about 900, so the blocks run from byte 901 on.)
TEST(TextParserTest, SnippetsGiveTheirSamplesAcrossBlockEdges) {
  ForEachKernel([&] {
    const std::vector<ParseRow> rows = {
        // Over-long by length, not by value: the last eight digits are small.
        {"16-bit over-long with small tail", 16, "100000000001 -000000000002 ", {0xFF, 0x7F, 0x00, 0x80}},
        {"8-bit over-long with small tail", 8, "100000000001 0001 -000000000002 ", {0xFF, 0xFF, 0x00}},
        {"digit run longer than a block", 16, std::string_view("7777777777777777777777777777777777777777777777777777777777777777777777,"),
         {0xFF, 0x7F}},
        {"signs", 16, "5--3, -4 --6 - 7 -\x81\x40" "8 ",
         {0x05, 0x00, 0x03, 0x00, 0xFC, 0xFF, 0x06, 0x00, 0xF9, 0xFF, 0x08, 0x00}},
        {"lone signs", 16, "-9 - -9 ---9 ", {0xF7, 0xFF, 0x09, 0x00, 0xF7, 0xFF}},
      // A double-byte character resets the sign; "\x81\x81" is one, so the
      // last '-' makes the 5 negative again.
      {"double-byte characters among signs", 16, "-\x81\x40-5 -\x82\xA0\x82\xA0 6 \x81\x81\x81\x40-7 -\x81\x81-5 ",
       {0xFB, 0xFF, 0x06, 0x00, 0xF9, 0xFF, 0xFB, 0xFF}},
        {"16-bit clamps", 16, "32767,32768,-32768,-32769,99999 ", {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x80, 0x00, 0x80, 0xFF, 0x7F}},
        {"8-bit clamps", 8, "255,256,999,-1,0001,", {0xFF, 0xFF, 0xFF, 0x00, 0xFF}},
        // Up to 32 numbers in one block.
        {"dense", 8, "1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,1,2,3,4,5,6,7,8,9,0,",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0,
          1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}},
    };
    for (const ParseRow& row : rows) {
      for (std::size_t offset = 0; offset <= 130; ++offset) {
        SCOPED_TRACE(std::string(row.what) + ", offset " + std::to_string(offset));
        const std::string text = std::string(1000 + offset, ' ') + std::string(row.text) + std::string(8000, ' ');
        const Decoded d = Decode(text, row.bits);
        EXPECT_EQ(d.result, 1);
        ASSERT_EQ(d.bytes, row.expected);
      }
    }
  });
}

struct ChunkRow {
  const char* what;
  int bits;
  std::uint32_t size;
  std::string_view text;
  Bytes expected;
};

TEST(TextParserTest, OverLongNumberAtAChunkEndIsWrittenOnce) {
  ForEachKernel([&] {
    const std::vector<ChunkRow> rows = {
        // Chunk "  123456" ends inside a 7-digit number: saturated once, the
        // '7' dropped, the '-' after it consumed without effect.
        {"16-bit, sign after the rest not taken", 16, 8, "  1234567-5,", {0xFF, 0x7F, 0x05, 0x00}},
        {"16-bit, negative", 16, 8, " -123456789,4,", {0x00, 0x80, 0x04, 0x00}},
        {"8-bit", 8, 4, " 12345 9,", {0xFF, 0x09}},
        // The rest of the number runs to the end of the file or through whole
        // chunks: still one sample.
        {"rest ends the file", 16, 8, "  1234567", {0xFF, 0x7F}},
        {"number over three chunks", 16, 8, "1234567890123456789012,3,", {0xFF, 0x7F, 0x03, 0x00}},
    };
    for (const ChunkRow& row : rows) {
      SCOPED_TRACE(row.what);
      const Decoded d = Decode(row.text, row.bits, row.size);
      EXPECT_EQ(d.result, 1);
      EXPECT_EQ(d.bytes, row.expected);
    }
  });
}

TEST(TextParserTest, MinusFlagCarriesIntoTheNextFile) {
  TextDecoder decoder;
  decoder.TextResolution = 16;
  EXPECT_EQ(DecodeWith(decoder, "5-").bytes, (Bytes{0x05, 0x00}));
  EXPECT_EQ(DecodeWith(decoder, "3,").bytes, (Bytes{0xFD, 0xFF}));
  // A lone minus with nothing after it carries as well; the last number of
  // a file, kept at its end, clears it as a separator would.
  EXPECT_EQ(DecodeWith(decoder, "-").bytes, Bytes{});
  EXPECT_EQ(DecodeWith(decoder, "4").bytes, (Bytes{0xFC, 0xFF}));
  EXPECT_EQ(DecodeWith(decoder, "4,").bytes, (Bytes{0x04, 0x00}));
  EXPECT_EQ(decoder.SampleCount, 4u);
}

class RecordingWindow final : public TextRunWindow {
 public:
  int GetPos() override { return pos; }
  void SetPos(int position) override {
    pos = position;
    sent.push_back(position);
  }
  void DispStrToStatus(std::string_view text) override { status.emplace_back(text); }
  void DispDoingFileTitle(std::string_view name, std::string_view outPath) override {
    titles.push_back(std::string(name) + " -> " + std::string(outPath));
  }
  bool AskOverwrite(std::string_view question, const std::string& path) override {
    questions.emplace_back(question);
    asked.push_back(path);
    return answer;
  }
  void EnableControls(bool enable) override { enabled.push_back(enable); }

  int pos = 0;
  bool answer = false;
  std::vector<int> sent;
  std::vector<std::string> status, titles, questions, asked;
  std::vector<bool> enabled;
};

TEST(TextParserTest, ProgressIsSentOnEveryEleventhStepAndOnlyWhenChanged) {
  // 100 bytes, T = 10: steps 10, 21, 32, ... recompute (i + 1) * 100 / 100;
  // the digit runs cross those steps. The end of the file sends 0 + 100.
  std::string text;
  while (text.size() < 100) text += "12345 ";
  text.resize(100);
  RecordingWindow window;
  TextDecoder decoder(&window);
  decoder.ProgSpan = 100.0;
  MemoryFile input(text), output;
  decoder.OutFile = &output;
  ASSERT_EQ(decoder.DecodeOneFile(&input), 1);
  EXPECT_EQ(window.sent, (std::vector<int>{11, 22, 33, 44, 55, 66, 77, 88, 99, 100}));
  EXPECT_EQ(decoder.ProgPos, 99u);

  // A second file with a share of 5 from 40 on: 40 + (i + 1) / 20 gives
  // 40, 41, 41, 42, 42, 43, 43, 44, 44; a repeat of the stored ProgPos is
  // not sent again.
  window.pos = 40;
  window.sent.clear();
  decoder.ProgSpan = 5.0;
  MemoryFile second(text);
  ASSERT_EQ(decoder.DecodeOneFile(&second), 1);
  EXPECT_EQ(window.sent, (std::vector<int>{40, 41, 42, 43, 44, 45}));
}

TEST(TextParserTest, ProgressStepsFallOnTheirBytesInLongTexts) {
  ForEachKernel([&] {
    // 6400 bytes of sine-like text, T = 640: steps 640, 1281, 1922, ...
    // recompute. A share as large as the file makes each position the step's
    // byte index + 1, so a step taken a byte early or late shows.
    std::string text;
    for (int k = 0; text.size() < 6400; ++k) text += (k % 8 == 7 ? ", -" : ", ") + std::to_string(k * 37 % 32768) + (k % 8 == 7 ? "\r\n" : "");
    text.resize(6400);
    RecordingWindow window;
    TextDecoder decoder(&window);
    decoder.ScanKernel = gKernel;
    decoder.TextResolution = 16;
    decoder.ProgSpan = 6400.0;
    MemoryFile input(text), output;
    decoder.OutFile = &output;
    ASSERT_EQ(decoder.DecodeOneFile(&input), 1);
    EXPECT_EQ(window.sent, (std::vector<int>{641, 1282, 1923, 2564, 3205, 3846, 4487, 5128, 5769, 100}));
    EXPECT_EQ(output.data, ModelDecode(text, 16, false));
  });
}

// Shift-JIS words between the numbers: the same samples and the same
// progress steps (a double-byte character is one step) from every kernel.
TEST(TextParserTest, ShiftJisWordsBetweenNumbersGiveTheByteLoopsStepsAndSamples) {
  const std::string_view words[] = {"\x83\x66\x81\x5B\x83\x5E", "\x81\x41", "\x81\x40", "\x82\xA0-", " \x81\x81\x81\x40 ",
                                    "\x95\x5C\x8E\xA6", "-\x81\x40-", "\x82"};
  std::mt19937 random(1220);
  std::string text;
  for (int n = 0; text.size() < 30000; ++n) {
    text += std::to_string(static_cast<int>(random() % 65536) - 32768);
    text += words[random() % std::size(words)];
  }
  const auto run = [&](TextScanKernel kernel) {
    RecordingWindow window;
    TextDecoder decoder(&window);
    decoder.ScanKernel = kernel;
    decoder.TextResolution = 16;
    decoder.ProgSpan = 30000.0;
    MemoryFile input(text), output;
    decoder.OutFile = &output;
    EXPECT_EQ(decoder.DecodeOneFile(&input), 1);
    return std::make_pair(window.sent, output.data);
  };
  const auto plain = run(nullptr);
  EXPECT_EQ(plain.second, ModelDecode(text, 16, false));
  EXPECT_GE(plain.first.size(), 9u);  // steps fall among the characters
  ForEachKernel([&] {
    const auto got = run(gKernel);
    EXPECT_EQ(got.first, plain.first);
    EXPECT_EQ(got.second, plain.second);
  });
}

// Large chunks are parsed in parts on threads of their own: the samples, the
// sign carried out and every progress step stay the byte loop's, wherever
// the parts are cut (numbers, signs, double-byte characters and over-long
// numbers on both sides of the cuts, chunk ends among them).
TEST(TextParserTest, ChunksParsedInPartsKeepTheByteLoopsSamplesAndSteps) {
  const auto check = [](const std::string& text, std::uint32_t buffSize, int bits) {
    const testutil::ModelResult model = testutil::ModelDecode(text, bits, true, buffSize);
    std::vector<int> steps(model.progress.begin(), model.progress.end());
    steps.push_back(100);
    ForEachKernel([&] {
      SCOPED_TRACE(testing::Message() << text.size() << " bytes, " << buffSize << " a chunk, " << bits << " bits");
      RecordingWindow window;
      TextDecoder decoder(&window, buffSize);
      decoder.ScanKernel = gKernel;
      decoder.PartsOnThreads = true;  // on any machine
      decoder.TextResolution = bits;
      decoder.MinusFlag = true;
      decoder.ProgSpan = static_cast<double>(text.size());
      MemoryFile input(text), output;
      decoder.OutFile = &output;
      ASSERT_EQ(decoder.DecodeOneFile(&input), 1);
      EXPECT_TRUE(output.data == model.bytes);
      EXPECT_EQ(decoder.MinusFlag, model.minus);
      EXPECT_EQ(window.sent, steps);
    });
  };
  const std::string_view words[] = {", ", "\r\n, ", "\x83\x66\x81\x5B\x83\x5E", "\x81\x41", "-", "--", " - ",
                                    "\x82\xA0-", "\x95\x5C\x8E\xA6", "\x82", "1234567", "00000000000000"};
  std::mt19937 random(2026);
  std::string text;
  while (text.size() < 2'600'000) {
    text += std::to_string(static_cast<int>(random() % 65536) - 32768);
    text += words[random() % std::size(words)];
  }
  // A run of digits longer than a part: no cut falls inside it.
  text.insert(text.size() / 3, std::string(700'000, '7'));
  for (const std::uint32_t buffSize : {1u << 20, 5'000'000u}) {
    for (const int bits : {8, 16}) check(text, buffSize, bits);
  }
  // Digits from the chunk's middle to a few bytes before its end: the later
  // part, if any, is shorter than a progress step.
  for (std::size_t tail = 0; tail < 24; ++tail) {
    std::string cut;
    while (cut.size() < 2000) cut += "-321, \x81\x41";
    cut += std::string(4000 - tail - cut.size(), '4') + ", 5\x81\x41-6, 7, 8" + std::string(3000, '9') + ", 1";
    check(cut, 4000, 16);
  }
}

TEST(TextParserTest, EmptyFileStillAdvancesItsShare) {
  RecordingWindow window;
  window.pos = 25;
  TextDecoder decoder(&window);
  decoder.ProgSpan = 25.0;
  MemoryFile input, output;
  decoder.OutFile = &output;
  EXPECT_EQ(decoder.DecodeOneFile(&input), 1);
  EXPECT_EQ(window.sent, std::vector<int>{50});
  EXPECT_TRUE(output.data.empty());
}

TEST(TextParserTest, ReadErrorFailsTheFileAndKeepsWhatWasParsed) {
  TextDecoder decoder(nullptr, 8);
  decoder.TextResolution = 8;
  MemoryFile input("1,2,3,4,5,6,7,8,9,"), output;
  input.failOnRead = 2;
  decoder.OutFile = &output;
  EXPECT_EQ(decoder.DecodeOneFile(&input), 0);
  EXPECT_EQ(output.data, (Bytes{1, 2, 3, 4}));
  EXPECT_EQ(decoder.SampleCount, 4u);
}

TEST(TextParserTest, InputShorterThanItsLengthFailsTheFile) {
  // The length says 10 bytes more than there are: the last number, which
  // may have been cut, is not written.
  TextDecoder decoder;
  decoder.TextResolution = 8;
  MemoryFile input("1,2,3"), output;
  input.offset0 = 10;
  decoder.OutFile = &output;
  EXPECT_EQ(decoder.DecodeOneFile(&input), 0);
  EXPECT_EQ(output.data, (Bytes{1, 2}));
}

TEST(TextParserTest, FailedWriteFailsTheFileAndIsNotCounted) {
  TextDecoder decoder;
  decoder.TextResolution = 16;
  MemoryFile input("1,2,3,"), output;
  output.failOnWrite = 1;
  decoder.OutFile = &output;
  EXPECT_EQ(decoder.DecodeOneFile(&input), 0);
  EXPECT_EQ(decoder.SampleCount, 0u);
  EXPECT_TRUE(output.data.empty());
}

TEST(TextParserTest, FailedWriteInTheMiddleStopsTheFile) {
  // Samples for four output blocks, so the second block's write fails
  // (on the writer thread, while the third is filled); the first block's
  // samples stay counted, nothing after it is written.
  std::string text;
  for (int k = 0; k < 1600000; ++k) text += "7,";
  TextDecoder decoder;
  decoder.TextResolution = 16;
  MemoryFile input(text), output;
  output.failOnWrite = 2;
  decoder.OutFile = &output;
  EXPECT_EQ(decoder.DecodeOneFile(&input), 0);
  EXPECT_EQ(decoder.SampleCount * 2, output.data.size());
  EXPECT_GT(decoder.SampleCount, 0u);
  EXPECT_LT(decoder.SampleCount, 800000u);
  EXPECT_EQ(output.writes, 2);
}

TEST(TextParserTest, OutputNeverGrowsPastTheWavLimit) {
  // The output already holds all but 3 bytes of the largest WAV: one more
  // 16-bit sample fits, the next one fails the file.
  TextDecoder decoder;
  decoder.TextResolution = 16;
  MemoryFile input("1,2,3,"), output;
  output.offset0 = 0xFFFFFFFFull + 8 - 3;
  decoder.OutFile = &output;
  EXPECT_EQ(decoder.DecodeOneFile(&input), 0);
  EXPECT_EQ(output.data, (Bytes{0x01, 0x00}));
  EXPECT_EQ(decoder.SampleCount, 1u);
}

TEST(TextParserTest, NullInputFails) {
  TextDecoder decoder;
  EXPECT_EQ(decoder.DecodeOneFile(nullptr), 0);
}

}  // namespace
}  // namespace sonalt
