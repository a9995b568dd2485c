// sonalt-cli guess, scan and --guess as a script uses them: the JSON's
// fields, the refusals (status 2, nothing written), a file that holds no
// sound, and convert --guess writing speech that libsndfile reads back as
// it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"
#include "tests/core/guess/labelled_corpus.h"

namespace sonalt::cli_test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::MatchesRegex;

// Plants known speech between slices of the test's own executable and checks that the command line
// finds it again. SetUp writes data.bin before each test and keeps the encoded speech in piece, so
// a converted file can be compared with what went in, sample by sample. Some tests add inputs of
// their own: noise, an empty file, ADPCM blocks, a folder tree. Results are judged by exit status,
// by the text on both streams and, where a refusal must leave nothing behind, by the exact list of
// names in the test folder.
class GuessCliTest : public CliTest {
 protected:
  // 777 bytes of a program, big-endian 16-bit mono speech, 5000 more bytes.
  void SetUp() override {
    CliTest::SetUp();
    const std::vector<corpus::Sound> speech = corpus::SmallCorpus(SONALT_SOURCE_DIR, SONALT_SMALL_CORPUS);
    // A fatal failure in SetUp makes googletest skip the test body, so no test runs against a
    // missing data.bin.
    ASSERT_FALSE(speech.empty()) << "scripts/make-corpus made no speech";
    Reading format;
    format.Bits = 16;
    format.Order = ByteOrder::big;
    format.Channels = 1;
    piece = corpus::Encode(speech[1], format, 0, speech[1].Frames(), 0.618034);
    Bytes program = ReadBytes("/proc/self/exe");
    Bytes data(program.begin(), program.begin() + kLead);
    data.insert(data.end(), piece.begin(), piece.end());
    // The slice ends at byte 105000 of the running executable, which has to be at least that long.
    data.insert(data.end(), program.begin() + 100000, program.begin() + 105000);
    WriteBytes(Path("data.bin"), data);
  }

  // Odd on purpose of the checks below: 777 % 2 = 1, so the 16-bit samples start on odd bytes and
  // a reading with skip 0 would pair the wrong halves.
  static constexpr std::size_t kLead = 777;
  Bytes piece;
};

TEST_F(GuessCliTest, JsonNamesTheReadingAndItsOptions) {
  const RunResult r = Run({"guess", "--json", "--top", "2", "data.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  // MatchesRegex has to match the whole output, so --top 2 must give exactly two hypotheses and a
  // final newline. Only the first is spelled out; the second may be any object without nested
  // braces. The big-endian order shows up in the options as --container aiff, and the skip is 1,
  // not 777, because one byte is enough to line up the samples.
  EXPECT_THAT(r.out, MatchesRegex(
      "\\{\"file\":\"data.bin\",\"size\":[0-9]+,\"audio\":true,\"hypotheses\":\\[\\{\"encoding\":\"pcm\",\"bits\":16,"
      "\"signed\":true,\"byte_order\":\"big\",\"channels\":1,\"skip\":1,\"offset_bits\":0,\"score\":0\\.[0-9]+,"
      "\"options\":\\[\"--encoding\",\"pcm\",\"--bits\",\"16\",\"--channels\",\"1\",\"--container\",\"aiff\","
      "\"--skip\",\"1\"\\]\\},\\{[^{}]*\\}\\]\\}\n"));
}

TEST_F(GuessCliTest, RefusedOptionsWriteNothing) {
  WriteBytes(Path("empty"), {});
  const struct {
    // Needs at least two entries, since the trace label below reads args[1].
    std::vector<std::string> args;
    // 2 for options that are refused, 1 for an input that was named properly but holds no bytes.
    int status;
    const char* says;
  } rows[] = {
      {{"guess", "--top", "0", "data.bin"}, 2, "--top"},
      {{"scan", "--min-length", "0", "data.bin"}, 2, "--min-length"},
      {{"scan", "--min-length", "99999999", "data.bin"}, 2, "99999999"},
      {{"convert", "--guess", "--bits", "8", "data.bin"}, 2, "--bits"},
      {{"play", "--guess", "--channels", "2", "data.bin"}, 2, "--channels"},
      {{"guess", "empty"}, 1, "empty"},
      {{"scan", "empty"}, 1, "empty"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    const RunResult r = Run(row.args);
    EXPECT_EQ(r.status, row.status);
    EXPECT_THAT(r.err, HasSubstr(row.says));
  }
  // Checked once after all rows: an output from any of them would add a name to the list.
  EXPECT_EQ(Names(testFolder.string()), (std::vector<std::string>{"data.bin", "empty"}));
}

TEST_F(GuessCliTest, NoSoundIsNotConverted) {
  Bytes noise(200000);
  std::uint32_t x = 1;
  // A linear congruential generator modulo 2^32, seeded with 1, so the noise is the same in every
  // run. The top byte is taken because the low bits of such a generator repeat after short
  // periods. The first state is 1664525 + 1013904223 = 1015568748, which gives the byte 60.
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  WriteBytes(Path("noise.bin"), noise);
  const RunResult g = Run({"guess", "--json", "noise.bin"});
  EXPECT_THAT(g.out, HasSubstr("\"audio\":false"));
  const RunResult c = Run({"convert", "--guess", "noise.bin"});
  EXPECT_EQ(c.status, 1);
  EXPECT_THAT(c.err, HasSubstr("noise.bin"));
  // data.bin comes from SetUp; a New_ file here would mean that convert wrote something despite
  // finding no sound.
  EXPECT_EQ(Names(testFolder.string()), (std::vector<std::string>{"data.bin", "noise.bin"}));
}

TEST_F(GuessCliTest, ConvertGuessWritesTheSpeechAsItWas) {
  // --rate is accepted beside --guess, unlike the --bits and --channels refused above.
  const RunResult r = Run({"convert", "--guess", "--rate", "22050", "data.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("--container aiff --skip 1"));
  // libsndfile wants the format field zero when it opens a file for reading, hence the braces.
  SF_INFO info{};
  SNDFILE* file = sf_open(Path("New_data.aiff").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 22050);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  std::vector<short> samples(static_cast<std::size_t>(info.frames));
  sf_readf_short(file, samples.data(), info.frames);
  sf_close(file);
  // The skip of 1 leaves 776 bytes of the program before the speech.
  const std::size_t first = (kLead - 1) / 2;
  // At least, not exactly: the program bytes after the speech are converted too. Here first is 776
  // / 2 = 388, and the check keeps the loop's index inside samples.
  ASSERT_GE(samples.size(), first + piece.size() / 2);
  for (std::size_t i = 0; i < piece.size() / 2; ++i) {
    // High byte first, then narrowed to a signed sample: FF FE gives 65534, which becomes -2.
    const auto expected = static_cast<short>((piece[2 * i] << 8) | piece[2 * i + 1]);
    ASSERT_EQ(samples[first + i], expected) << "sample " << i;
  }
}

// MS-ADPCM that sox wrote, inside a program's bytes: convert --guess
// declares sox's own blocks, and libsndfile decodes from what it writes the
// samples it decodes from sox's file.
TEST_F(GuessCliTest, ConvertGuessDeclaresTheBlocksOfAnotherEncoder) {
  corpus::Sound sound = corpus::SmallCorpus(SONALT_SOURCE_DIR, SONALT_SMALL_CORPUS)[2];
  sound.Rate = 8000;  // sox's blocks of 256 bytes, not the panel's
  Reading format;
  format.Encoding = SampleEncoding::adpcm;
  format.Bits = 4;
  format.Channels = 1;
  const Bytes blocks = corpus::EncodeAdpcm(sound, format, 0, sound.Frames(), 0.618034, Path("sox.wav"));
  // The block size in the expected options and the 500 samples a block used further down both rest
  // on this value.
  ASSERT_EQ(format.BlockAlign, 256u) << "sox wrote no MS-ADPCM of its 8000 Hz blocks";
  const Bytes program = ReadBytes("/proc/self/exe");
  Bytes data;
  data.reserve(kLead + blocks.size() + 5000);
  data.insert(data.end(), program.begin(), program.begin() + kLead);
  data.insert(data.end(), blocks.begin(), blocks.end());
  data.insert(data.end(), program.begin() + 100000, program.begin() + 105000);
  WriteBytes(Path("adpcm.bin"), data);

  const RunResult r = Run({"convert", "--guess", "--rate", "8000", "adpcm.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The skip must be the full 777. Skipping 777 - 3 * 256 = 9 would line up with the blocks as
  // well, but three blocks of program bytes would then be decoded ahead of the speech and shift
  // each sample.
  EXPECT_THAT(r.err, HasSubstr("--encoding adpcm --bits 4 --channels 1 --block-align 256 --skip 777"));
  const auto samples = [](const std::string& path, SF_INFO& info) {
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // EXPECT, because ASSERT returns without a value and cannot be used in a lambda that returns a
    // vector. A failed open gives an empty vector, which the size checks below catch.
    EXPECT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    std::vector<short> out(file ? static_cast<std::size_t>(info.frames) : 0);
    if (file) sf_readf_short(file, out.data(), info.frames);
    sf_close(file);
    return out;
  };
  SF_INFO soxInfo{}, ours{};
  const std::vector<short> expected = samples(Path("sox.wav"), soxInfo);
  const std::vector<short> got = samples(Path("New_adpcm.wav"), ours);
  EXPECT_EQ(ours.channels, 1);
  EXPECT_EQ(ours.samplerate, 8000);
  EXPECT_EQ(ours.format & SF_FORMAT_SUBMASK, SF_FORMAT_MS_ADPCM);
  // The whole blocks; the program's bytes follow the last one.
  const std::size_t whole = blocks.size() / 256 * 500;
  // A mono MS-ADPCM block of 256 bytes has a 7-byte header that carries 2 samples, then 249 bytes
  // of two samples each: 2 + 498 = 500.
  ASSERT_GE(expected.size(), whole);
  ASSERT_GE(got.size(), whole);
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(whole), got.begin()));
}

TEST_F(GuessCliTest, ScanPrintsThePlayCommandOfTheSpeech) {
  const RunResult r = Run({"scan", "--json", "data.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Other regions may stand before and after the audio one, and its start and end are left open:
  // the test pins the reading, not the exact borders.
  EXPECT_THAT(r.out, MatchesRegex("\\{\"file\":\"data.bin\",\"size\":[0-9]+,\"regions\":\\[.*\\{\"start\":[0-9]+,"
                                  "\"end\":[0-9]+,\"kind\":\"audio\",\"hypothesis\":\\{\"encoding\":\"pcm\",\"bits\":16,"
                                  "\"signed\":true,\"byte_order\":\"big\",\"channels\":1,.*\\]\\}\n"));
  const RunResult text = Run({"scan", "data.bin"});
  EXPECT_THAT(text.out, HasSubstr("audio  sonalt-cli play --encoding pcm --bits 16 --channels 1 --container aiff --skip "));
}

TEST_F(GuessCliTest, GuessAndScanWalkFolderTrees) {
  namespace fs = std::filesystem;
  fs::create_directories(Path("t/a/b"));
  fs::create_directories(Path("t/.h"));
  fs::copy_file(Path("data.bin"), Path("t/a/b/data.bin"));
  fs::copy_file(Path("data.bin"), Path("t/.h/data.bin"));
  ASSERT_EQ(::mkfifo(Path("t/fifo").c_str(), 0600), 0);  // would block a read
  // The target is relative to the link's own folder, so t/a/up leads back to t.
  fs::create_directory_symlink("..", Path("t/a/up"));     // would loop
  struct Row {
    const char* command;
    bool hidden;
    std::vector<std::string> files;  // the objects' "file", in order
  } const rows[] = {
      {"guess", false, {"t/a/b/data.bin"}},
      {"guess", true, {"t/.h/data.bin", "t/a/b/data.bin"}},
      {"scan", false, {"t/a/b/data.bin"}},
      {"scan", true, {"t/.h/data.bin", "t/a/b/data.bin"}},
  };
  // Anchored at the line's start, so it picks up the name of the one object that each line holds.
  const std::regex file("^\\{\"file\":\"([^\"]*)\"");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.command) + (row.hidden ? " --hidden" : ""));
    std::vector<std::string> args = {row.command, "-r", "--json", "t"};
    // Goes in right after the command's name, ahead of -r.
    if (row.hidden) args.insert(args.begin() + 1, "--hidden");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;  // what was passed over is noted, not failed
    EXPECT_THAT(r.err, HasSubstr("t/fifo: "));
    EXPECT_THAT(r.err, HasSubstr("t/a/up: "));
    std::vector<std::string> files;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      std::smatch m;
      if (std::regex_search(line, m, file)) files.push_back(m[1]);
    }
    // Order counts: t/.h comes before t/a, as '.' is lower than 'a' in byte order.
    EXPECT_EQ(files, row.files) << r.out;
    // Without -r a folder is no file to read.
    EXPECT_EQ(Run({row.command, "t"}).status, 1);
  }
}

}  // namespace
}  // namespace sonalt::cli_test
