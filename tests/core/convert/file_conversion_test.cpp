/*
 * Runs whole conversions on files in a temporary folder and compares the resulting WAV, the
 * messages and the outcome with worked values. Most tests go through the fixture's Convert, which
 * fills the header and settings, starts the conversion and joins the worker, so results are read
 * after the worker has ended. Faults are set up beforehand, by putting a FailingFile in place of
 * the input or output, or during the copy through the sink's onProgress callback. The expected
 * data come from StreamDelayed, which computes the bit delay independently of the chunks.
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

// The header's format fields as the panel's check fills them.
struct Format {
  int dataType;      // 0 PCM, 1 ADPCM
  int channelType;   // 0 stereo, 1 mono
  std::uint16_t bits;
  // This goes to the settings, not straight into the WAV header: for ADPCM it is 1 here, while the
  // file is expected to state 1024 or 512.
  std::uint32_t blockAlign;
  std::uint32_t byteRate;
};
// For PCM the block align is channels times bits / 8, here 2 * 16 / 8 = 4, and the byte rate is
// that times 44100.
constexpr Format kStereo16{0, 0, 16, 4, 4 * 44100};
constexpr Format kStereo8{0, 0, 8, 2, 2 * 44100};
constexpr Format kMono8{0, 1, 8, 1, 44100};
constexpr Format kAdpcmStereo{1, 0, 4, 1, 44100};

// The fixture owns everything a conversion refers to while it runs. A test that needs a second run
// puts a new FileConversion in place but keeps the paths and the sink, so it clears the sink's
// records itself where they matter.
class FileConversionTest : public testing::Test {
 protected:
  // Runs one conversion to its end; returns the result.
  StartResult Convert(const Format& f, std::uint32_t offsetBits, std::uint32_t topDelete = 0) {
    header.FormatTag = f.dataType == 0 ? 1 : 2;
    header.Channels = f.channelType == 0 ? 2 : 1;
    header.SampleRate = 44100;
    header.ByteRate = f.byteRate;
    header.BitsPerSample = f.bits;
    settings.Format = DataFormatOfRadio(f.dataType);
    settings.Channels = ChannelModeOfRadio(f.channelType);
    settings.BlockAlign = f.blockAlign;
    settings.InsertOffSet = offsetBits;
    settings.TopDeleteSize = topDelete;
    const StartResult r = conversion->StartFileConversion(in, out, header, settings, sink);
    // Join is called even when the start failed and no worker exists, so it must return in that
    // case too. The three checks below hold for failed starts as well: done is set and neither
    // file is marked open.
    conversion->Join();
    EXPECT_EQ(conversion->WorkerDone.load(), 1);
    EXPECT_EQ(conversion->InputOpen.load(), 0);
    EXPECT_EQ(conversion->OutputOpen.load(), 0);
    return r;
  }

  TempDir dir;
  std::string in = dir.Path("a.bin");
  std::string out = dir.Path("New_a.wav");
  CWaveHeader header;
  ConversionSettings settings;
  RecordingSink sink;
  // Declared last, so it is destroyed first, before the sink it reports to and the folder that
  // holds its files. The pointer lets a test swap in a new conversion or a derived one.
  std::unique_ptr<FileConversion> conversion = std::make_unique<FileConversion>();
};

// Twelve bits of delay need (12 - 1) / 8 + 1 = 2 tail bytes, so 3 input bytes become 5, and one
// zero pads them to whole frames of 2. Read with the lowest byte first, the input is 0x563412;
// shifted left by 12 it is 0x0563412000, which gives 00 20 41 63 05. The RIFF size is 36 + 6 = 42.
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
  EXPECT_EQ(conversion->Job.Outcome, ConvertOutcome::completed);
}

TEST_F(FileConversionTest, LeadingBytesDroppedAndSizesAsWorked) {
  WriteBytes(in, RandomBytes(10, 1));
  // Of 10 bytes 3 are dropped, and 5 bits of delay add one tail byte: 7 + 1 = 8, already two
  // frames of 4. With the 44 header bytes the file has 52.
  ASSERT_EQ(Convert(kStereo16, 5, 3), StartResult::workerStarted);
  const Bytes file = ReadBytes(out);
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
  // The header is 78 bytes: 12 for RIFF and WAVE, 8 + 50 for the format chunk, 8 for the start of
  // the data chunk. The RIFF size leaves out the first 8, hence 70 plus the data.
  ASSERT_EQ(file.size(), 78u + 2048u);
  EXPECT_EQ(Dword(file, 4), 2048u + 70u);
  EXPECT_EQ(Dword(file, 16), 50u);
  EXPECT_EQ(file[20], 2);  // format tag
  EXPECT_EQ(file[33], 4);  // block align 1024 for stereo
  const Bytes tail(file.begin() + 34, file.begin() + 70);
  EXPECT_THAT(Bytes(tail.begin(), tail.begin() + 6), ElementsAre(0x04, 0x00, 0x20, 0x00, 0xF4, 0x03));
  EXPECT_EQ(Bytes(file.begin() + 70, file.begin() + 74), (Bytes{'d', 'a', 't', 'a'}));
  EXPECT_EQ(Dword(file, 74), 2048u);

  // Mono ADPCM is not a panel state, but the header's rule holds: 512.
  conversion = std::make_unique<FileConversion>();
  ASSERT_EQ(Convert({1, 1, 4, 1, 44100}, 0), StartResult::workerStarted);
  // Byte 33 is the high byte of the block align: 512 is 0x0200 and gives 2, where 1024 or 0x0400
  // gave 4 for stereo.
  EXPECT_EQ(ReadBytes(out)[33], 2);
}

// The bits pushed out of one chunk must open the next, and those of the last chunk must end up in
// the tail.
TEST_F(FileConversionTest, ChunkBoundariesKeepTheStream) {
  struct Row {
    std::size_t length;
    unsigned bits;
  };
  // The rows cover a tail after an exactly full chunk, a shift by whole bytes, a carry into a
  // chunk of one byte, and a shift of a byte and a bit across two boundaries.
  constexpr Row kRows[] = {{kChunkBytes, 7}, {kChunkBytes + 1, 16}, {kChunkBytes + 1, 3}, {2 * kChunkBytes + 3, 9}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << row.length << " bytes, " << row.bits << " bits");
    const Bytes data = RandomBytes(row.length, static_cast<std::uint32_t>(row.length * row.bits));
    WriteBytes(in, data);
    conversion = std::make_unique<FileConversion>();
    // Mono 8 bit has frames of one byte, so no padding follows and the data must equal the delayed
    // stream exactly.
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
  // The positions show chunks of 4 MiB: 4 and 8 of 10 MiB give 40 and 80, and the remaining 2 MiB
  // give 100. The second 100 is the closing report.
  EXPECT_THAT(sink.progress, ElementsAre(0, 40, 80, 100, 100));

  sink.progress.clear();
  conversion = std::make_unique<FileConversion>();
  ASSERT_EQ(Convert(kMono8, 0, 1'048'576), StartResult::workerStarted);
  // The divisor is now 11 MiB, the whole input plus the dropped 1 MiB. So 4, 8 and 9 MiB written
  // give 36, 72 and 81, and 100 comes from the closing report alone.
  EXPECT_THAT(sink.progress, ElementsAre(0, 36, 72, 81, 100));
}

TEST(ProgressPositionTest, DivisorIsSixtyFourBit) {
  // Where the 32-bit sum of the lengths wrapped to zero or a tiny number.
  EXPECT_EQ(ProgressPosition(1ull << 31, 0xFFFFFFFFull - 44 - 100, 100), 50);
  // The 44 header bytes count on both sides, so the divisor is not zero even for empty data: 44 of
  // 44 is 100.
  EXPECT_EQ(ProgressPosition(44, 0, 0), 100);
}

// An early stop leaves a WAV whose sizes describe what was written.
void ExpectDescribes(const Bytes& file, std::uint64_t dataBytes) {
  // Dword does not check its range, so the length has to be right before offsets 4 and 40 are
  // read. A failed ASSERT leaves just this helper; the calling test goes on.
  ASSERT_EQ(file.size(), 44u + dataBytes);
  EXPECT_EQ(Dword(file, 4), 36u + dataBytes);
  EXPECT_EQ(Dword(file, 40), dataBytes);
}

TEST_F(FileConversionTest, StopRequestAfterTheFirstChunk) {
  const Bytes data = RandomBytes(2 * kChunkBytes + 100, 4);
  WriteBytes(in, data);
  // Position 0 is reported before any data is written, so the first positive one means that the
  // first chunk is in the file. The request then has to be seen before the second.
  sink.onProgress = [this](int position) {
    if (position > 0) conversion->CancelRequest.store(1);
  };
  ASSERT_EQ(Convert(kStereo16, 0), StartResult::workerStarted);
  EXPECT_EQ(conversion->Job.Outcome, ConvertOutcome::cancelled);
  const Bytes file = ReadBytes(out);
  ExpectDescribes(file, kChunkBytes);
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + kChunkBytes, file.begin() + 44));
  EXPECT_THAT(sink.messages, testing::IsEmpty());
  EXPECT_EQ(ReadBytes(in), data) << "the input is never touched";
}

TEST_F(FileConversionTest, InputThatShrinksDuringTheCopy) {
  const Bytes data = RandomBytes(2 * kChunkBytes + 100, 5);
  WriteBytes(in, data);
  sink.onProgress = [this](int position) {
    if (position > 0 && position < 100) {
      // One and a half chunks remain, so the second read starts normally and comes up short.
      EXPECT_EQ(::truncate(in.c_str(), kChunkBytes + kChunkBytes / 2), 0);
    }
  };
  ASSERT_EQ(Convert(kStereo16, 3), StartResult::workerStarted);
  EXPECT_EQ(conversion->Job.Outcome, ConvertOutcome::shortRead);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルの読み込みに失敗しました\n"));
  const Bytes file = ReadBytes(out);
  // The half chunk that was read is not written, and neither is the tail byte for the 3 bits. The
  // expected stream is one byte longer for that reason, and the comparison runs over the file's
  // length.
  ExpectDescribes(file, kChunkBytes);
  const Bytes expected = StreamDelayed(Bytes(data.begin(), data.begin() + kChunkBytes), 3);
  EXPECT_TRUE(std::equal(file.begin() + 44, file.end(), expected.begin()));
}

TEST_F(FileConversionTest, WriteFailureDuringTheCopy) {
  const Bytes data = RandomBytes(2 * kChunkBytes + 2, 6);
  WriteBytes(in, data);
  auto failing = std::make_unique<FailingFile>();
  // FailingFile fails on this one count and lets later writes through, so the sizes in the header
  // can still be corrected after the failure.
  failing->failWrite = 3;  // the header, the first chunk, then the second chunk fails
  failing->cause = FileException::diskFull;
  // The replacement has to be in place before the start, since the conversion itself opens the
  // file.
  conversion->OutputFile = std::move(failing);
  ASSERT_EQ(Convert(kStereo8, 0), StartResult::workerStarted);
  EXPECT_EQ(conversion->Job.Outcome, ConvertOutcome::fileError);
  EXPECT_THAT(sink.messages, ElementsAre("予期しないエラーが発生しました\nエラー内容： ディスク フル"));
  ExpectDescribes(ReadBytes(out), kChunkBytes);
}

TEST_F(FileConversionTest, ReadFailureAndCausesOutsideTheTable) {
  struct Row {
    int cause;
    std::vector<std::string> messages;
    std::uint32_t exitCode;
  };
  // A cause without an entry still gets a message with a general text, while none suppresses the
  // message and shows in the exit code instead.
  const Row kRows[] = {
      {FileException::hardIO, {"予期しないエラーが発生しました\nエラー内容： ハードウェア エラー"}, 0},
      {42, {"予期しないエラーが発生しました\nエラー内容： Unknown Error"}, 0},
      {FileException::none, {}, 1},  // no message, exit code 1
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.cause);
    WriteBytes(in, RandomBytes(kChunkBytes + 10, 7));
    RecordingSink local;
    auto failing = std::make_unique<FailingFile>();
    // The input is one chunk and 10 bytes, so the first read fills a chunk that gets written and
    // the second one throws.
    failing->failRead = 2;
    failing->cause = row.cause;
    FileConversion c;
    c.InputFile = std::move(failing);
    ASSERT_EQ(c.StartFileConversion(in, out, header, settings, local), StartResult::workerStarted);
    c.Join();
    EXPECT_EQ(local.messages, row.messages);
    EXPECT_EQ(c.WorkerDone.load(), 1);
    ExpectDescribes(ReadBytes(out), kChunkBytes);

    // ConvertThreadProc's own exit code, called on this thread.
    auto again = std::make_unique<FailingFile>();
    again->failRead = 1;
    again->cause = row.cause;
    FileConversion d;
    d.InputFile = std::move(again);
    // The direct call skips StartFileConversion, so the test does its part by hand: open both
    // files, set the open flags and fill the job. No header is written, as only the exit code and
    // WorkerDone matter here.
    ASSERT_TRUE(d.InputFile->Open(in, File::modeRead));
    ASSERT_TRUE(d.OutputFile->Open(out, File::modeCreate | File::modeWrite));
    d.InputOpen = 1;
    d.OutputOpen = 1;
    // The copy brings over the values from the finished run, but its pointers still lead to c.
    // They are all set anew below, so that the call works on the files, flags and buffer of d.
    d.Job = c.Job;
    d.Job.InputFile = d.InputFile.get();
    d.Job.OutputFile = d.OutputFile.get();
    d.Job.InputOpen = &d.InputOpen;
    d.Job.OutputOpen = &d.OutputOpen;
    d.Job.WorkerDone = &d.WorkerDone;
    d.Job.CancelRequest = &d.CancelRequest;
    d.Job.StubBuf = d.StubBuf.data();
    d.Job.ProgressBar = &local;
    // Cleared first, so that the 1 checked after the call must have been set by ConvertThreadProc.
    d.WorkerDone = 0;
    EXPECT_EQ(ConvertThreadProc(&d.Job), row.exitCode);
    EXPECT_EQ(d.WorkerDone.load(), 1);
  }
}

TEST_F(FileConversionTest, NoMessageForAFailureAfterAStopRequest) {
  // Less than a chunk: the request, made as the copy starts, is only seen
  // when the write fails.
  WriteBytes(in, RandomBytes(100, 8));
  auto failing = std::make_unique<FailingFile>();
  failing->failWrite = 2;  // the header, then the data
  conversion->OutputFile = std::move(failing);
  sink.onProgress = [this](int position) {
    if (position == 0) conversion->CancelRequest.store(1);
  };
  ASSERT_EQ(Convert(kStereo8, 0), StartResult::workerStarted);
  // The outcome still names the file error and not the cancellation; the stop request just keeps
  // the message from being shown.
  EXPECT_EQ(conversion->Job.Outcome, ConvertOutcome::fileError);
  EXPECT_THAT(sink.messages, testing::IsEmpty());
  // No data went out, so what remains is a bare header of 44 bytes with a RIFF size of 36 and a
  // data size of 0.
  ExpectDescribes(ReadBytes(out), 0);
}

TEST_F(FileConversionTest, OpenFailuresEndWithTheirMessage) {
  // Input missing: nothing else is opened or created.
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::inputNotOpened);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\nファイル未定義"));
  EXPECT_FALSE(std::filesystem::exists(out));

  // Output folder missing: the input is closed again.
  sink.messages.clear();
  WriteBytes(in, {1, 2, 3, 4});
  out = dir.Path("no/such/New_a.wav");
  // The same conversion object is started again after its failed start, which must leave it ready
  // for use.
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::outputNotOpened);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\nファイル未定義"));
  EXPECT_FALSE(conversion->InputFile->IsOpen());
}

TEST_F(FileConversionTest, OutputLockedByAnotherWriterIsNotEmptied) {
  WriteBytes(in, {1, 2, 3, 4});
  WriteBytes(out, {9, 9, 9});
  File other;
  // modeNoTruncate keeps the three bytes while this second File holds the output open. The
  // conversion must therefore get its lock before it empties the file; truncating as part of the
  // open would destroy data that another writer still uses.
  ASSERT_TRUE(other.Open(out, File::modeReadWrite | File::modeCreate | File::modeNoTruncate));
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::outputNotOpened);
  EXPECT_THAT(sink.messages,
              ElementsAre("ファイルをオープンできません\nSHARE.EXE 未ロードまたは共有領域ロック済み"));
  EXPECT_EQ(ReadBytes(out), (Bytes{9, 9, 9}));
}

TEST_F(FileConversionTest, HeaderWriteFailureIsLikeAnOutputNotOpened) {
  for (const int failOn : {1, 2, 3}) {  // the ADPCM header takes three writes
    SCOPED_TRACE(failOn);
    WriteBytes(in, RandomBytes(100, 9));
    sink.messages.clear();
    // A new conversion and a new FailingFile restart the write count, so failOn picks the first,
    // second or third header write in turn.
    conversion = std::make_unique<FileConversion>();
    auto failing = std::make_unique<FailingFile>();
    failing->failWrite = failOn;
    conversion->OutputFile = std::move(failing);
    EXPECT_EQ(Convert(kAdpcmStereo, 0), StartResult::outputNotOpened);
    EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\nディスク フル"));
    // Both files were open when the header failed, so both have to be closed again, and no worker
    // may have been started.
    EXPECT_FALSE(conversion->InputFile->IsOpen());
    EXPECT_FALSE(conversion->OutputFile->IsOpen());
    EXPECT_EQ(conversion->WorkerStarted.load(), 0);
  }
}

// Stands in for a system that refuses a new thread: the files are opened and the header is written
// as usual, then the start of the worker reports failure.
class NoThreadConversion : public FileConversion {
 protected:
  bool StartWorker() override { return false; }
};

TEST_F(FileConversionTest, WorkerThatCannotStartIsNotWaitedFor) {
  WriteBytes(in, RandomBytes(100, 10));
  conversion = std::make_unique<NoThreadConversion>();
  // Convert also joins here, so the test would hang if the conversion waited for a worker that
  // does not exist.
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::outputNotOpened);
  EXPECT_EQ(conversion->WorkerStarted.load(), 0);
  EXPECT_FALSE(conversion->ConvertThread.joinable());
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\n未定義エラー"));
}

TEST_F(FileConversionTest, InputTooLargeForAWavIsRefusedBeforeAnythingIsWritten) {
  {
    File big;
    ASSERT_TRUE(big.Open(in, File::modeCreate | File::modeWrite));
    // 4 GiB is 2^32 bytes, one more than a 32-bit size field can hold, even before the header is
    // added.
    big.SetLength(4ull << 30);  // sparse
  }
  EXPECT_EQ(Convert(kStereo16, 0), StartResult::sizeRefused);
  EXPECT_THAT(sink.messages, ElementsAre("WAVファイルにできない大きさのファイルがあります"));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST_F(FileConversionTest, InputShrunkToTheLeadingBytesIsRefused) {
  WriteBytes(in, {1, 2, 3});
  // The limit is inclusive: 3 bytes with 3 to drop leave no data, so equal sizes are refused as
  // well.
  EXPECT_EQ(Convert(kStereo16, 0, 3), StartResult::sizeRefused);
  EXPECT_THAT(sink.messages, ElementsAre("先頭削除サイズ以下の大きさのファイルがあります"));
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Shifted by 4 bits, 0x3412 becomes 0x34120, or 20 41 03. With a block align of 3 the message
// appears and the third byte is left out, so the data stay at 2 bytes, without padding to a
// multiple of 3.
TEST_F(FileConversionTest, AbnormalBlockAlignIsReportedAndGivesNoTail) {
  WriteBytes(in, {0x12, 0x34});
  ASSERT_EQ(Convert({0, 0, 16, 3, 44100}, 4), StartResult::workerStarted);
  EXPECT_THAT(sink.messages, ElementsAre("ブロックデータサイズが異常です（3）"));
  const Bytes file = ReadBytes(out);
  EXPECT_EQ(Dword(file, 40), 2u);
  EXPECT_EQ(Bytes(file.begin() + 44, file.end()), (Bytes{0x20, 0x41}));
}

}  // namespace
}  // namespace sonalt

namespace sonalt {
namespace {

TEST_F(FileConversionTest, BlockAlignIsAskedOnlyOnceTheInputIsOpen) {
  settings.Format = DataFormat::pcm;
  settings.BlockAlign = 1;  // stands until the callback answers
  int asked = 0;
  // The callback checks its own timing: when it runs, the input must already be marked open. It is
  // passed to StartFileConversion directly because Convert has no parameter for it.
  const auto blockAlign = [&] {
    ++asked;
    EXPECT_EQ(conversion->InputOpen.load(), 1) << "asked before the input was opened";
    return 4u;
  };
  // No input: nothing to ask for, and only the open failure is shown.
  EXPECT_EQ(conversion->StartFileConversion(in, out, header, settings, sink, blockAlign),
            StartResult::inputNotOpened);
  EXPECT_EQ(asked, 0);
  EXPECT_THAT(sink.messages, ElementsAre("ファイルをオープンできません\nファイル未定義"));

  WriteBytes(in, {1, 2, 3, 4, 5});
  ASSERT_EQ(conversion->StartFileConversion(in, out, header, settings, sink, blockAlign),
            StartResult::workerStarted);
  conversion->Join();
  EXPECT_EQ(asked, 1);
  const Bytes file = ReadBytes(out);
  EXPECT_EQ(file[32], 4) << "the header takes the answer";
  // Five bytes fill up to two frames of 4. With the earlier block align of 1 they would have
  // stayed 5, so the answer must arrive before the sizes are worked out.
  EXPECT_EQ(Dword(file, 40), 8u) << "and the padding to whole frames of 4";
}

}  // namespace
}  // namespace sonalt
