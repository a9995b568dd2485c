/*
 * Runs whole conversions from a temporary input to a WAV and checks the bytes on disk, the sink's
 * messages and progress, the outcome and the state left behind. The fixture's Convert starts a
 * run, joins it and checks the end flags, so a test prepares its input, progress callback or
 * failing file object before calling it. Early stops are provoked from the progress callback or by
 * a read or write chosen by its number, and the file left is compared with the part that should
 * survive. Refused starts are checked by result and message, and several also by what must not
 * exist or stay open.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "convert_test_support.h"
#include "core/convert/file_conversion.h"

namespace sonalt {
namespace {

using testing::ElementsAre;
using testing_support::Bytes;
using testing_support::Dword;
using testing_support::FailingFile;
using testing_support::RandomBytes;
using testing_support::ReadBytes;
using testing_support::RecordingSink;
using testing_support::StreamDelayed;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The panel's states as the one description declares them.
WaveFormat Pcm(std::uint16_t channels, std::uint16_t bits) {
  // Samples are multiplied up to bits before the division by 8: stereo 16 bit gives 44100 * 2 * 16
  // / 8 = 176400 bytes a second, stereo 8 bit 88200.
  return {SampleEncoding::pcm, bits, channels, 44100, 44100u * channels * bits / 8};
}
const WaveFormat kStereo16 = Pcm(2, 16);
const WaveFormat kStereo8 = Pcm(2, 8);
const WaveFormat kMono8 = Pcm(1, 8);
// The rate follows the same sum as for PCM: 44100 * 2 * 4 / 8 = 44100.
const WaveFormat kAdpcmStereo{SampleEncoding::adpcm, 4, 2, 44100, 44100};

class FileConversionTest : public testing::Test {
 protected:
  // Runs one conversion to its end; returns the result.
  StartResult Convert(const WaveFormat& f, unsigned offsetBits, std::uint32_t skip = 0,
                      ContainerChoice choice = ContainerChoice::automatic) {
    Conversion c;
    c.Format = f;
    c.OffsetBits = offsetBits;
    c.Skip = skip;
    c.Choice = choice;
    const StartResult r = conversion->StartFileConversion(in, out, c, sink);
    // Join comes before the checks and before any test reads the output, because until then the
    // worker may still be writing. Tests also call this for starts that fail, so Join must return
    // when no worker was started.
    conversion->Join();
    // These hold for refused starts as well: a run that never got a worker must still report
    // itself done, with neither file open.
    EXPECT_EQ(conversion->WorkerDone.load(), 1);
    EXPECT_EQ(conversion->InputOpen.load(), 0);
    EXPECT_EQ(conversion->OutputOpen.load(), 0);
    return r;
  }

  // Declaration order matters: in and out are built from dir, and conversion comes last so that it
  // is destroyed before the sink it was given and before the folder its files live in.
  TempDir dir;
  std::string in = dir.Path("a.bin");
  std::string out = dir.Path("New_a.wav");
  RecordingSink sink;
  std::unique_ptr<FileConversion> conversion = std::make_unique<FileConversion>();
};

// The delay treats the stream as one little-endian number: 0x563412 shifted left by 12 is
// 0x563412000, stored as 00 20 41 63 05. Twelve bits need two tail bytes, so 3 + 2 = 5, and one
// zero fills the two-byte frame. DataSize is then 6 and the RIFF size 36 + 6 = 42.
TEST_F(FileConversionTest, WorkedExampleWithTailAndPadding) {
  WriteBytes(in, {0x12, 0x34, 0x56});
  ASSERT_EQ(Convert(kStereo8, 12), StartResult::workerStarted);
  const Bytes expected = {
      0x52, 0x49, 0x46, 0x46, 0x2A, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,  // RIFF 42 WAVE
      0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,  // fmt 16, PCM, 2 ch
      0x44, 0xAC, 0x00, 0x00, 0x88, 0x58, 0x01, 0x00, 0x02, 0x00, 0x08, 0x00,  // 44100, 88200, 2, 8
      0x64, 0x61, 0x74, 0x61, 0x06, 0x00, 0x00, 0x00,                          // data 6
      0x00, 0x20, 0x41, 0x63, 0x05, 0x00};                                     // data, tail, pad
  EXPECT_EQ(ReadBytes(out), expected);
  EXPECT_THAT(sink.messages, testing::IsEmpty());
  EXPECT_EQ(conversion->Outcome, ConvertOutcome::completed);
}

TEST_F(FileConversionTest, LeadingBytesDroppedAndSizesAsWorked) {
  WriteBytes(in, RandomBytes(10, 1));
  ASSERT_EQ(Convert(kStereo16, 5, 3), StartResult::workerStarted);
  const Bytes file = ReadBytes(out);
  // Of 10 bytes 3 are dropped; the 5-bit delay adds one tail byte, giving 8, which is already two
  // whole 4-byte frames. With the 44-byte header that makes 52.
  ASSERT_EQ(file.size(), 52u);
  EXPECT_EQ(Dword(file, 4), 44u);   // RiffSize
  EXPECT_EQ(Dword(file, 40), 8u);   // DataSize: 7 + 1 tail, no padding
  const Bytes input = ReadBytes(in);
  EXPECT_EQ(Bytes(file.begin() + 44, file.end()), StreamDelayed(Bytes(input.begin() + 3, input.end()), 5));
}

TEST_F(FileConversionTest, AdpcmHeaderFromThreeWrites) {
  WriteBytes(in, RandomBytes(2048, 2));
  ASSERT_EQ(Convert(kAdpcmStereo, 0), StartResult::workerStarted);
  const Bytes file = ReadBytes(out);
  // The header is 12 bytes of RIFF and WAVE, 8 + 50 for the fmt chunk and 8 for the data chunk's
  // head, 78 in all. The RIFF size leaves out its own first 8 bytes, hence 70 plus the data. The
  // 2048 bytes are two whole blocks of 1024, so no padding is added.
  ASSERT_EQ(file.size(), 78u + 2048u);
  EXPECT_EQ(Dword(file, 4), 2048u + 70u);
  EXPECT_EQ(Dword(file, 16), 50u);
  EXPECT_EQ(file[20], 2);  // format tag
  EXPECT_EQ(file[33], 4);  // block align 1024 for stereo
  const Bytes tail(file.begin() + 34, file.begin() + 70);
  // Three little-endian words: 4 bits a sample, 32 bytes of extension, and 0x03F4 = 1012 samples a
  // block. The last follows from the block: (1024 - 14) * 8 / (4 * 2) + 2.
  EXPECT_THAT(Bytes(tail.begin(), tail.begin() + 6), ElementsAre(0x04, 0x00, 0x20, 0x00, 0xF4, 0x03));
  EXPECT_EQ(Bytes(file.begin() + 70, file.begin() + 74), (Bytes{'d', 'a', 't', 'a'}));
  EXPECT_EQ(Dword(file, 74), 2048u);

}

TEST_F(FileConversionTest, ChunkBoundariesKeepTheStream) {
  struct Row {
    std::size_t length;
    unsigned bits;
  };
  // The rows end exactly on a chunk, one byte past it and three bytes past the second. With one
  // byte left over and a 16-bit delay, the last chunk is shorter than the two bytes carried into
  // it, so part of the old carry has to pass on into the tail.
  constexpr Row kRows[] = {{kChunkBytes, 7}, {kChunkBytes + 1, 16}, {kChunkBytes + 1, 3}, {2 * kChunkBytes + 3, 9}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.length << " bytes, " << row.bits << " bits");
    const Bytes data = RandomBytes(row.length, static_cast<std::uint32_t>(row.length * row.bits));
    WriteBytes(in, data);
    // Each row gets a new object, so that no flag or carried bits of the previous run can reach
    // this one.
    conversion = std::make_unique<FileConversion>();
    ASSERT_EQ(Convert(kMono8, row.bits), StartResult::workerStarted);
    const Bytes file = ReadBytes(out);
    const Bytes expected = StreamDelayed(data, row.bits);
    ASSERT_EQ(file.size(), 44 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), file.begin() + 44));
    EXPECT_EQ(Dword(file, 40), expected.size());
  }
}

TEST_F(FileConversionTest, ProgressAfterEachWrite) {
  WriteBytes(in, Bytes(10'485'760, 0x5A));
  ASSERT_EQ(Convert(kMono8, 0), StartResult::workerStarted);
  // 10 MiB go out in chunks of 4, 4 and 2 MiB: 40, 80 and 100 percent. The 0 is reported before
  // the copy and the second 100 at its end.
  EXPECT_THAT(sink.progress, ElementsAre(0, 40, 80, 100, 100));

  sink.progress.clear();
  conversion = std::make_unique<FileConversion>();
  ASSERT_EQ(Convert(kMono8, 0, 1'048'576), StartResult::workerStarted);
  // The skip counts on top of the full input length: 4, 8 and 9 MiB written out of 10 + 1 = 11
  // give 36, 72 and 81, rounded down. Only the closing report brings the bar to 100.
  EXPECT_THAT(sink.progress, ElementsAre(0, 36, 72, 81, 100));
}

TEST(ProgressPositionTest, DivisorIsSixtyFourBit) {
  // Where the 32-bit sum of the lengths wrapped to zero or a tiny number.
  EXPECT_EQ(ProgressPosition(1ull << 31, 0xFFFFFFFFull - 44 - 100, 100), 50);
  // With both lengths zero the result must still be a full bar, not a division by zero.
  EXPECT_EQ(ProgressPosition(44, 0, 0), 100);
}

// An early stop leaves a WAV whose sizes describe what was written.
void ExpectDescribes(const Bytes& file, std::uint64_t dataBytes) {
  // The size is asserted first, so the reads at 4 and 40 stay inside the file. A fatal assertion
  // leaves only this helper, not the test that called it.
  ASSERT_EQ(file.size(), 44u + dataBytes);
  EXPECT_EQ(Dword(file, 4), 36u + dataBytes);
  EXPECT_EQ(Dword(file, 40), dataBytes);
}

TEST_F(FileConversionTest, StopRequestAfterTheFirstChunk) {
  const Bytes data = RandomBytes(2 * kChunkBytes + 100, 4);
  WriteBytes(in, data);
  sink.onProgress = [this](int position) {
    // The first position above 0 comes after the first chunk is written, so the request is seen
    // before the second one and exactly kChunkBytes of data remain.
    if (position > 0) conversion->CancelRequest.store(1);
  };
  ASSERT_EQ(Convert(kStereo16, 0), StartResult::workerStarted);
  EXPECT_EQ(conversion->Outcome, ConvertOutcome::cancelled);
  const Bytes file = ReadBytes(out);
  ExpectDescribes(file, kChunkBytes);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + kChunkBytes, file.begin() + 44));
  EXPECT_THAT(sink.messages, testing::IsEmpty());
  EXPECT_EQ(ReadBytes(in), data) << "the input is never touched";
}

// What was read before the cut stays, with the bits the delay pushed out
// and the padding: a valid, shorter file.
TEST_F(FileConversionTest, InputThatShrinksDuringTheCopy) {
  const Bytes data = RandomBytes(2 * kChunkBytes + 100, 5);
  WriteBytes(in, data);
  // The cut falls in the middle of the second chunk: the first is already copied when the file is
  // truncated, and the next read gets only half of what it asked for.
  constexpr std::size_t kCut = kChunkBytes + kChunkBytes / 2;
  sink.onProgress = [this](int position) {
    if (position > 0 && position < 100) {
      EXPECT_EQ(::truncate(in.c_str(), kCut), 0);
    }
  };
  ASSERT_EQ(Convert(kStereo16, 3), StartResult::workerStarted);
  EXPECT_EQ(conversion->Outcome, ConvertOutcome::shortRead);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルの読み込みに失敗しました\n"));
  const Bytes file = ReadBytes(out);
  Bytes expected = StreamDelayed(Bytes(data.begin(), data.begin() + kCut), 3);
  // Rounds up to whole 4-byte frames. With 4 MiB chunks the cut leaves 6291456 bytes, the 3-bit
  // delay adds one, and the padding brings 6291457 to 6291460.
  expected.resize((expected.size() + 3) / 4 * 4, 0);
  ExpectDescribes(file, expected.size());
  EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), expected.begin()));
}

// Failures of the output and the input keep a valid, shorter file; the
// data goes through reads and writes here (a delay), where they can fail.
TEST_F(FileConversionTest, WriteFailureDuringTheCopy) {
  const Bytes data = RandomBytes(2 * kChunkBytes + 2, 6);
  WriteBytes(in, data);
  auto failing = std::make_unique<FailingFile>();
  failing->failWrite = 3;  // the header, the first chunk, then the second chunk fails
  failing->cause = FileException::diskFull;
  conversion->OutputFile.UseFileObject(std::move(failing));
  ASSERT_EQ(Convert(kStereo8, 8), StartResult::workerStarted);
  EXPECT_EQ(conversion->Outcome, ConvertOutcome::fileError);
  EXPECT_THAT(sink.messages, ElementsAre("予期しないエラーが発生しました\nエラー内容： ディスク フル"));
  // Only the first chunk counts. The byte its 8-bit delay pushed out is not added, since the
  // output itself has failed; compare the read failure below, where the tail is still written.
  ExpectDescribes(ReadBytes(out), kChunkBytes);
}

TEST_F(FileConversionTest, ReadFailureAndCausesOutsideTheTable) {
  struct Row {
    int cause;
    std::vector<std::string> messages;
  };
  const Row kRows[] = {
      {FileException::hardIO, {"予期しないエラーが発生しました\nエラー内容： ハードウェア エラー"}},
      {42, {"予期しないエラーが発生しました\nエラー内容： Unknown Error"}},
      {FileException::none, {}},  // no message
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.cause);
    const Bytes data = RandomBytes(kChunkBytes + 10, 7);
    WriteBytes(in, data);
    sink.messages.clear();
    conversion = std::make_unique<FileConversion>();
    auto failing = std::make_unique<FailingFile>();
    failing->failRead = 2;
    failing->cause = row.cause;
    // The failing object must be in place before the start, which opens the input through it.
    conversion->InputFile = std::move(failing);
    ASSERT_EQ(Convert(kMono8, 8), StartResult::workerStarted);
    EXPECT_EQ(sink.messages, row.messages);
    EXPECT_EQ(conversion->Outcome, ConvertOutcome::fileError);
    // The first chunk and the byte its delay pushed out.
    const Bytes file = ReadBytes(out);
    // The output still works after a failed read, so the run is closed as usual: 8 bits make one
    // tail byte, and mono 8 bit needs no padding.
    ExpectDescribes(file, kChunkBytes + 1);
    const Bytes expected = StreamDelayed(Bytes(data.begin(), data.begin() + kChunkBytes), 8);
    EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), expected.begin()));
  }
}

TEST_F(FileConversionTest, NoMessageForAFailureAfterAStopRequest) {
  // The request, made as the copy starts, is only seen when the write fails.
  WriteBytes(in, RandomBytes(kChunkBytes + 100, 8));
  auto failing = std::make_unique<FailingFile>();
  failing->failWrite = 2;  // the header, then the data
  conversion->OutputFile.UseFileObject(std::move(failing));
  sink.onProgress = [this](int position) {
    // Position 0 is reported before any data is written. The failed write still decides the
    // outcome; the earlier request only silences the message.
    if (position == 0) conversion->CancelRequest.store(1);
  };
  ASSERT_EQ(Convert(kStereo8, 8), StartResult::workerStarted);
  EXPECT_EQ(conversion->Outcome, ConvertOutcome::fileError);
  EXPECT_THAT(sink.messages, testing::IsEmpty());
  // No data reached the file, so the sizes go back to those of an empty WAV: 36 and 0.
  ExpectDescribes(ReadBytes(out), 0);
}

TEST_F(FileConversionTest, OpenFailuresEndWithTheirMessage) {
  // Input missing: nothing else is opened or created.
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::inputNotOpened);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\nファイル未定義"));
  EXPECT_FALSE(std::filesystem::exists(out));

  // Output folder missing: the input is closed again.
  sink.messages.clear();
  // The same conversion object is started again here, so a refused start must leave it fit for
  // another.
  WriteBytes(in, {1, 2, 3, 4});
  out = dir.Path("no/such/New_a.wav");
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::outputNotOpened);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\nファイル未定義"));
  EXPECT_FALSE(conversion->InputFile->IsOpen());
}

TEST_F(FileConversionTest, OutputLockedByAnotherWriterIsNotEmptied) {
  WriteBytes(in, {1, 2, 3, 4});
  WriteBytes(out, {9, 9, 9});
  // Must stay open until Convert has returned, as its hold on the file is what gets the output
  // refused. modeNoTruncate keeps the three bytes that the last check looks for.
  File other;
  ASSERT_TRUE(other.Open(out, File::modeReadWrite | File::modeCreate | File::modeNoTruncate));
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::outputNotOpened);
  EXPECT_THAT(sink.messages,
              ElementsAre("ファイルをオープンできません\nSHARE.EXE 未ロードまたは共有領域ロック済み"));
  EXPECT_EQ(ReadBytes(out), (Bytes{9, 9, 9}));
}

TEST_F(FileConversionTest, HeaderWriteFailureIsLikeAnOutputNotOpened) {
  WriteBytes(in, RandomBytes(100, 9));
  auto failing = std::make_unique<FailingFile>();
  failing->failWrite = 1;  // the header, with all of so small a file
  conversion->OutputFile.UseFileObject(std::move(failing));
  EXPECT_EQ(Convert(kAdpcmStereo, 0), StartResult::outputNotOpened);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\nディスク フル"));
  EXPECT_FALSE(conversion->InputFile->IsOpen());
  // The header is written during the start, before a worker exists, so its failure can still be
  // returned to the caller and the new output removed.
  EXPECT_EQ(conversion->WorkerStarted.load(), 0);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Replaces the step that launches the thread, to reach the path where both files are open but no
// worker comes up.
class NoThreadConversion : public FileConversion {
 protected:
  bool StartWorker() override { return false; }
};

TEST_F(FileConversionTest, WorkerThatCannotStartIsNotWaitedFor) {
  WriteBytes(in, RandomBytes(100, 10));
  conversion = std::make_unique<NoThreadConversion>();
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::outputNotOpened);
  EXPECT_EQ(conversion->WorkerStarted.load(), 0);
  // Convert has already called Join by now; with no thread to wait for, it had to return at once.
  EXPECT_FALSE(conversion->ConvertThread.joinable());
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\n未定義エラー"));
}

TEST_F(FileConversionTest, InputTooLargeForAWavIsRefusedBeforeAnythingIsWritten) {
  {
    File big;
    ASSERT_TRUE(big.Open(in, File::modeCreate | File::modeWrite));
    // Sets the length without writing 4 GiB. The block ends the life of big before the conversion
    // opens the same path.
    big.SetLength(4ull << 30);  // sparse
  }
  // The choice never rules out RF64, so the 32-bit sizes set the limit, and 4 GiB is one more than
  // such a field can hold.
  EXPECT_EQ(Convert(kStereo16, 0, 0, ContainerChoice::never), StartResult::sizeRefused);
  EXPECT_THAT(sink.messages, ElementsAre("WAVファイルにできない大きさのファイルがあります"));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(FileConversionTest, InputShrunkToTheLeadingBytesIsRefused) {
  WriteBytes(in, {1, 2, 3});
  // Three bytes less a skip of three leave nothing to convert, so equality is refused too.
  EXPECT_EQ(Convert(kStereo16, 0, 3), StartResult::sizeRefused);
  EXPECT_THAT(sink.messages, ElementsAre("先頭削除サイズ以下の大きさのファイルがあります"));
  EXPECT_FALSE(std::filesystem::exists(out));
}

}  // namespace
}  // namespace sonalt
