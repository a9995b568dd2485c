// The sine test text: the worked examples of its layout and values, stop
// requests, progress, failures on a full disk, and the round trip through
// the decoder.

#include "core/sinetext/sine_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/sinetext/my_file_with_buff.h"
#include "core/textdecode/text_decoder.h"
#include "tests/core/textdecode/memory_file.h"
#include "tests/core/textdecode/temp_dir.h"

namespace sonalt {
namespace {

using testutil::FullAfterWrites;
using testutil::ReadFileBytes;
using testutil::SmallTmpfs;
using testutil::TempDir;

struct Params {
  int bits = 8, channels = 2, volume = 100;
  double freq = 440, rate = 44100, phase = 0, time = 5;
};

struct Generated {
  int result = 0;
  std::string text;
};

Generated Generate(const Params& p, const std::string& path) {
  SineTextGenerator g;
  g.Job = {path, p.time, p.rate, p.freq, p.phase, p.volume, p.bits, p.channels};
  std::atomic<bool> cancel{false};
  Generated out;
  out.result = g.MakeSineTextData(cancel);
  const auto bytes = ReadFileBytes(path);
  out.text.assign(bytes.begin(), bytes.end());
  return out;
}

Generated Generate(const Params& p) {
  TempDir dir;
  return Generate(p, dir / "sine.txt");
}

// The numbers of a text, read on their own (not by the decoder): the
// text holds nothing but numbers, ", " and CR LF.
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> values;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(", \r\n", at)) != std::string::npos) {
    const std::size_t end = text.find_first_of(", \r\n", at);
    values.push_back(std::stoi(text.substr(at, end - at)));
    at = end;
  }
  return values;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t crlf; (crlf = text.find("\r\n", at)) != std::string::npos; at = crlf + 2)
    lines.push_back(text.substr(at, crlf - at));
  if (at < text.size()) lines.push_back(text.substr(at));
  return lines;
}

TEST(SineTextTest, DefaultRunOfTheDialog) {
  const Generated g = Generate(Params{});
  ASSERT_EQ(g.result, 1);
  const auto lines = Lines(g.text);
  ASSERT_EQ(lines.size(), 55125u);
  EXPECT_EQ(lines[0], "128, 128, 144, 144, 160, 160, 176, 176");
  EXPECT_EQ(lines[1], ", 192, 192, 207, 207, 222, 222, 237, 237");
  EXPECT_EQ(g.text.substr(g.text.size() - 2), "\r\n");
  const auto values = Numbers(g.text);
  EXPECT_EQ(values.size(), 441000u);
  // No sample falls exactly on a trough with these settings.
  EXPECT_EQ(*std::max_element(values.begin(), values.end()), 383);
  EXPECT_EQ(*std::min_element(values.begin(), values.end()), -126);
}

TEST(SineTextTest, SixteenBitMonoEndsWithoutLineBreak) {
  Params p;
  p.bits = 16;
  p.channels = 1;
  const Generated g = Generate(p);
  ASSERT_EQ(g.result, 1);
  const auto lines = Lines(g.text);
  EXPECT_EQ(lines.front(), "0, 2053, 4098, 6127, 8131, 10104, 12037, 13922");
  EXPECT_EQ(Numbers(g.text).size(), 220500u);
  EXPECT_EQ(Numbers(lines.back()).size(), 4u);
  EXPECT_NE(g.text.substr(g.text.size() - 2), "\r\n");
}

TEST(SineTextTest, WorkedExamples) {
  struct Row {
    const char* what;
    Params p;
    std::string text;
  };
  const Row rows[] = {
      // The 1 (exact sine 0) and -23169 show the rounding up and the short pi.
      {"1000 Hz at 8000 Hz for 1 ms", {16, 1, 100, 1000, 8000, 0, 0.001},
       "0, 23170, 32767, 23170, 1, -23169, -32767, -23169\r\n"},
      {"phase 30, time 0, stereo", {16, 2, 100, 440, 44100, 30, 0}, "16384, 16384"},
      {"phase 390 reduces to 30", {16, 2, 100, 440, 44100, 390, 0}, "16384, 16384"},
      {"phase -30 stays negative", {16, 1, 100, 440, 44100, -30, 0}, "-16383"},
      {"phase 90 at volume 50", {16, 1, 50, 440, 44100, 90, 0}, "16384"},
      {"8-bit extremes at a quarter of the rate", {8, 1, 100, 2000, 8000, 0, 0.001},
       "128, 383, 129, -127, 128, 383, 129, -127\r\n"},
      {"fractional N below 1 gives one sample", {16, 1, 100, 440, 44100, 0, 0.00001}, "0"},
      {"N = 2.5 gives three samples", {16, 1, 100, 1, 10, 90, 0.25}, "32767, 26510, 10126"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Generated g = Generate(r.p);
    EXPECT_EQ(g.result, 1);
    EXPECT_EQ(g.text, r.text);
  }
}

TEST(SineTextTest, HalfVolumeEightBitSpansOneTo256) {
  Params p;
  p.volume = 50;
  p.channels = 1;
  p.freq = 2000;
  p.rate = 8000;
  p.time = 0.01;
  const auto values = Numbers(Generate(p).text);
  EXPECT_EQ(*std::max_element(values.begin(), values.end()), 256);
  EXPECT_EQ(*std::min_element(values.begin(), values.end()), 1);
}

TEST(SineTextTest, StopRequestEndsAfterTheFirstSample) {
  TempDir dir;
  SineTextGenerator g;
  g.Job.OutFilePath = dir / "sine.txt";
  g.Job.ChannelCount = 2;
  std::atomic<bool> cancel{true};
  EXPECT_EQ(g.MakeSineTextData(cancel), kSineTextStopped);
  const auto bytes = ReadFileBytes(dir / "sine.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "0, 0");
  EXPECT_EQ(g.SineProgressCount.load(), 1.0);
  EXPECT_EQ(g.SineProgressTotal.load(), 220500.0);
  EXPECT_EQ(g.ProgressPosition(), 0);
  EXPECT_EQ(g.CompletionText(kSineTextStopped), "テキストデータの作成を中止しました\n" + (dir / "sine.txt"));
  EXPECT_EQ(g.CompletionText(kSineTextDone), "テキストデータの作成が終了しました");
}

// A real file that raises the stop request once its n-th write is done.
class StopAfterWrites : public File {
 public:
  StopAfterWrites(int n, std::atomic<bool>& flag) : stopAt(n), stop(flag) {}
  void Write(const void* buffer, std::size_t count) override {
    File::Write(buffer, count);
    if (++writes == stopAt) stop = true;
  }

 private:
  int stopAt, writes = 0;
  std::atomic<bool>& stop;
};

TEST(SineTextTest, StopRequestDuringTheRunEndsAtTheNextSample) {
  // The request comes inside the append that filled the buffer: that
  // sample is finished (with its line break when due), the next one is not
  // begun, and what is buffered is written. Samples are computed in batches
  // of 256 ahead; the stops fall inside the first and the second batch.
  TempDir dir;
  Params p;
  p.bits = 16;
  p.channels = 1;
  const Generated whole = Generate(p, dir / "whole.txt");
  for (const int n : {1, 2, 3}) {
    SCOPED_TRACE(n);
    SineTextGenerator g;
    g.Job = {dir / "stopped.txt", p.time, p.rate, p.freq, p.phase, p.volume, p.bits, p.channels};
    std::atomic<bool> stop{false};
    g.NewFile = [&] { return std::make_unique<StopAfterWrites>(n, stop); };
    ASSERT_EQ(g.MakeSineTextData(stop), kSineTextStopped);
    const auto bytes = ReadFileBytes(dir / "stopped.txt");
    const std::string stopped(bytes.begin(), bytes.end());
    ASSERT_GE(stopped.size(), 1000u * n);
    ASSERT_LT(stopped.size(), 1000u * n + 100);
    EXPECT_EQ(stopped, whole.text.substr(0, stopped.size()));
    // It ends where a sample ends: before the next ", ".
    EXPECT_EQ(whole.text.compare(stopped.size(), 2, ", "), 0);
    EXPECT_EQ(g.SineProgressCount.load(), static_cast<double>(Numbers(stopped).size()));
  }
}

TEST(SineTextTest, LongRunsKeepEverySampleAroundTheirBlocks) {
  // Samples after the first are computed in blocks of 4096 (on a thread of
  // their own from two blocks on); counts that end a block exactly, or one
  // sample before or after, lose or repeat none. Each shorter text is the
  // start of the longest one.
  TempDir dir;
  Params p;
  p.bits = 16;
  p.channels = 1;
  p.rate = 8192;
  std::string longest;
  for (const double samples : {12289.0, 4096.0, 4097.0, 4098.0, 8192.0, 8193.0, 8194.0}) {
    SCOPED_TRACE(samples);
    p.time = samples / 8192;  // exact: N is the count itself
    const Generated g = Generate(p, dir / "sine.txt");
    ASSERT_EQ(g.result, 1);
    EXPECT_EQ(Numbers(g.text).size(), static_cast<std::size_t>(samples));
    const std::vector<std::string> lines = Lines(g.text);
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) ASSERT_EQ(Numbers(lines[k]).size(), 8u) << k;
    if (longest.empty()) {
      longest = g.text;
    } else {
      EXPECT_EQ(g.text, longest.substr(0, g.text.size()));
    }
  }
}

TEST(SineTextTest, ProgressPositionFromTheTwoValues) {
  SineTextGenerator g;
  struct Row {
    double total, count;
    int position;
  };
  constexpr Row rows[] = {{100.0, 0.0, 0}, {3.0, 1.0, 33}, {2.5, 3.0, 100}, {0.0, 1.0, 100}, {0.0, 0.0, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.total);
    g.SineProgressTotal = r.total;
    g.SineProgressCount = r.count;
    EXPECT_EQ(g.ProgressPosition(), r.position);
  }
}

TEST(SineTextTest, MissingFolderIsAFailureWithThePath) {
  TempDir dir;
  SineTextGenerator g;
  g.Job.OutFilePath = dir / "no/such/sine.txt";
  std::atomic<bool> cancel{false};
  const int result = g.MakeSineTextData(cancel);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g.CompletionText(result), "テキストデータの作成に失敗しました\n" + (dir / "no/such/sine.txt"));
}

TEST(SineTextTest, FileHeldByAnotherRunIsRefusedUntouched) {
  TempDir dir;
  CMyFileWithBuff other;
  other.SetOutFilePath((dir / "sine.txt").c_str());
  ASSERT_TRUE(other.CreateAndResetWriteFile());
  ASSERT_TRUE(other.AddDataToBuff("128", 3));
  ASSERT_TRUE(other.FlushBuff());
  SineTextGenerator g;
  g.Job.OutFilePath = dir / "sine.txt";
  std::atomic<bool> cancel{false};
  const int result = g.MakeSineTextData(cancel);
  EXPECT_EQ(result, kSineTextInUse);
  EXPECT_EQ(g.CompletionText(result), "テキストデータの作成に失敗しました\n" + (dir / "sine.txt") +
                                          "\nこのファイルには他のテキストデータ作成が書き込み中です");
  const auto bytes = ReadFileBytes(dir / "sine.txt");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "128");
}

// The bound against real texts: never below, equal where every number has
// one length (volume 0; a single sample), and within a quarter above
// otherwise.
TEST(SineTextSizeBoundTest, HoldsTheTextsTheGeneratorWrites) {
  struct Row {
    Params p;
    bool exact;
  };
  const Row rows[] = {
      {{8, 2, 100, 440, 44100, 0, 0.5}, false},
      {{16, 1, 100, 440, 44100, 0, 0.5}, false},
      {{16, 2, 50, 1000, 8000, -30, 0.3}, false},
      {{8, 1, 1, 440, 22050, 0, 0.2}, false},     // values 126..131
      {{16, 1, 100, 0, 8000, 90, 0.1}, false},    // the crest throughout
      {{16, 2, 0, 440, 44100, 0, 0.1}, true},     // "0, 0, ..."
      {{8, 1, 0, 440, 48000, 0, 0.01}, true},     // "128, 128, ..."
      {{8, 1, 0, 440, 8000, 0, 0.00101}, true},   // 8.08: nine samples, one line break
      {{8, 2, 0, 440, 8000, 0, 0}, true},         // the first sample alone
  };
  for (const Row& row : rows) {
    const Params& p = row.p;
    SCOPED_TRACE(testing::Message() << p.bits << " bit, " << p.channels << " ch, vol " << p.volume << ", "
                                    << p.rate << " Hz, " << p.time << " s");
    const Generated g = Generate(p);
    ASSERT_EQ(g.result, kSineTextDone);
    const SineTextJob job{"", p.time, p.rate, p.freq, p.phase, p.volume, p.bits, p.channels};
    const std::uint64_t bound = SineTextSizeBound(job);
    if (row.exact) {
      EXPECT_EQ(bound, g.text.size());
    } else {
      EXPECT_GE(bound, g.text.size());
      EXPECT_LE(bound, g.text.size() * 5 / 4);
    }
  }
}

TEST(SineTextSizeBoundTest, RunsWithoutEndOrBeyondAnyDiskAreTheLargest) {
  SineTextJob job;
  job.OutputTime = 1e12;  // 4.41e16 samples: t + 1 == t long before the end
  EXPECT_EQ(SineTextSizeBound(job), UINT64_MAX);
  job.OutputTime = 1e9;   // 4.41e13 16-bit numbers: hundreds of TB
  EXPECT_GT(SineTextSizeBound(job), 300e12);
  job.OutFilePath = "sine.txt";
  EXPECT_TRUE(CheckSineDiskFree(job));
  job.OutputTime = 0.01;
  EXPECT_FALSE(CheckSineDiskFree(job));
}

// The raw run's rule: as many free bytes as the bound pass, one fewer
// refuses, a failed query lets the run go on.
TEST(SineTextSizeBoundTest, FreeSpaceIsComparedByTheRawRunsRule) {
  SineTextJob job;
  job.OutputTime = 0.5;
  job.OutFilePath = "/some/folder/sine.txt";
  const std::uint64_t bound = SineTextSizeBound(job);
  struct Row {
    std::optional<std::uint64_t> free;
    bool refused;
  };
  const Row kRows[] = {{bound, false}, {bound - 1, true}, {bound + 1, false}, {0, true}, {std::nullopt, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.free ? std::to_string(*row.free) : "failed query");
    std::string asked;
    EXPECT_EQ(CheckSineDiskFree(job, [&](const std::string& folder) {
                asked = folder;
                return row.free;
              }),
              row.refused);
    EXPECT_EQ(asked, "/some/folder");
  }
}

TEST(SineTextTest, FailedWriteStopsWithoutAHole) {
  TempDir dir;
  const Generated whole = Generate(Params{}, dir / "whole.txt");
  SineTextGenerator g;
  g.Job.OutFilePath = dir / "cut.txt";
  g.Job.SampleBits = 8;
  g.Job.ChannelCount = 2;
  g.NewFile = [] { return std::make_unique<FullAfterWrites>(3); };
  std::atomic<bool> cancel{false};
  EXPECT_EQ(g.MakeSineTextData(cancel), 0);
  const auto cut = ReadFileBytes(dir / "cut.txt");
  // Two flushes made it, the third failed; nothing came after it.
  ASSERT_GE(cut.size(), 2000u);
  ASSERT_LT(cut.size(), 2016u);
  EXPECT_EQ(std::string(cut.begin(), cut.end()), whole.text.substr(0, cut.size()));
}

TEST(SineTextTest, FullFileSystemIsAFailureWithoutAHole) {
  SmallTmpfs full("64k");
  if (!full.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  TempDir dir;
  const Generated whole = Generate(Params{}, dir / "whole.txt");
  const Generated cut = Generate(Params{}, full.path() + "/sine.txt");
  EXPECT_EQ(cut.result, 0);
  ASSERT_GT(cut.text.size(), 0u);
  ASSERT_LT(cut.text.size(), whole.text.size());
  EXPECT_EQ(cut.text, whole.text.substr(0, cut.text.size()));
}

TEST(SineTextTest, DecoderGivesBackTheGeneratorsValues) {
  // 441 samples: the last line holds one number and no line break.
  Params p;
  p.bits = 16;
  p.channels = 1;
  p.time = 0.01;
  p.phase = 12.5;
  const Generated g = Generate(p);
  ASSERT_EQ(g.result, 1);
  const std::vector<int> expected = Numbers(g.text);
  ASSERT_EQ(expected.size(), 441u);

  TextDecoder decoder;
  decoder.TextResolution = 16;
  testutil::MemoryFile input(g.text), output;
  decoder.OutFile = &output;
  ASSERT_EQ(decoder.DecodeOneFile(&input), 1);
  ASSERT_EQ(output.data.size(), 2 * expected.size());
  std::vector<int> decoded;
  for (std::size_t k = 0; k < output.data.size(); k += 2)
    decoded.push_back(static_cast<std::int16_t>(output.data[k] | (output.data[k + 1] << 8)));
  EXPECT_EQ(decoded, expected);
}

}  // namespace
}  // namespace sonalt
