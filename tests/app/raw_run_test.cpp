// The raw-file run end to end: "参照", "実行", the run timer's ticks, the
// copy worker on its thread, and closing the dialog in the middle of a copy.

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "core/wave/wave_layout.h"
#include "tests/app/run_fixture.h"

namespace sonalt::testing {
namespace {

constexpr std::string_view kOverwriteQuestion = "]\n同名のファイルがあります。上書きしますか？";
constexpr unsigned kQuestionStyle = 0x124;  // Yes/No, question icon, No the default

class RawRunTest : public RunTest {
 protected:
  // Stereo 16 bit at 44100 Hz: PCM, 4 bytes a frame, 176400 bytes a second.
  void SetStereo16At44100() {
    ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, "44100"));
    ASSERT_TRUE(dialog->UserClick(kRadioStereoId));
    ASSERT_TRUE(dialog->UserClick(kRadio16BitId));
  }
  // The output of data as that panel writes it: padded to whole frames.
  static std::string Stereo16Wav(const std::string& data) {
    std::string padded = data;
    padded.resize((data.size() + 3) / 4 * 4, '\0');
    return PcmHeader(2, 44100, 176400, 4, 16, static_cast<std::uint32_t>(padded.size())) + padded;
  }
  void Execute() { ASSERT_TRUE(dialog->UserClick(kExecuteButtonId)); }
};

TEST_F(RawRunTest, ConvertsEachFileAndSkipsTheOneWhoseOutputExistsWhenTheAnswerIsNo) {
  OpenForRun();
  SetStereo16At44100();
  SetAutoSerial(false);
  const fs::path a = Input("a.bin", "0123456789");
  const fs::path b = Input("b.dat", "bbbb");
  const fs::path c = Input("c.bin", "cc");
  WriteBytes(out / "New_b.wav", "keep me");
  Choose({c, b, a});  // the dialog swaps the first and the last: a, b, c
  EXPECT_EQ(Text(kFileNameEditId), " \"" + a.string() + "\",\"" + b.string() + "\",\"" + c.string() + "\",");

  Execute();
  EXPECT_FALSE(ButtonsEnabled()) << "a run switches the command buttons off";
  ASSERT_TRUE(RunTimerArmed());
  EXPECT_EQ(host.TimerPeriod(*dialog, dialog->RunTimerId), 100u);

  // The first tick starts a's worker, which then waits for the window to
  // take its first progress value; ticks meanwhile do nothing.
  host.FireTimer(*dialog, dialog->RunTimerId);
  EXPECT_EQ(Text(kStatusEditId), "a.bin を処理中");
  ASSERT_EQ(dialog->Conversion.WorkerDone, 0);
  const int indexWhileCopying = dialog->Conversion.FileIndex;
  host.FireTimer(*dialog, dialog->RunTimerId);
  EXPECT_EQ(dialog->Conversion.FileIndex, indexWhileCopying);

  host.AnswerMessageBox(IDNO, "[ " + b.string() + " ]");
  host.AnswerMessageBox(IDOK, "実行完了しました");
  DriveRun();

  EXPECT_EQ(ReadBytes(out / "New_a.wav"), Stereo16Wav("0123456789"));
  EXPECT_EQ(ReadBytes(out / "New_b.wav"), "keep me");
  EXPECT_EQ(ReadBytes(out / "New_c.wav"), Stereo16Wav("cc"));
  ASSERT_EQ(host.Messages().size(), 2u);
  EXPECT_NE(host.Messages()[0].text.find(kOverwriteQuestion), std::string::npos);
  EXPECT_EQ(host.Messages()[0].style, kQuestionStyle);
  EXPECT_EQ(Text(kStatusEditId), "実行完了しました");
  EXPECT_EQ(dialog->ProgressBar->GetPos(), 100);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_FALSE(RunTimerArmed());
}

// Another run takes the output name while the copy runs (after the step
// found it free): what it wrote stays, and this file takes the next free
// serial name, with serial names on or off (the dialog cannot ask then).
TEST_F(RawRunTest, ANameTakenWhileTheFileIsWrittenIsNotReplaced) {
  for (const bool serial : {true, false}) {
    SCOPED_TRACE(serial ? "serial names" : "asking");
    fs::remove_all(out);
    fs::create_directories(out);
    OpenForRun();
    SetStereo16At44100();
    SetAutoSerial(serial);
    Choose({Input("a.bin", "0123456789")});
    const std::size_t before = host.Messages().size();
    Execute();
    host.FireTimer(*dialog, dialog->RunTimerId);  // a's worker waits for its first progress value
    ASSERT_EQ(dialog->Conversion.WorkerDone, 0);
    WriteBytes(out / "New_a.wav", "theirs");
    host.AnswerMessageBox(IDOK, "実行完了しました");
    DriveRun();
    EXPECT_EQ(ReadBytes(out / "New_a.wav"), "theirs");
    EXPECT_EQ(ReadBytes(out / "New_a(0).wav"), Stereo16Wav("0123456789"));
    EXPECT_EQ(host.Messages().size(), before + 1) << "only the run's end is told";
  }
}

TEST_F(RawRunTest, ASingleChoiceIsShownWholeAndACancelledOneChangesNothing) {
  OpenForRun();
  const fs::path a = Input("a.bin", "a");
  Choose({a});
  EXPECT_EQ(Text(kFileNameEditId), a.string());
  EXPECT_EQ(dialog->InputList.Paths, std::vector<std::string>{a.string()});
  EXPECT_EQ(dialog->InputList.Sizes, std::vector<std::uint64_t>{1});
  EXPECT_EQ(dialog->InputList.OutPath, (out / "New_a.wav").string());
  EXPECT_EQ(dialog->ReadFolder, in.string());
  EXPECT_EQ(dialog->HasFiles, 1);
  EXPECT_TRUE(dialog->SelectedFiles.empty());

  host.CancelOpenFiles();
  ASSERT_TRUE(dialog->UserClick(kBrowseButtonId));
  EXPECT_EQ(host.OpenRequests().back().startFolder, in.string());
  EXPECT_TRUE(host.OpenRequests().back().allowMultiSelect);
  EXPECT_EQ(Text(kFileNameEditId), a.string());
  EXPECT_EQ(dialog->InputList.Count, 1);
  EXPECT_EQ(dialog->HasFiles, 1);
}

struct SerialRow {
  const char* label;
  int present;  // New_a.wav and this many serial names (0), (1), ... exist
  const char* expectedName;  // nullptr: no free name, the file is skipped
  // By name: a byte dump would read the padding.
  friend void PrintTo(const SerialRow& row, std::ostream* os) { *os << row.label; }
};

class RawSerialTest : public RawRunTest, public ::testing::WithParamInterface<SerialRow> {};

TEST_P(RawSerialTest, TakesTheFirstFreeSerialNameOrSaysThereIsNone) {
  const SerialRow& row = GetParam();
  OpenForRun();
  SetStereo16At44100();
  SetAutoSerial(true);
  const fs::path a = Input("a.bin", "abcd");
  WriteBytes(out / "New_a.wav", "old");
  for (int n = 0; n < row.present; ++n) WriteBytes(out / ("New_a(" + std::to_string(n) + ").wav"), "old");
  Choose({a});

  if (row.expectedName == nullptr) {
    const std::string text = "※　連番ファイル名が作成できませんでした。\n " + (out / "New_a.wav").string() + "\n";
    host.AnswerMessageBox(IDOK, text);
  }
  host.AnswerMessageBox(IDOK, "実行完了しました");
  Execute();
  DriveRun();

  EXPECT_EQ(ReadBytes(out / "New_a.wav"), "old");
  if (row.expectedName != nullptr) {
    EXPECT_EQ(ReadBytes(out / row.expectedName), Stereo16Wav("abcd"));
    EXPECT_EQ(host.Messages().size(), 1u);
  } else {
    EXPECT_EQ(host.Messages().size(), 2u);
    EXPECT_TRUE(TraceCapture::Contains("※　連番ファイル名が作成できませんでした。"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1001)
        << "nothing was written";
  }
  EXPECT_EQ(Text(kStatusEditId), "実行完了しました");
}

INSTANTIATE_TEST_SUITE_P(Names, RawSerialTest,
                         ::testing::Values(SerialRow{"first", 0, "New_a(0).wav"},
                                           SerialRow{"second", 1, "New_a(1).wav"},
                                           SerialRow{"none", 1000, nullptr}),
                         [](const auto& row) { return std::string(row.param.label); });

struct RefusalRow {
  const char* label;
  std::uint64_t size;     // of the one input; 0: no selection at all
  const char* topDelete;  // edit 1027
  std::string_view message;
  // By name: a byte dump would read the padding.
  friend void PrintTo(const RefusalRow& row, std::ostream* os) { *os << row.label; }
};

class RawRefusalTest : public RawRunTest, public ::testing::WithParamInterface<RefusalRow> {};

TEST_P(RawRefusalTest, ExecuteRefusesTheWholeRun) {
  const RefusalRow& row = GetParam();
  OpenForRun();
  SetStereo16At44100();
  if (row.size != 0) {
    const fs::path p = in / "big.bin";
    WriteBytes(p, "");
    // Sparse: a length past 4 GiB takes no disk space.
    ASSERT_EQ(::truncate(p.c_str(), static_cast<off_t>(row.size)), 0);
    Choose({p});
  }
  ASSERT_TRUE(dialog->UserSetText(kTopDeleteEditId, row.topDelete));

  host.AnswerMessageBox(IDOK, std::string(row.message));
  Execute();

  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{std::string(row.message)});
  EXPECT_FALSE(RunTimerArmed());
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_FALSE(fs::exists(out / "New_big.wav"));
}

INSTANTIATE_TEST_SUITE_P(
    Checks, RawRefusalTest,
    ::testing::Values(RefusalRow{"NoSelection", 0, "0", "操作対象ファイルを選択してください"},
                      // A file past the RIFF size is no longer refused: it is written as RF64 (below).
                      RefusalRow{"ExactlyTopDeleteSize", 1000, "1000", "先頭削除サイズ以下の大きさのファイルがあります"}),
    [](const auto& row) { return std::string(row.param.label); });

TEST_F(RawRunTest, OffsetOf17SkipsEveryFileWithItsMessageAndStillCompletes) {
  OpenForRun();
  SetStereo16At44100();
  Choose({Input("a.bin", "aaaa"), Input("b.bin", "bbbb")});
  ASSERT_TRUE(dialog->UserSetText(kOffsetComboId, "17"));

  host.AnswerMessageBox(IDOK, "記録用オフセット値が不正です [17]");
  host.AnswerMessageBox(IDOK, "記録用オフセット値が不正です [17]");
  host.AnswerMessageBox(IDOK, "実行完了しました");
  Execute();
  DriveRun();

  EXPECT_EQ(host.Messages().size(), 3u);
  EXPECT_FALSE(fs::exists(out / "New_a.wav"));
  EXPECT_FALSE(fs::exists(out / "New_b.wav"));
  EXPECT_EQ(Text(kStatusEditId), "実行完了しました");
  EXPECT_TRUE(ButtonsEnabled());
}

TEST_F(RawRunTest, ExecuteReadsAnOutOfRangeTransferRateOnceAndStillRuns) {
  OpenForRun();
  SetStereo16At44100();
  Choose({Input("a.bin", "aaaa")});
  ASSERT_TRUE(dialog->UserSetText(kTransRateEditId, "999"));

  host.AnswerMessageBox(IDOK, "1000 から 800000 までの整数を入力してください。");
  host.AnswerMessageBox(IDOK, "実行完了しました");
  Execute();
  EXPECT_EQ(Text(kTransRateEditId), "176400") << "the previous rate is shown again";
  DriveRun();

  EXPECT_EQ(host.MessageTexts(),
            (std::vector<std::string>{"1000 から 800000 までの整数を入力してください。", "実行完了しました"}));
  EXPECT_EQ(ReadBytes(out / "New_a.wav"), Stereo16Wav("aaaa"));
}

TEST_F(RawRunTest, AnOutputThatCannotBeCreatedEndsTheRunAtThatFile) {
  OpenForRun();
  SetStereo16At44100();
  const fs::path a = Input("a.bin", "aaaa");
  const fs::path b = Input("b.bin", "bbbb");
  const fs::path c = Input("c.bin", "cccc");
  SetAutoSerial(false);
  fs::create_directory(out / "New_b.wav");  // exists, and no file can be made of it
  Choose({c, b, a});

  host.AnswerMessageBox(IDYES, "[ " + b.string() + " ]");
  host.AnswerMessageBox(IDOK, "ファイルをオープンできません\n");
  Execute();
  DriveRun();

  EXPECT_EQ(ReadBytes(out / "New_a.wav"), Stereo16Wav("aaaa"));
  EXPECT_FALSE(fs::exists(out / "New_c.wav"));
  EXPECT_EQ(host.Messages().size(), 2u) << "no completion message after an open failure";
  EXPECT_EQ(Text(kStatusEditId), "b.bin を処理中");
  EXPECT_EQ(dialog->Conversion.FileIndex, 1);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(dialog->Conversion.InputOpen, 0);
  EXPECT_EQ(dialog->Conversion.OutputOpen, 0);
}

// What stands at the output name: the input through a link is refused
// before the question; a link elsewhere is replaced on Yes, never written
// through, and a dangling one creates nothing where it points.
TEST_F(RawRunTest, AnOutputThatIsItsInputIsRefusedAndALinkIsReplacedNotWrittenThrough) {
  OpenForRun();
  SetStereo16At44100();
  SetAutoSerial(false);
  const fs::path a = Input("a.bin", "abcdefgh");
  const fs::path victim = in / "victim.txt";
  const fs::path output = out / "New_a.wav";
  for (const StandsRow& row : kStandsRows) {
    SCOPED_TRACE(row.label);
    host.ClearMessages();
    PlaceAtOutput(row.stands, a, victim, in / "nowhere", output);
    const bool refused = IsTheInput(row.stands);
    Choose({a});
    if (refused) {
      host.AnswerMessageBox(IDOK, "[ " + output.string() + " ]\n出力ファイルが入力ファイルと同じファイルです。");
    } else {
      host.AnswerMessageBox(IDYES, "[ " + a.string() + " ]");
    }
    host.AnswerMessageBox(IDOK, "実行完了しました");
    Execute();
    DriveRun();
    EXPECT_EQ(host.PendingMessageAnswers(), 0u);
    EXPECT_EQ(ReadBytes(a), "abcdefgh") << "the input is untouched";
    EXPECT_EQ(ReadBytes(victim), "victim");
    EXPECT_FALSE(fs::exists(in / "nowhere"));
    if (refused) {
      EXPECT_EQ(row.stands == Stands::linkToInput, fs::is_symlink(output)) << "what stood there stays";
    } else {
      EXPECT_FALSE(fs::is_symlink(output));
      EXPECT_EQ(ReadBytes(output), Stereo16Wav("abcdefgh"));
    }
    for (const auto& e : fs::directory_iterator(out)) EXPECT_NE(e.path().filename().string()[0], '.');
  }
}

TEST_F(RawRunTest, AFreeSpaceQueryThatFailsLetsTheFileGoOn) {
  OpenForRun();
  SetStereo16At44100();
  Choose({Input("a.bin", "aaaa")});
  const std::string gone = (folder / "gone").string();  // no such folder: no volume to ask
  host.AnswerFolder(gone);
  ASSERT_TRUE(dialog->UserClick(kSelectFolderButtonId));

  host.AnswerMessageBox(IDOK, "ファイルをオープンできません\n");
  Execute();
  DriveRun();

  EXPECT_TRUE(TraceCapture::Contains("CheckDiskFree()"));
  ASSERT_EQ(host.Messages().size(), 1u) << "the free-space check did not decide";
  EXPECT_EQ(host.Messages()[0].text.find("ディスクの空きがありません"), std::string::npos);
}

TEST_F(RawRunTest, AFileAsLargeAsTheFreeSpacePassesAndOneByteLessEndsTheRun) {
  struct Row {
    std::uint64_t free;
    bool written;
  };
  constexpr std::uint64_t kSize = 10;
  constexpr Row kRows[] = {{kSize - 1, false}, {kSize, true}, {kSize + 1, true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.free);
    OpenForRun();
    SetStereo16At44100();
    Choose({Input("a.bin", "0123456789")});
    std::vector<std::string> asked;
    dialog->Conversion.FreeSpace = [&](const std::string& volume) {
      asked.push_back(volume);
      return std::optional<std::uint64_t>(row.free);
    };
    const std::string last = row.written ? "実行完了しました" : "ディスクの空きがありません。終了します";
    host.AnswerMessageBox(IDOK, last);
    Execute();
    DriveRun();

    EXPECT_EQ(asked, std::vector<std::string>{out.string()});
    EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{last});
    EXPECT_EQ(Text(kStatusEditId), row.written ? "実行完了しました" : "強制終了しました");
    EXPECT_EQ(fs::exists(out / "New_a.wav"), row.written);
    EXPECT_TRUE(ButtonsEnabled());
    host.ClearMessages();
    Destroy();
    fs::remove(out / "New_a.wav");
  }
}

TEST_F(RawRunTest, ClosingDuringALargeCopyStopsAfterTheChunkAndLeavesAValidShorterFile) {
  OpenForRun();
  SetStereo16At44100();
  constexpr std::size_t kChunk = 4'194'304;
  std::string data(10'485'760, '\0');
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 4096);
  Choose({Input("big.bin", data)});

  Execute();
  host.FireTimer(*dialog, dialog->RunTimerId);
  ASSERT_EQ(dialog->Conversion.WorkerDone, 0) << "the worker waits for its first progress value";

  host.AnswerMessageBox(IDOK, "スレッドを終了させます。");
  Destroy();

  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"スレッドを終了させます。"});
  EXPECT_EQ(dialog->Conversion.WorkerDone, 1);
  // One chunk got through, and its progress with it: (4 MiB + 44) x 100 /
  // (10 MiB + 44).
  EXPECT_EQ(dialog->ProgressBar->GetPos(), 40);
  const std::string written = ReadBytes(out / "New_big.wav");
  EXPECT_EQ(written, PcmHeader(2, 44100, 176400, 4, 16, kChunk) + data.substr(0, kChunk));
}

// A file beyond the WAV limit is written as RF64 (the panel's fmt chunk,
// the 64-bit sizes in ds64), and the status line says so; closing the
// dialog after the first chunk leaves an RF64 file that describes it.
TEST_F(RawRunTest, AFileBeyondTheWavLimitIsWrittenAsRf64AndTheStatusLineSaysSo) {
  OpenForRun();
  SetStereo16At44100();
  constexpr std::size_t kChunk = 4'194'304;
  const fs::path big = Input("big.bin", "");
  fs::resize_file(big, (4ull << 30) + 1);  // sparse
  Choose({big});

  Execute();
  EXPECT_TRUE(host.MessageTexts().empty()) << "no size refusal";
  host.FireTimer(*dialog, dialog->RunTimerId);
  ASSERT_EQ(dialog->Conversion.WorkerDone, 0) << "the worker waits for its first progress value";
  EXPECT_EQ(Text(kStatusEditId), "big.bin を処理中（WAVの4GiBを超えるのでRF64で書いています）");

  host.AnswerMessageBox(IDOK, "スレッドを終了させます。");
  Destroy();
  EXPECT_EQ(dialog->Conversion.WorkerDone, 1);
  const std::string written = ReadBytes(out / "New_big.wav");
  ASSERT_EQ(written.size(), 80 + kChunk);
  auto qword = [&](std::size_t at) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(written[at + static_cast<std::size_t>(i)]);
    return v;
  };
  EXPECT_EQ(written.substr(0, 16), "RF64" + Le32(0xFFFFFFFF) + "WAVE" + "ds64");
  EXPECT_EQ(qword(20), 72 + kChunk) << "the RIFF size";
  EXPECT_EQ(qword(28), kChunk) << "the data size";
  EXPECT_EQ(qword(36), kChunk / 4) << "the frames";
  // The panel's own fmt chunk and a data chunk whose size is in ds64.
  EXPECT_EQ(written.substr(48, 32), PcmHeader(2, 44100, 176400, 4, 16, 0).substr(12, 24) + "data" + Le32(0xFFFFFFFF));
}

}  // namespace
}  // namespace sonalt::testing
