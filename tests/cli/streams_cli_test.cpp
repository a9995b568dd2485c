// sonalt-cli beyond the panel's five states: the wider formats read back by
// libsndfile, RF64 beyond 4 GiB, AIFF, standard input and output against
// the file outputs, restore's round trips, and the refusals.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::HasSubstr;
using testing::Not;
using testing::IsEmpty;

Bytes Random(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

std::uint32_t DwordBE(const Bytes& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

std::uint64_t Qword(const Bytes& b, std::size_t at) { return Dword(b, at) | static_cast<std::uint64_t>(Dword(b, at + 4)) << 32; }

struct Read {
  int format = 0;
  int channels = 0;
  int rate = 0;
  std::int64_t frames = -1;
  Bytes data;  // sf_read_raw of everything
};

Read ReadWithSndfile(const std::string& path) {
  Read r;
  SF_INFO info{};
  SNDFILE* sf = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(sf, nullptr) << sf_strerror(nullptr);
  if (sf == nullptr) return r;
  r.format = info.format;
  r.channels = info.channels;
  r.rate = info.samplerate;
  r.frames = info.frames;
  Bytes chunk(1 << 16);
  for (;;) {
    // Whole frames per read, as sf_read_raw wants.
    const sf_count_t frame = static_cast<sf_count_t>(info.channels) *
                             ((info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_DOUBLE  ? 8
                              : (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_FLOAT ? 4
                              : (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_32 ? 4
                              : (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 3
                              : (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16 ? 2
                                                                                     : 1);
    const sf_count_t n = sf_read_raw(sf, chunk.data(), static_cast<sf_count_t>(chunk.size()) / frame * frame);
    if (n <= 0) break;
    r.data.insert(r.data.end(), chunk.begin(), chunk.begin() + n);
  }
  sf_close(sf);
  return r;
}

using StreamsTest = CliTest;

// Every format beyond the five states, read back by libsndfile: its format,
// channels, rate and frames, and the input's bytes as its data (no delay).
TEST_F(StreamsTest, WiderFormatsReadBackWithLibsndfile) {
  const Bytes input = Random(48'000 + 5, 1);  // ends inside a frame for most rows
  WriteBytes(Path("a.bin"), input);
  struct Row {
    std::vector<std::string> args;
    int format;
    int channels;
    const char* output = "New_a.wav";
  };
  const Row kRows[] = {
      // More than 16 bits or 2 channels: the extensible form.
      {{"--bits", "24"}, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2},
      {{"--bits", "32", "--channels", "mono"}, SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 1},
      {{"--bits", "16", "--channels", "6"}, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 6},
      {{"--bits", "8", "--channels", "16"}, SF_FORMAT_WAVEX | SF_FORMAT_PCM_U8, 16},
      {{"--encoding", "float"}, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2},
      {{"--encoding", "float", "--bits", "64", "--channels", "3"}, SF_FORMAT_WAVEX | SF_FORMAT_DOUBLE, 3},
      {{"--encoding", "ulaw", "--channels", "mono"}, SF_FORMAT_WAV | SF_FORMAT_ULAW, 1},
      {{"--encoding", "alaw", "--channels", "4"}, SF_FORMAT_WAVEX | SF_FORMAT_ALAW, 4},
      {{"--bits", "24", "--rf64", "always"}, SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2},
      // AIFF: big-endian unless told; AIFF-C where plain AIFF cannot say it.
      {{"--container", "aiff"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 2, "New_a.aiff"},
      {{"--container", "aiff", "--bits", "8"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 2, "New_a.aiff"},
      {{"--container", "aiff", "--bits", "32", "--channels", "5"}, SF_FORMAT_AIFF | SF_FORMAT_PCM_32, 5, "New_a.aiff"},
      {{"--container", "aiff", "--byte-order", "little", "--bits", "24"},
       SF_ENDIAN_LITTLE | SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, "New_a.aiff"},
      {{"--container", "aiff", "--encoding", "float", "--bits", "64", "--channels", "3"},
       SF_FORMAT_AIFF | SF_FORMAT_DOUBLE, 3, "New_a.aiff"},
      {{"--container", "aiff", "--encoding", "alaw"}, SF_FORMAT_AIFF | SF_FORMAT_ALAW, 2, "New_a.aiff"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    std::vector<std::string> args = {"convert", "-q", "--rate", "22050", "--on-exists", "overwrite"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("a.bin");
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Read got = ReadWithSndfile(Path(row.output));
    EXPECT_EQ(got.format, row.format);
    EXPECT_EQ(got.channels, row.channels);
    EXPECT_EQ(got.rate, 22050);
    const std::size_t padded = got.data.size();
    ASSERT_GE(padded, input.size());
    EXPECT_EQ(Bytes(got.data.begin(), got.data.begin() + static_cast<std::ptrdiff_t>(input.size())), input);
    EXPECT_EQ(Bytes(got.data.begin() + static_cast<std::ptrdiff_t>(input.size()), got.data.end()),
              Bytes(padded - input.size(), 0))
        << "only zero padding after the input";
    EXPECT_LT(padded - input.size(), padded / static_cast<std::size_t>(got.frames)) << "less than a frame of padding";
    EXPECT_EQ(padded % static_cast<std::size_t>(got.frames), 0u);
  }
}

// A sparse input of 5 GiB and 3 bytes: the automatic choice writes RF64,
// which libsndfile reads in full; never refuses it as before.
TEST_F(StreamsTest, Rf64BeyondFourGiB) {
  WriteBytes(Path("big.bin"), {});
  std::filesystem::resize_file(Path("big.bin"), (5ull << 30) + 3);
  RunResult r = Run({"convert", "--rf64", "never", "big.bin"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("WAVファイルにできない大きさのファイルがあります"));
  EXPECT_FALSE(std::filesystem::exists(Path("New_big.wav")));

  r = Run({"convert", "--bits", "8", "--channels", "mono", "big.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("RF64"));
  const std::string out = Path("New_big.wav");
  EXPECT_EQ(std::filesystem::file_size(out), 80 + (5ull << 30) + 3);
  Bytes head(80);
  std::ifstream(out, std::ios::binary).read(reinterpret_cast<char*>(head.data()), 80);
  EXPECT_EQ(std::string(head.begin(), head.begin() + 4), "RF64");
  EXPECT_EQ(Qword(head, 28), (5ull << 30) + 3) << "ds64's data size";
  SF_INFO info{};
  SNDFILE* sf = sf_open(out.c_str(), SFM_READ, &info);
  ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
  EXPECT_EQ(info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_U8);
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames), (5ull << 30) + 3);
  sf_close(sf);
  std::filesystem::remove(out);
}

// Past AIFF's 4 GiB: refused before anything is written, saying that WAV
// (RF64) holds it; play refuses it the same way.
TEST_F(StreamsTest, AiffBeyondFourGiBIsRefused) {
  WriteBytes(Path("big.bin"), {});
  std::filesystem::resize_file(Path("big.bin"), 4ull << 30);
  for (const char* command : {"convert", "play"}) {
    SCOPED_TRACE(command);
    const RunResult r = Run({command, "--container", "aiff", "big.bin"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("AIFFファイルにできない大きさのファイルがあります"));
    EXPECT_THAT(Names(testFolder.string()), testing::ElementsAre("big.bin"));
  }
}

// AIFF through standard input and output: exact where a size is known or
// the output seeks (the same bytes as the file output, its pad byte
// included), the largest sizes into a pipe, which libsndfile reads to the
// data's end; and each copy way of a file's own bytes.
TEST_F(StreamsTest, AiffThroughPipesAndCopyWays) {
  const Bytes input = Random(300'001, 5);
  WriteBytes(Path("a.bin"), input);
  const std::string common = " --container aiff --bits 8 --channels mono --offset-bits 4 ";
  RunResult r = RunShell("$CLI convert -q" + common + "a.bin", testFolder.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes reference = ReadBytes(Path("New_a.aiff"));
  ASSERT_EQ(reference.size(), 54u + 300'002u) << "the delay's byte makes the data even: no pad byte";
  for (const char* script : {"$CLI convert -q%s-o - a.bin > out.aiff", "cat a.bin | $CLI convert -q%s-o - - > out.aiff",
                             "SONALT_COPY=spliced $CLI convert -q%s-o - a.bin > out.aiff"}) {
    SCOPED_TRACE(script);
    std::string line(script);
    line.replace(line.find("%s"), 2, common);
    r = RunShell(line, testFolder.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(Path("out.aiff")), reference);
  }
  r = RunShell("cat a.bin | $CLI convert -q" + common + "-o - - | cat > pipe.aiff", testFolder.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes piped = ReadBytes(Path("pipe.aiff"));
  ASSERT_EQ(piped.size(), reference.size());
  EXPECT_EQ(DwordBE(piped, 4), 0xFFFFFFFFu) << "the FORM size of a stream";
  EXPECT_GT(DwordBE(piped, 42), 0xFFFF0000u) << "SSND's size: all the room there is";
  EXPECT_EQ(Bytes(piped.begin() + 54, piped.end()), Bytes(reference.begin() + 54, reference.end()));
  const Read read = ReadWithSndfile(Path("pipe.aiff"));
  EXPECT_EQ(read.frames, 300'002);
  EXPECT_EQ(read.data, Bytes(reference.begin() + 54, reference.end()));
  // restore takes a stream's data to its end, no cut said.
  r = Run({"restore", "-o", "-", "--offset-bits", "4", "--length", "300001", "pipe.aiff"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), input);

  // Odd data through each copy way: the pad byte follows, the FORM size counts it.
  for (const char* way : {"mapped", "spliced", "measured"}) {
    SCOPED_TRACE(way);
    r = RunShell(std::string("SONALT_COPY=") + way +
                     " $CLI convert -q --container aiff --bits 8 --channels 3 --skip 4099 --length 295897"
                     " --on-exists overwrite a.bin",
                 testFolder.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = ReadBytes(Path("New_a.aiff"));
    ASSERT_EQ(out.size(), 54u + 295'899u + 1) << "98633 frames of 3 bytes, then the pad byte";
    EXPECT_EQ(DwordBE(out, 4), out.size() - 8);
    EXPECT_EQ(DwordBE(out, 42), 8u + 295'899u) << "SSND's size leaves the pad byte out";
    EXPECT_TRUE(std::equal(input.begin() + 4099, input.begin() + 4099 + 295'897, out.begin() + 54));
    EXPECT_EQ(Bytes(out.end() - 3, out.end()), Bytes(3, 0)) << "a frame's padding, then the pad byte";
  }
}

// An AIFF another program wrote (sox: other chunks, its own header) is
// restored to the samples' bytes.
TEST_F(StreamsTest, RestoreTakesAnotherWritersAiff) {
  const Bytes input = Random(10'001, 6);
  WriteBytes(Path("a.bin"), input);
  RunResult r = RunShell("command -v sox", testFolder.string());
  if (r.status != 0) GTEST_SKIP() << "sox is not installed";
  r = RunShell("sox -t raw -e signed -b 8 -c 1 -r 8000 a.bin -t aiff s.aiff 2>&1", testFolder.string());
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  r = Run({"restore", "-q", "-o", "-", "s.aiff"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Bytes(r.out.begin(), r.out.end()), input);
}

// Standard input and output give the file output's bytes wherever a size is
// known or the output can seek; a pipe into a pipe gets the sizes of
// unknown length, which libsndfile reads to the end.
TEST_F(StreamsTest, PipesAgainstFileOutputs) {
  const Bytes input = Random(300'001, 2);
  WriteBytes(Path("a.bin"), input);
  std::filesystem::create_directories(Path("ref"));
  std::filesystem::create_directories(Path("stdin"));
  const std::string common = " --offset-bits 5 --skip 7 --length 200001 --channels mono ";
  RunResult r = RunShell("$CLI convert -q" + common + "-o ref a.bin", testFolder.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes reference = ReadBytes(Path("ref/New_a.wav"));
  ASSERT_EQ(reference.size(), 44u + 200'002u);

  struct Row {
    const char* script;
    const char* output;
  };
  const Row kExact[] = {
      {"$CLI convert -q%s-o - a.bin > out.wav", "out.wav"},             // a file as standard output
      {"$CLI convert -q%s-o - a.bin | cat > out.wav", "out.wav"},       // a pipe, the size known
      {"$CLI convert -q%s-o - - < a.bin | cat > out.wav", "out.wav"},   // standard input is a file
      {"$CLI convert -q%s-o stdin - < a.bin", "stdin/New_stdin.wav"},
  };
  for (const Row& row : kExact) {
    SCOPED_TRACE(row.script);
    std::string script(row.script);
    script.replace(script.find("%s"), 2, common);
    r = RunShell(script, testFolder.string());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(ReadBytes(Path(row.output)), reference);
  }

  // Neither size nor seek: the stream form, the same data after it.
  r = RunShell("cat a.bin | $CLI convert -q" + common + "-o - - | cat > pipe.wav", testFolder.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes piped = ReadBytes(Path("pipe.wav"));
  ASSERT_EQ(piped.size(), reference.size() + 36) << "a JUNK chunk keeps room for ds64";
  EXPECT_EQ(Dword(piped, 4), 0xFFFFFFFFu);
  EXPECT_EQ(Dword(piped, 76), 0xFFFFFFFFu) << "the data size";
  EXPECT_EQ(Bytes(piped.begin() + 80, piped.end()), Bytes(reference.begin() + 44, reference.end()));
  EXPECT_EQ(ReadWithSndfile(Path("pipe.wav")).frames, 100'001);

  // A pipe into a file: the header is made exact at the end.
  r = RunShell("cat a.bin | $CLI convert -q" + common + "-o - - > seek.wav", testFolder.string());
  ASSERT_EQ(r.status, 0) << r.err;
  const Bytes mended = ReadBytes(Path("seek.wav"));
  EXPECT_EQ(Dword(mended, 4), mended.size() - 8);
  EXPECT_EQ(Dword(mended, 76), 200'002u);
  EXPECT_EQ(Bytes(mended.begin() + 80, mended.end()), Bytes(reference.begin() + 44, reference.end()));
}

// A file's own bytes go out by the kernel's copy, from a mapping or
// spliced, in large or small pieces, or the ways by turns as they measure:
// the same bytes each way,
// from a skip that starts inside a page, over several windows, ending
// inside one and inside a frame, or at a length; to a file, or to standard
// output.
TEST_F(StreamsTest, EveryCopyWayGivesTheInputsBytes) {
  const Bytes input = Random((13u << 20) + 4, 4);  // an odd count of data bytes
  WriteBytes(Path("a.bin"), input);
  constexpr std::size_t kSkip = 4099;
  for (const char* way : {"mapped", "spliced", "mapped-small", "spliced-small", "measured"}) {
    SCOPED_TRACE(way);
    const std::string folder = std::string("out-") + way;
    std::filesystem::create_directories(Path(folder));
    const RunResult r =
        RunShell(std::string("SONALT_COPY=") + way + " $CLI convert -q --skip 4099 -o " + folder + " a.bin",
                 testFolder.string());
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes out = ReadBytes(Path(folder + "/New_a.wav"));
    const std::size_t data = input.size() - kSkip;
    ASSERT_EQ(out.size(), 44 + data + 3) << "padded to whole 4-byte frames";
    EXPECT_EQ(Dword(out, 40), data + 3);
    EXPECT_TRUE(std::equal(input.begin() + kSkip, input.end(), out.begin() + 44)) << "the data are not the input's";
    EXPECT_EQ(Bytes(out.end() - 3, out.end()), Bytes(3, 0));
    // A length that ends inside a window and inside a piece: not a byte more.
    constexpr std::size_t kLength = (9u << 20) + 5;
    const std::string cut = std::string("cut-") + way;
    std::filesystem::create_directories(Path(cut));
    const RunResult c = RunShell(std::string("SONALT_COPY=") + way + " $CLI convert -q --skip 4099 --length " +
                                     std::to_string(kLength) + " -o " + cut + " a.bin", testFolder.string());
    ASSERT_EQ(c.status, 0) << c.err;
    const Bytes shorter = ReadBytes(Path(cut + "/New_a.wav"));
    ASSERT_EQ(shorter.size(), 44 + kLength + 3);
    EXPECT_TRUE(std::equal(input.begin() + kSkip, input.begin() + kSkip + kLength, shorter.begin() + 44));
    EXPECT_EQ(Bytes(shorter.end() - 3, shorter.end()), Bytes(3, 0));
    // Standard output opened to append takes no splice: the rest goes
    // another way, the same bytes.
    const std::string appended = std::string("appended-") + way + ".wav";
    const RunResult a = RunShell(std::string("SONALT_COPY=") + way + " $CLI convert -q --skip 4099 -o - a.bin >> " +
                                     appended, testFolder.string());
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(ReadBytes(Path(appended)), out);
  }
}

// convert then restore with the same offset and length gives back the
// input from the skip on, for delays of 0 to 16 bits and lengths that end
// inside a frame; the output names follow the naming rules.
TEST_F(StreamsTest, RestoreRoundTrips) {
  const Bytes input = Random(9 * 1024 * 1024 + 13, 3);  // beyond the 4 MiB chunks
  WriteBytes(Path("a.bin"), input);
  struct Row {
    const char* offset;
    std::uint64_t skip;
    std::uint64_t length;  // 0: all
    std::vector<std::string> format;
  };
  const Row kRows[] = {
      {"3", 0, 1001, {"--container", "aiff", "--channels", "mono", "--bits", "8"}},  // odd: a pad byte
      {"16", 5, 0, {"--container", "aiff", "--byte-order", "little", "--bits", "24", "--channels", "3"}},
      {"0", 0, 0, {}},
      {"1", 3, 0, {"--bits", "24", "--channels", "5"}},
      {"7", 0, 1001, {"--channels", "mono"}},
      {"8", 1, 4'194'305, {}},
      {"16", 0, 8'388'609, {"--encoding", "float", "--bits", "64", "--channels", "3"}},
      {"16", 2, 0, {"--bits", "4"}},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "offset " << row.offset << ", skip " << row.skip << ", length " << row.length);
    std::filesystem::remove_all(Path("w"));
    std::filesystem::remove_all(Path("r"));
    std::filesystem::create_directories(Path("w"));
    std::filesystem::create_directories(Path("r"));
    std::vector<std::string> args = {"convert", "-q", "-o", "w", "--offset-bits", row.offset, "--skip",
                                     std::to_string(row.skip)};
    if (row.length != 0) args.insert(args.end(), {"--length", std::to_string(row.length)});
    args.insert(args.end(), row.format.begin(), row.format.end());
    args.push_back("a.bin");
    RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::uint64_t length = row.length != 0 ? row.length : input.size() - row.skip;
    const bool aiff = std::find(row.format.begin(), row.format.end(), "aiff") != row.format.end();
    r = Run({"restore", "-o", "r", "--offset-bits", row.offset, "--length", std::to_string(length),
             aiff ? "w/New_a.aiff" : "w/New_a.wav"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "r/New_a.raw\n");
    const Bytes expected(input.begin() + static_cast<std::ptrdiff_t>(row.skip),
                         input.begin() + static_cast<std::ptrdiff_t>(row.skip + length));
    EXPECT_TRUE(ReadBytes(Path("r/New_a.raw")) == expected);
  }
  // Standard output, and a serial name on a clash.
  RunResult r = RunShell("$CLI restore -q --offset-bits 16 --length " + std::to_string(input.size() - 2) +
                             " -o - w/New_a.wav | cmp - r/New_a.raw",
                         testFolder.string());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  r = Run({"restore", "-o", "r", "--offset-bits", "16", "w/New_a.wav"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "r/New_a(0).raw\n");
  // Without --length the padding and the delay's tail stay: they cannot be
  // told from data.
  EXPECT_GT(std::filesystem::file_size(Path("r/New_a(0).raw")), input.size() - 2);
}

TEST_F(StreamsTest, BadInputIsRefusedAndWritesNothing) {
  WriteBytes(Path("a.bin"), Bytes(10, 1));
  WriteBytes(Path("t.txt"), Bytes{'1', ',', ' ', '2'});
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row kRows[] = {
      {{"convert", "--encoding", "ulaw", "--bits", "16", "a.bin"}, "ulaw のサンプルは 8 ビットです（--bits 16 は使えません）"},
      {{"convert", "--encoding", "float", "--bits", "8", "a.bin"}, "float のサンプルは 32、64 ビットです"},
      {{"convert", "--encoding", "adpcm", "--channels", "mono", "a.bin"}, "stereo"},
      {{"convert", "--encoding", "adpcm", "--channels", "3", "--block-align", "1024", "a.bin"}, "stereo"},
      {{"convert", "--encoding", "adpcm", "--channels", "2", "--block-align", "14", "a.bin"}, "15..32768 bytes, not 14"},
      {{"convert", "--block-align", "512", "a.bin"}, "only MS-ADPCM has a block align"},
      {{"play", "--bits", "4", "--block-align", "40000", "a.bin"}, "--block-align"},
      {{"convert", "--channels", "17", "a.bin"}, "--channels 17 は使えません"},
      {{"convert", "--channels", "0", "a.bin"}, "--channels 0 は使えません"},
      {{"convert", "--bits", "12", "a.bin"}, "--bits"},
      {{"convert", "--rf64", "maybe", "a.bin"}, "--rf64"},
      {{"convert", "--skip", "10", "a.bin"}, "先頭削除サイズ以下の大きさのファイルがあります"},
      {{"convert", "--skip", "11", "a.bin"}, "先頭削除サイズ以下の大きさのファイルがあります"},
      {{"convert", "--skip", "18446744073709551616", "a.bin"}, "--skip"},
      {{"convert", "-o", "-", "a.bin", "t.txt"}, "入力ひとつだけ"},
      {{"convert", "-", "-"}, "標準入力 (-) は一度しか読めません"},
      {{"restore", "t.txt"}, "t.txt を復元できません：WAVでもAIFFでもありません"},
      {{"convert", "--container", "aiff", "--bits", "4", "a.bin"}, "an AIFF file cannot declare MS-ADPCM"},
      {{"play", "--container", "aiff", "--encoding", "adpcm", "a.bin"}, "an AIFF file cannot declare MS-ADPCM"},
      {{"convert", "--container", "aiff", "--encoding", "float", "--byte-order", "little", "a.bin"},
       "big-endian float samples only"},
      {{"convert", "--byte-order", "big", "a.bin"}, "a WAV file declares little-endian samples only"},
      {{"play", "--byte-order", "big", "--bits", "24", "a.bin"}, "a WAV file declares little-endian samples only"},
      {{"convert", "--container", "aiff", "--rf64", "always", "a.bin"}, "--rf64 はWAVの出力のためのもので"},
      {{"convert", "--container", "aiff", "--byte-rate", "8000", "a.bin"}, "AIFFファイルには転送レートの欄がありません"},
      {{"convert", "--container", "mp3", "a.bin"}, "--container"},
      {{"restore", "--offset-bits", "17", "t.txt"}, "記録用オフセット値が不正です [17]"},
      {{"restore"}, "操作対象ファイルを選択してください"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = Run(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(row.message));
    EXPECT_THAT(Names(testFolder.string()), testing::ElementsAre("a.bin", "t.txt"));
  }
  // A stream that ends within its skip writes nothing either.
  const RunResult r = RunShell("printf abc | $CLI convert --skip 3 -", testFolder.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("標準入力が先頭削除サイズ（3 バイト）までに終わりました"));
  EXPECT_THAT(Names(testFolder.string()), testing::ElementsAre("a.bin", "t.txt"));
}

// An empty standard input is refused as an empty file is, and a folder,
// named or as standard input, is told as a folder; nothing is written.
TEST_F(StreamsTest, EmptyAndFolderInputsAreRefusedForWhatTheyAre) {
  WriteBytes(Path("empty.bin"), {});
  std::filesystem::create_directories(Path("dd"));
  struct Row {
    const char* script;
    int status;
    const char* says;
  };
  const Row kRows[] = {
      {"$CLI convert empty.bin", 2, "先頭削除サイズ以下の大きさのファイルがあります"},
      {"$CLI convert - </dev/null", 2, "先頭削除サイズ以下の大きさのファイルがあります"},
      {"printf '' | $CLI convert -o - -", 2, "先頭削除サイズ以下の大きさのファイルがあります"},
      {"$CLI convert - <empty.bin", 2, "先頭削除サイズ以下の大きさのファイルがあります"},
      {"$CLI convert - <dd", 2, "sonalt-cli: -: ファイルをオープンできません\nフォルダです"},
      {"$CLI convert -o - - <dd", 2, "sonalt-cli: -: ファイルをオープンできません\nフォルダです"},
      {"$CLI convert dd", 2, "sonalt-cli: dd: ファイルをオープンできません\nフォルダです"},
      {"$CLI restore dd", 2, "sonalt-cli: dd: ファイルをオープンできません\nフォルダです"},
      {"$CLI play dd", 2, "sonalt-cli: dd: ファイルをオープンできません\nフォルダです"},
      {"$CLI text dd", 1, "フォルダです（ファイルではありません） [ dd ]"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.script);
    const RunResult r = RunShell(row.script, testFolder.string());
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(row.says));
    EXPECT_THAT(r.err, Not(HasSubstr("アクセス禁止")));
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(Names(testFolder.string()), testing::ElementsAre("dd", "empty.bin"));
  }
}

// An output that fails midway: the message says why (a reader that closed
// its pipe, a full disk, a file over the size limit), never that the file
// could not be opened, and a run with a file left unwritten never says it
// completed. The script's own exit status is the program's.
struct FailedOutputRow {
  const char* label;
  const char* script;
  const char* says;
};

TEST_F(StreamsTest, AnOutputThatFailsMidwaySaysWhyAndTheRunNeverCompletes) {
  WriteBytes(Path("big.bin"), Random(3'000'000, 6));
  WriteBytes(Path("small.bin"), Random(1000, 7));
  ASSERT_EQ(Run({"convert", "-q", "big.bin"}).status, 0);
  const FailedOutputRow kRows[] = {
      {"convert into a closed pipe", "{ $CLI convert -o - big.bin; echo $? >rc; } | head -c1 >/dev/null", "Broken pipe"},
      {"restore into a closed pipe", "{ $CLI restore -o - New_big.wav; echo $? >rc; } | head -c1 >/dev/null",
       "Broken pipe"},
      {"convert onto a full disk", "$CLI convert -o - big.bin >/dev/full; echo $? >rc", "エラー内容： ディスク フル"},
      {"restore onto a full disk", "$CLI restore -o - New_big.wav >/dev/full; echo $? >rc", "エラー内容： ディスク フル"},
      {"convert over the size limit", "(trap '' XFSZ; ulimit -f 1000; $CLI convert -o out small.bin big.bin; echo $? >rc)",
       "エラー内容： ディスク フル"},
  };
  for (const FailedOutputRow& row : kRows) {
    SCOPED_TRACE(row.label);
    std::filesystem::remove_all(Path("out"));
    std::filesystem::create_directories(Path("out"));
    const RunResult r = RunShell(row.script, testFolder.string());
    const Bytes rc = ReadBytes(Path("rc"));
    EXPECT_EQ(std::string(rc.begin(), rc.end()), "1\n");
    EXPECT_THAT(r.err, HasSubstr(row.says));
    EXPECT_THAT(r.err, Not(HasSubstr("ファイルをオープンできません")));
    EXPECT_THAT(r.err, Not(HasSubstr("実行完了しました")));
  }
  // The list went on after the file that failed.
  EXPECT_TRUE(ReadBytes(Path("out/New_small.wav")).size() == 44 + 1000);
}

// A WAV whose data chunk is cut short, or whose read fails midway: what
// can be computed from what was read is restored (a byte takes its low
// bits from the bytes after it, up to two of them), the message says how
// many bytes that is, and a read error is told as one.
struct CutRow {
  const char* offsetBits;
  std::size_t held;      // data bytes in the file
  const char* failAt;    // a read error at this file offset (nullptr: none)
  std::size_t restored;  // the bytes computable from what was read
};

TEST_F(StreamsTest, RestoreOfACutOrUnreadableWavGivesOnlyTheBytesItCanCompute) {
  constexpr std::size_t kOriginal = 1'000'000;
  const Bytes input = Random(kOriginal, 4);
  WriteBytes(Path("a.bin"), input);
  const CutRow kRows[] = {
      {"0", kOriginal - 5, nullptr, kOriginal - 5},
      {"3", kOriginal, nullptr, kOriginal - 1},
      {"12", kOriginal, nullptr, kOriginal - 2},
      {"3", 600, nullptr, 599},
      {"12", 1, nullptr, 0},
      {"3", kOriginal + 1, "500044", 0},
  };
  for (const CutRow& row : kRows) {
    SCOPED_TRACE(std::string("offset ") + row.offsetBits + ", " + std::to_string(row.held) + " held" +
                 (row.failAt != nullptr ? ", read error" : ""));
    ASSERT_EQ(Run({"convert", "-q", "--on-exists", "overwrite", "--offset-bits", row.offsetBits, "a.bin"}).status, 0);
    Bytes wav = ReadBytes(Path("New_a.wav"));
    ASSERT_GE(wav.size(), 44 + row.held);
    wav.resize(44 + row.held);
    WriteBytes(Path("w.wav"), wav);
    ChildSetup child;
    child.cwd = testFolder.string();
    child.args = {"restore", "--offset-bits", row.offsetBits, "-o", "-", "w.wav"};
    child.stdoutPath = Path("out.raw");
    child.stderrPath = Path("err.txt");
    if (row.failAt != nullptr) {
      const char* asan = std::getenv("ASAN_OPTIONS");
      child.env = {std::string("LD_PRELOAD=") + SONALT_READ_PRELOAD, "SONALT_TEST_READ_FAIL_NAME=/w.wav",
                   std::string("SONALT_TEST_READ_FAIL_AT=") + row.failAt,
                   std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    }
    EXPECT_EQ(WaitCliStatus(StartCli(child)), 1);
    const Bytes err = ReadBytes(Path("err.txt"));
    const std::string said(err.begin(), err.end());
    const Bytes got = ReadBytes(Path("out.raw"));
    if (row.failAt != nullptr) {
      EXPECT_THAT(said, HasSubstr("予期しないエラーが発生しました\nエラー内容： ハードウェア エラー"));
      EXPECT_THAT(said, Not(HasSubstr("途中で切れています")));
      ASSERT_LE(got.size(), std::strtoull(row.failAt, nullptr, 10) - 44 - 1);
    } else {
      EXPECT_THAT(said, HasSubstr("w.wav のdataチャンクは途中で切れています。あるだけ（" + std::to_string(row.restored) +
                                  " バイト）を復元しました"));
      EXPECT_EQ(got.size(), row.restored);
    }
    EXPECT_TRUE(std::equal(got.begin(), got.end(), input.begin())) << "a byte not computed from what was read";
  }
}

}  // namespace
}  // namespace sonalt::cli_test
