// The text run: the prepared header and its per-file patch, output names,
// serial names, clash handling, and what a run reports when files fail.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/textdecode/text_decoder.h"
#include "core/textdecode/text_header.h"
#include "platform/sys/fs.h"
#include "tests/core/textdecode/memory_file.h"
#include "tests/core/textdecode/temp_dir.h"

namespace sonalt {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testutil::MemoryFile;
using testutil::FailsOnRead;
using testutil::FullAfterWrites;
using testutil::ShrinksAfterRead;
using testutil::ReadFileBytes;
using testutil::SmallTmpfs;
using testutil::TempDir;
using testutil::WriteFileBytes;

// Reads a little-endian 32-bit field: 0x44, 0xAC, 0, 0 gives 44100. The top byte is widened to
// unsigned before its shift, since 0x80 or more shifted by 24 does not fit an int. The index is
// not checked, so b must hold at least four bytes from at on.
std::uint32_t DwordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
// The 16-bit counterpart of DwordAt, low byte first. The bytes are promoted to int for the shift,
// hence the cast back.
std::uint16_t WordAt(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// The header as the panel check leaves it for a text run.
CWaveHeader PanelHeader(std::uint16_t channels, std::uint16_t bits, std::uint32_t rate, std::uint32_t byteRate) {
  CWaveHeader h;
  // A 4-bit panel gives the ADPCM tag 2, so the 4-bit row further down can show that the prepared
  // image says PCM (1) all the same.
  h.FormatTag = bits == 4 ? 2 : 1;
  h.Channels = channels;
  h.BitsPerSample = bits;
  h.SampleRate = rate;
  h.ByteRate = byteRate;
  h.BlockAlign = 4;  // whatever the block-size selection said
  // Deliberately not zero: the prepared image must hold 0 at offset 40, so a size taken over from
  // the panel would show up.
  h.DataSize = 1234;
  return h;
}

// 44100 is 0xAC44 and 88200 is 0x15888, both stored low byte first. With no samples yet the RIFF
// size is 44 - 8 = 36 and the data size 0. The block align is 2 (one channel of 16 bits), not the
// 4 that PanelHeader puts in.
TEST(TextHeaderTest, MonoSixteenBitImage) {
  CWaveHeader h = PanelHeader(1, 16, 44100, 88200);
  ASSERT_EQ(PrepareHeadder(h), 1);
  const Bytes expected = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                          16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 0x01, 0,
                          2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
  EXPECT_EQ(Bytes(h.HeaderImage.begin(), h.HeaderImage.begin() + 44), expected);
}

TEST(TextHeaderTest, FieldsDescribeTheSamplesWritten) {
  struct Row {
    std::uint16_t channels, bits;
    std::uint32_t byteRate;
    std::uint16_t blockAlign, bitsOut;
    std::uint32_t byteRateOut;
  };
  // In each row blockAlign is channels * bitsOut / 8 and byteRateOut is 8000 * blockAlign. The
  // last row is the one where the panel's values cannot be kept: 4 bits become 8, and 2 channels
  // of one byte at 8000 Hz make 16000 bytes per second instead of the 8000 passed in.
  constexpr Row rows[] = {
      {1, 16, 16000, 2, 16, 16000},
      {2, 8, 16000, 2, 8, 16000},
      {2, 16, 32000, 4, 16, 32000},
      {1, 8, 8000, 1, 8, 8000},
      // "4bit" (ADPCM on the panel): one byte per number and channel.
      {2, 4, 8000, 2, 8, 16000},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.channels) + " channels, " + std::to_string(r.bits) + " bits");
    CWaveHeader h = PanelHeader(r.channels, r.bits, 8000, r.byteRate);
    ASSERT_EQ(PrepareHeadder(h), 1);
    const Bytes img(h.HeaderImage.begin(), h.HeaderImage.begin() + 44);
    EXPECT_EQ(DwordAt(img, 4), 36u);
    EXPECT_EQ(DwordAt(img, 16), 16u);
    EXPECT_EQ(WordAt(img, 20), 1);
    EXPECT_EQ(WordAt(img, 22), r.channels);
    EXPECT_EQ(DwordAt(img, 28), r.byteRateOut);
    EXPECT_EQ(WordAt(img, 32), r.blockAlign);
    EXPECT_EQ(WordAt(img, 34), r.bitsOut);
    EXPECT_EQ(DwordAt(img, 40), 0u);
  }
}

// Only index 2 selects 16 bits. An index outside the radio group, below or above, falls back to 8.
TEST(TextHeaderTest, TextResolutionOfTheRadioIndex) {
  EXPECT_EQ(TextResolutionOf(0), 8);
  EXPECT_EQ(TextResolutionOf(1), 8);
  EXPECT_EQ(TextResolutionOf(2), 16);
  EXPECT_EQ(TextResolutionOf(-1), 8);
  EXPECT_EQ(TextResolutionOf(3), 8);
}

TEST(TextHeaderTest, AdjustPatchesBothSizesFromTheLength) {
  struct Row {
    const char* what;
    std::uint64_t length;
    int result;
    std::uint32_t riff, data;
  };
  // The RIFF size is the file length less 8, the data size the length less 44: 1044 gives 1036 and
  // 1000. The RIFF field reaches its 32-bit limit first, so the largest length is 0xFFFFFFFF + 8,
  // which leaves 0xFFFFFFDB for the data. A refused file keeps the 36 and 0 of the prepared image.
  const Row rows[] = {
      {"no numbers", 44, 1, 36, 0},
      {"1000 8-bit samples", 1044, 1, 1036, 1000},
      {"odd size, no pad byte", 1045, 1, 1037, 1001},
      {"largest WAV", kMaxWavFileLength, 1, 0xFFFFFFFFu, 0xFFFFFFDBu},
      {"one byte more: refused, not wrapped", kMaxWavFileLength + 1, 0, 36, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CWaveHeader h = PanelHeader(1, 8, 8000, 8000);
    PrepareHeadder(h);
    MemoryFile file;
    file.data.assign(h.HeaderImage.begin(), h.HeaderImage.begin() + 44);
    // Short rows really get their length in bytes. For the two rows at the 4 GB limit the buffer
    // stays at the 44 header bytes and offset0 stands for the rest, so that nothing of that size
    // is allocated.
    if (r.length <= 1 << 20) {
      file.data.resize(r.length);
    } else {
      file.offset0 = r.length - 44;
    }
    EXPECT_EQ(AdjustHeadder(&file), r.result);
    EXPECT_EQ(DwordAt(file.data, 4), r.riff);
    EXPECT_EQ(DwordAt(file.data, 40), r.data);
  }
  EXPECT_EQ(AdjustHeadder(nullptr), 0);
}

TEST(TextRunNamesTest, OutputNameCutsShortExtensionsOnly) {
  // Four letters after the dot ("text") are still cut, six ("backup") are kept and ".wav" is added
  // behind them. A dot that starts the name begins no extension, and a dot in a directory name
  // does not count.
  const std::pair<const char*, const char*> rows[] = {
      {"/in/data.txt", "/out/New_data.wav"},     {"/in/data.text", "/out/New_data.wav"},
      {"/in/data.backup", "/out/New_data.backup.wav"}, {"/in/.txt", "/out/New_.txt.wav"},
      {"/in/data", "/out/New_data.wav"},         {"/in.d/data", "/out/New_data.wav"},
  };
  for (const auto& [input, output] : rows) {
    SCOPED_TRACE(input);
    EXPECT_EQ(TextDecoder::TextOutputPath("/out", input), output);
  }
  EXPECT_EQ(TextDecoder::TextOutputPath("/", "/in/data.txt"), "/New_data.wav") << "one '/' after the root";
}

TEST(TextRunNamesTest, SerialNameIsTheFirstFreeOne) {
  TempDir dir;
  WriteFileBytes(dir / "New_data.wav", "x");
  std::string path = dir / "New_data.wav";
  // The last two arguments are the first number to try and the bound where the search stops.
  ASSERT_EQ(TextDecoder::MakeFileNameSerialize(path, 0, 1000), 1);
  EXPECT_EQ(path, dir / "New_data(0).wav");

  WriteFileBytes(dir / "New_data(0).wav", "x");
  path = dir / "New_data.wav";
  ASSERT_EQ(TextDecoder::MakeFileNameSerialize(path, 0, 1000), 1);
  EXPECT_EQ(path, dir / "New_data(1).wav");

  // A longer extension is kept whole; the number goes at the end.
  path = dir / "notes.backup";
  // No file "notes.backup" exists, yet the name still gets a number: the plain name itself is not
  // tried, so a caller that wants it when free has to check that beforehand. The search begins at
  // the given 3, not at 0.
  ASSERT_EQ(TextDecoder::MakeFileNameSerialize(path, 3, 10), 1);
  EXPECT_EQ(path, dir / "notes.backup(3)");

  // None free: 0, path holds the last candidate.
  path = dir / "New_data.wav";
  // The upper bound is excluded: with 0 and 1 the only candidate is (0), which is taken, although
  // (1) would be free.
  EXPECT_EQ(TextDecoder::MakeFileNameSerialize(path, 0, 1), 0);
  EXPECT_EQ(path, dir / "New_data(0).wav");

  // A name right below the root keeps its single '/'.
  path = "/New_sonalt_serial_test_none.wav";
  ASSERT_EQ(TextDecoder::MakeFileNameSerialize(path, 0, 1000), 1);
  EXPECT_EQ(path, "/New_sonalt_serial_test_none(0).wav");

  // Bad arguments leave the path alone.
  path = "New_data.wav";
  // A path without any '/' is refused.
  EXPECT_EQ(TextDecoder::MakeFileNameSerialize(path, 0, 1000), 0);
  EXPECT_EQ(path, "New_data.wav");
  path = dir / "a.wav";
  // A first number beyond the bound is refused as well, before the path is changed.
  EXPECT_EQ(TextDecoder::MakeFileNameSerialize(path, 5, 4), 0);
  EXPECT_EQ(path, dir / "a.wav");
}

// Stands in for the run's window: it records what the decoder shows, in order, and replies to each
// overwrite question with the preset answer. Tests read the lists afterwards, so a window used for
// several runs has to be cleared in between.
class ScriptedWindow : public TextRunWindow {
 public:
  int GetPos() override { return pos; }
  void SetPos(int position) override { pos = position; }
  void DispStrToStatus(std::string_view text) override { status.emplace_back(text); }
  void DispDoingFileTitle(std::string_view name, std::string_view outPath) override {
    titles.push_back(std::string(name) + " -> " + std::string(outPath));
  }
  bool AskOverwrite(std::string_view question, const std::string&) override {
    questions.emplace_back(question);
    return answer;
  }
  void EnableControls(bool enable) override { enabled.push_back(enable); }

  // No run shows a negative position here, so -1 still standing at the end means that SetPos was
  // not called.
  int pos = -1;
  // Declines by default; a test that wants an existing file overwritten has to set this first.
  bool answer = false;
  std::vector<std::string> status, titles, questions;
  std::vector<bool> enabled;
};

// Gives each test its own input and output directories, a recording window and a header prepared
// once for all files of a run, as DecodeAllFiles expects it. The 8 bits in the header and the
// decoder's TextResolution have to agree, or the header would not describe the samples.
class TextRunTest : public ::testing::Test {
 protected:
  int Run(const std::vector<std::string>& inputs, bool serial = false) {
    return decoder.DecodeAllFiles(inputs, out.path(), serial, header);
  }
  void SetUp() override {
    header = PanelHeader(1, 8, 8000, 8000);
    ASSERT_EQ(PrepareHeadder(header), 1);
    decoder.TextResolution = 8;
  }

  TempDir in, out;
  ScriptedWindow window;
  // Declared after window, whose address it holds: members are built in this order and destroyed
  // in reverse, so the window outlives the decoder.
  TextDecoder decoder{&window};
  CWaveHeader header;
};

TEST_F(TextRunTest, EachInputBecomesAPatchedWav) {
  WriteFileBytes(in / "a.txt", "1,2,3\r\n");
  WriteFileBytes(in / "b.csv", "300 -4 5");
  // TextDecodeRun is called here instead of Run, because this test also looks at the controls
  // being disabled before the work and enabled after it.
  EXPECT_EQ(decoder.TextDecodeRun(std::vector<std::string>{in / "a.txt", in / "b.csv"}, out.path(), false, header), 1);

  const Bytes a = ReadFileBytes(out / "New_a.wav");
  ASSERT_EQ(a.size(), 47u);
  // Only bytes 8 to 35 can be compared with the prepared image, since the sizes at 4 and 40 are
  // patched for each file: 47 - 8 = 39 and 47 - 44 = 3.
  EXPECT_EQ(Bytes(a.begin() + 8, a.begin() + 36), Bytes(header.HeaderImage.begin() + 8, header.HeaderImage.begin() + 36));
  EXPECT_EQ(DwordAt(a, 4), 39u);
  EXPECT_EQ(DwordAt(a, 40), 3u);
  EXPECT_EQ(Bytes(a.begin() + 44, a.end()), (Bytes{1, 2, 3}));
  const Bytes b = ReadFileBytes(out / "New_b.wav");
  // 8-bit samples are clamped to 0..255, so 300 becomes 255 and -4 becomes 0.
  EXPECT_EQ(Bytes(b.begin() + 44, b.end()), (Bytes{255, 0, 5}));

  // The count adds up over the files of the run, three numbers from each.
  EXPECT_EQ(decoder.SampleCount, 6u);
  EXPECT_EQ(decoder.FinishedText(), "終了しました。\n　[6]個のデータを変換しました。");
  EXPECT_EQ(window.titles, (std::vector<std::string>{"a.txt -> " + (out / "New_a.wav"), "b.csv -> " + (out / "New_b.wav")}));
  EXPECT_EQ(window.status.back(), "◎ 2 個のファイルをデコード処理しました。");
  EXPECT_EQ(window.pos, 100);
  EXPECT_EQ(window.enabled, (std::vector<bool>{false, true}));
}

TEST_F(TextRunTest, SameBaseNameTakesTheNextSerialName) {
  WriteFileBytes(in / "a.txt", "1");
  WriteFileBytes(in / "a.csv", "2");
  // Both inputs map to New_a.wav. The clash arises within the run: the first file takes the plain
  // name, and the second finds it there and gets (0) without a question.
  EXPECT_EQ(Run({in / "a.txt", in / "a.csv"}, true), 1);
  EXPECT_EQ(ReadFileBytes(out / "New_a.wav").back(), 1);
  EXPECT_EQ(ReadFileBytes(out / "New_a(0).wav").back(), 2);
  EXPECT_TRUE(window.questions.empty());
}

TEST_F(TextRunTest, DeclinedOverwriteLeavesTheFileAndStillCounts) {
  WriteFileBytes(in / "data.txt", "1,2");
  WriteFileBytes(out / "New_data.wav", "keep");
  // A declined file is skipped, not failed: the run still returns 1 and the closing message
  // includes it.
  EXPECT_EQ(Run({in / "data.txt"}), 1);
  EXPECT_EQ(window.questions, std::vector<std::string>{"[ " + (out / "New_data.wav") + " ]\n同名のファイルがあります。上書きしますか？"});
  EXPECT_EQ(ReadFileBytes(out / "New_data.wav"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_EQ(window.status.back(), "◎ 1 個のファイルをデコード処理しました。");
  EXPECT_EQ(decoder.Skipped, 1);
  EXPECT_EQ(decoder.Failures, 0);
}

TEST_F(TextRunTest, UnreadableInputCreatesAndEmptiesNothing) {
  // Deleted before the run: no empty output appears.
  EXPECT_EQ(Run({in / "gone.txt"}), 0);
  EXPECT_FALSE(FileExists(out / "New_gone.wav"));
  EXPECT_EQ(window.status.back(), "※　1 個のファイルのデコードに失敗しました。");

  // The user agreed to overwrite, but the input cannot be read: the old
  // output keeps its bytes.
  WriteFileBytes(out / "New_gone.wav", "old");
  // With the overwrite agreed, only the order of the steps protects the old file: the input has to
  // prove readable before the output is opened for writing.
  window.answer = true;
  EXPECT_EQ(Run({in / "gone.txt"}), 0);
  EXPECT_EQ(ReadFileBytes(out / "New_gone.wav"), (Bytes{'o', 'l', 'd'}));
}

TEST_F(TextRunTest, FailedDecodeFailsTheRun) {
  WriteFileBytes(in / "a.txt", "1,2,3");
  // Write 1 is the header, write 2 the samples.
  decoder.NewFile = [] { return std::make_unique<FullAfterWrites>(2); };
  EXPECT_EQ(Run({in / "a.txt"}), 0);
  EXPECT_EQ(decoder.Failures, 1);
  ASSERT_GE(window.status.size(), 2u);
  EXPECT_EQ(window.status[window.status.size() - 2], "※　デコードに失敗 FileName= \"" + (in / "a.txt") + "\"\n");
  EXPECT_EQ(window.status.back(), "※　1 個のファイルのデコードに失敗しました。");
  // Samples that did not reach the file are not counted.
  EXPECT_EQ(decoder.SampleCount, 0u);
  // The header still tells the truth about what is in the file.
  const Bytes wav = ReadFileBytes(out / "New_a.wav");
  ASSERT_EQ(wav.size(), 44u);
  EXPECT_EQ(DwordAt(wav, 4), 36u);
}

// A read error, or an input cut short while it is read, fails its file: the
// run counts it, says so, and the WAV holds the samples of the numbers read
// whole, with a header that describes them (read back by libsndfile).
TEST_F(TextRunTest, ReadErrorOrShrunkInputFailsTheFileAndKeepsAValidWav) {
  // Chunks of 8 bytes: "1,2,3,4," "5,6,7,8," "9,10,11".
  const std::string text = "1,2,3,4,5,6,7,8,9,10,11";
  struct Row {
    const char* what;
    // A factory and not a file, because each run takes ownership of the object it gets.
    std::function<std::unique_ptr<File>()> input;
    Bytes samples;
  };
  // Bytes 1 to 12 are "1,2,3,4,5,6,", so a cut there leaves six closed numbers; byte 13 is the 7,
  // still open at the cut.
  const Row rows[] = {
      {"first read fails", [] { return std::make_unique<FailsOnRead>(1); }, {}},
      {"second read fails", [] { return std::make_unique<FailsOnRead>(2); }, {1, 2, 3, 4}},
      {"third read fails", [] { return std::make_unique<FailsOnRead>(3); }, {1, 2, 3, 4, 5, 6, 7, 8}},
      {"cut after a separator", [] { return std::make_unique<ShrinksAfterRead>(12); }, {1, 2, 3, 4, 5, 6}},
      // The 7 may have had more digits: it is not written.
      {"cut inside a number", [] { return std::make_unique<ShrinksAfterRead>(13); }, {1, 2, 3, 4, 5, 6}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    WriteFileBytes(in / "a.txt", text);
    TextDecoder small(&window, 8);
    small.TextResolution = 8;
    bool first = true;
    small.NewFile = [&]() -> std::unique_ptr<File> {
      // The first file the decoder asks for is the input, which gets the faulty object. Later
      // requests, the output among them, get an ordinary File, so that the WAV can be read back
      // from disk.
      if (!std::exchange(first, false)) return std::make_unique<File>();
      return row.input();
    };
    window.status.clear();
    EXPECT_EQ(small.DecodeAllFiles(std::vector<std::string>{in / "a.txt"}, out.path(), false, header), 0);
    EXPECT_EQ(small.Failures, 1);
    ASSERT_GE(window.status.size(), 2u);
    EXPECT_EQ(window.status[window.status.size() - 2], "※　デコードに失敗 FileName= \"" + (in / "a.txt") + "\"\n");
    EXPECT_EQ(window.status.back(), "※　1 個のファイルのデコードに失敗しました。");
    const Bytes wav = ReadFileBytes(out / "New_a.wav");
    ASSERT_EQ(wav.size(), 44 + row.samples.size());
    EXPECT_EQ(DwordAt(wav, 4), wav.size() - 8);
    EXPECT_EQ(DwordAt(wav, 40), row.samples.size());
    EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), row.samples);
    // libsndfile wants the format field to be zero when it opens a file for reading, unless the
    // data is raw.
    SF_INFO info{};
    SNDFILE* sf = sf_open((out / "New_a.wav").c_str(), SFM_READ, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    // One channel of 8 bits makes a frame one byte, so frames and samples are equal in number.
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(row.samples.size()));
    sf_close(sf);
    // Without this the next run would find the name taken, and the window's default answer would
    // leave the old file in place.
    std::filesystem::remove(out / "New_a.wav");
  }
  // The same input read without a fault: every number, and success.
  WriteFileBytes(in / "a.txt", text);
  TextDecoder small(&window, 8);
  small.TextResolution = 8;
  EXPECT_EQ(small.DecodeAllFiles(std::vector<std::string>{in / "a.txt"}, out.path(), false, header), 1);
  const Bytes wav = ReadFileBytes(out / "New_a.wav");
  // The 11 has no separator behind it. At the true end of the input an open number is complete and
  // written, unlike the 7 in the cut input above.
  EXPECT_EQ(Bytes(wav.begin() + 44, wav.end()), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
}

TEST_F(TextRunTest, FailedHeaderWriteIsReportedWithTheOutputName) {
  WriteFileBytes(in / "a.txt", "1");
  decoder.NewFile = [] { return std::make_unique<FullAfterWrites>(1); };
  EXPECT_EQ(Run({in / "a.txt"}), 0);
  // Searched for in the whole list, so the test does not depend on which messages come around it.
  EXPECT_NE(std::find(window.status.begin(), window.status.end(),
                      "※　ファイルのオープンに失敗。WriteName= \"" + (out / "New_a.wav") + "\"\n"),
            window.status.end());
  EXPECT_EQ(window.status.back(), "※　1 個のファイルのデコードに失敗しました。");
}

TEST_F(TextRunTest, NoFreeSerialNameSkipsAndCountsAsFailed) {
  WriteFileBytes(in / "a.txt", "1");
  WriteFileBytes(out / "New_a.wav", "old");
  for (int k = 0; k < 1000; ++k) WriteFileBytes(out / ("New_a(" + std::to_string(k) + ").wav"), "old");
  EXPECT_EQ(Run({in / "a.txt"}, true), 0);
  // Skipped counts this file as it does a declined overwrite, but here the run also returns 0 and
  // reports a failure.
  EXPECT_EQ(decoder.Skipped, 1);
  EXPECT_EQ(ReadFileBytes(out / "New_a.wav"), (Bytes{'o', 'l', 'd'}));
  ASSERT_EQ(window.status.size(), 2u);
  EXPECT_EQ(window.status[0], "※　連番ファイル名が作成できませんでした。\n " + (out / "New_a(999).wav") + "\n");
  EXPECT_EQ(window.status[1], "※　1 個のファイルのデコードに失敗しました。");
}

TEST_F(TextRunTest, EmptyListDoesNothing) {
  EXPECT_EQ(Run({}), 0);
  EXPECT_TRUE(window.status.empty());
  EXPECT_EQ(window.pos, -1);
}

TEST_F(TextRunTest, FullFileSystemFailsTheFile) {
  SmallTmpfs full("64k");
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string text;
  // 100000 samples of one byte each cannot fit in 64 KB, while the small file, decoded first,
  // does.
  for (int k = 0; k < 100000; ++k) text += "7,";
  WriteFileBytes(in / "big.txt", text);
  WriteFileBytes(in / "small.txt", "1,2");
  EXPECT_EQ(decoder.DecodeAllFiles(std::vector<std::string>{in / "small.txt", in / "big.txt"}, full.path(), false, header), 0);
  EXPECT_EQ(decoder.Failures, 1);
  EXPECT_EQ(window.status.back(), "※　1 個のファイルのデコードに失敗しました。");
  // What did reach the disk is described truly by its header.
  const Bytes big = ReadFileBytes(full.path() + "/New_big.wav");
  ASSERT_GE(big.size(), 44u);
  EXPECT_EQ(DwordAt(big, 40), big.size() - 44);
  // Both files complete would give 100000 + 2 samples, so a lower count shows that the lost ones
  // were left out.
  EXPECT_LT(decoder.SampleCount, 100002u);
  EXPECT_EQ(ReadFileBytes(full.path() + "/New_small.wav").size(), 46u);
}

}  // namespace
}  // namespace sonalt
