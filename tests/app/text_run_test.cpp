// The text run end to end: button 1028, the worker thread with its window
// calls carried to the test's thread, the clash question asked from the
// worker, the summary line and the final count.

#include <string>
#include <vector>

#include "tests/app/run_fixture.h"

namespace sonalt::testing {
namespace {

class DialogTextRunTest : public RunTest {
 protected:
  // Mono 8 bit at 8000 Hz: one byte a sample, 8000 bytes a second.
  void SetMono8At8000() {
    ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, "8000"));
    ASSERT_TRUE(dialog->UserClick(kRadioMonoId));
    ASSERT_TRUE(dialog->UserClick(kRadio8BitId));
  }
  static std::string Mono8Wav(const std::string& samples) {
    return PcmHeader(1, 8000, 8000, 1, 8, static_cast<std::uint32_t>(samples.size())) + samples;
  }
  void ClickText() { ASSERT_TRUE(dialog->UserClick(kTextButtonId)); }
};

TEST_F(DialogTextRunTest, DecodesEachFileUnderItsNameAndReportsTheCount) {
  OpenForRun();
  SetMono8At8000();
  const fs::path a = Input("a.txt", "1, 2\r\n300");  // 300 is clamped to 255
  const fs::path b = Input("b.backup", "-5 65");     // a negative 8-bit value is 0
  const fs::path dot = Input(".txt", "9");
  Choose({dot, b, a});

  ClickText();
  FinishWorker();

  EXPECT_EQ(ReadBytes(out / "New_a.wav"), Mono8Wav("\x01\x02\xff"));
  EXPECT_EQ(ReadBytes(out / "New_b.backup.wav"), Mono8Wav(std::string("\x00\x41", 2)));
  EXPECT_EQ(ReadBytes(out / "New_.txt.wav"), Mono8Wav("\x09"));
  EXPECT_EQ(Text(kStatusEditId), "◎ 3 個のファイルをデコード処理しました。");
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"終了しました。\n　[6]個のデータを変換しました。"});
  // Each file moves the bar by its share, 100 / 3, cut to whole steps:
  // 33, 66, 99.
  EXPECT_EQ(dialog->ProgressBar->GetPos(), 99);
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(WorkerBusy, 0);
  EXPECT_EQ(WorkerThread.load(), nullptr);
}

struct ClashRow {
  const char* label;
  bool autoSerial;
  int presentSerials;  // besides New_a.wav: (0), (1), ... already there
  int answer;          // to the overwrite question (serial names off)
  std::string newA;    // New_a.wav afterwards: "old", or the samples of a file
  std::vector<std::string> serials;  // names that receive a.txt's then a.csv's samples
  std::string status;
  // By name: a byte dump would read the padding.
  friend void PrintTo(const ClashRow& row, std::ostream* os) { *os << row.label; }
};

class DialogTextClashTest : public DialogTextRunTest, public ::testing::WithParamInterface<ClashRow> {};

// a.txt and a.csv both map to New_a.wav, which is there before the run.
TEST_P(DialogTextClashTest, ResolvesClashesByTheQuestionOrBySerialNames) {
  const ClashRow& row = GetParam();
  OpenForRun();
  SetMono8At8000();
  SetAutoSerial(row.autoSerial);
  WriteBytes(out / "New_a.wav", "old");
  for (int n = 0; n < row.presentSerials; ++n) WriteBytes(out / ("New_a(" + std::to_string(n) + ").wav"), "old");
  const fs::path txt = Input("a.txt", "1");
  const fs::path csv = Input("a.csv", "2");
  Choose({csv, txt});  // list order: a.txt, a.csv

  if (!row.autoSerial) {
    const std::string question = "[ " + (out / "New_a.wav").string() + " ]\n同名のファイルがあります。上書きしますか？";
    host.AnswerMessageBox(row.answer, question);
    host.AnswerMessageBox(row.answer, question);
  }
  ClickText();
  FinishWorker();

  const char* samples[] = {"\x01", "\x02"};
  for (std::size_t i = 0; i < row.serials.size(); ++i) {
    SCOPED_TRACE(row.serials[i]);
    EXPECT_EQ(ReadBytes(out / row.serials[i]), Mono8Wav(samples[i]));
  }
  EXPECT_EQ(ReadBytes(out / "New_a.wav"), row.newA == "old" ? row.newA : Mono8Wav(row.newA));
  if (!row.autoSerial) {
    for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(host.Messages()[i].style, 0x124u);
  }
  EXPECT_EQ(Text(kStatusEditId), row.status);
  if (row.presentSerials == 1000) {
    EXPECT_TRUE(TraceCapture::Contains("※　連番ファイル名が作成できませんでした。\n " + (out / "New_a(999).wav").string()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Clashes, DialogTextClashTest,
    ::testing::Values(
        ClashRow{"SerialNames", true, 0, 0, "old", {"New_a(0).wav", "New_a(1).wav"},
                 "◎ 2 個のファイルをデコード処理しました。"},
        // The declined files still count among the files of the summary.
        ClashRow{"DeclinedTwice", false, 0, IDNO, "old", {}, "◎ 2 個のファイルをデコード処理しました。"},
        // a.csv meets a.txt's output and overwrites it in turn.
        ClashRow{"OverwrittenTwice", false, 0, IDYES, "\x02", {}, "◎ 2 個のファイルをデコード処理しました。"},
        // No free serial name: nothing is written and each counts as failed.
        ClashRow{"NoFreeSerialName", true, 1000, 0, "old", {}, "※　2 個のファイルのデコードに失敗しました。"}),
    [](const auto& row) { return std::string(row.param.label); });

// The text run with the same things at the output name: the input
// through a link is refused and counted as failed (no question); a link
// elsewhere is replaced on Yes and never written through.
TEST_F(DialogTextRunTest, AnOutputThatIsItsInputIsRefusedAndALinkIsReplacedNotWrittenThrough) {
  OpenForRun();
  SetMono8At8000();
  SetAutoSerial(false);
  const fs::path a = Input("a.txt", "1 2 3");
  const fs::path victim = in / "victim.txt";
  const fs::path output = out / "New_a.wav";
  for (const StandsRow& row : kStandsRows) {
    SCOPED_TRACE(row.label);
    host.ClearMessages();
    PlaceAtOutput(row.stands, a, victim, in / "nowhere", output);
    const bool refused = IsTheInput(row.stands);
    Choose({a});
    if (!refused) host.AnswerMessageBox(IDYES, "[ " + output.string() + " ]");
    ClickText();
    FinishWorker();
    EXPECT_EQ(ReadBytes(a), "1 2 3") << "the input is untouched";
    EXPECT_EQ(ReadBytes(victim), "victim");
    EXPECT_FALSE(fs::exists(in / "nowhere"));
    if (refused) {
      EXPECT_EQ(row.stands == Stands::linkToInput, fs::is_symlink(output)) << "what stood there stays";
      EXPECT_EQ(Text(kStatusEditId), "※　1 個のファイルのデコードに失敗しました。");
      EXPECT_TRUE(TraceCapture::Contains("[ " + output.string() + " ]\n出力ファイルが入力ファイルと同じファイルです。"));
    } else {
      EXPECT_FALSE(fs::is_symlink(output));
      EXPECT_EQ(ReadBytes(output), Mono8Wav("\x01\x02\x03"));
    }
    for (const auto& e : fs::directory_iterator(out)) EXPECT_NE(e.path().filename().string()[0], '.');
  }
}

TEST_F(DialogTextRunTest, AVanishedInputCountsAsAFailureAndCreatesNoOutput) {
  OpenForRun();
  SetMono8At8000();
  const fs::path kept = Input("kept.txt", "7 8 9");
  const fs::path gone = Input("gone.txt", "1");
  Choose({gone, kept});
  fs::remove(gone);

  ClickText();
  FinishWorker();

  EXPECT_EQ(ReadBytes(out / "New_kept.wav"), Mono8Wav("\x07\x08\x09"));
  EXPECT_FALSE(fs::exists(out / "New_gone.wav"));
  EXPECT_EQ(Text(kStatusEditId), "※　1 個のファイルのデコードに失敗しました。");
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"終了しました。\n　[3]個のデータを変換しました。"});
}

TEST_F(DialogTextRunTest, SixteenBitSamplesAndAHeaderForTheStereoPanel) {
  OpenForRun();
  ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, "8000"));
  ASSERT_TRUE(dialog->UserClick(kRadioStereoId));
  ASSERT_TRUE(dialog->UserClick(kRadio16BitId));
  Choose({Input("s.txt", "-1 258 99999")});  // 99999 saturates at 32767

  ClickText();
  FinishWorker();

  const std::string samples = std::string("\xff\xff\x02\x01\xff\x7f", 6);
  EXPECT_EQ(ReadBytes(out / "New_s.wav"), PcmHeader(2, 8000, 32000, 4, 16, 6) + samples);
}

TEST_F(DialogTextRunTest, ASecondClickBeforeTheWorkerHasBegunStartsNothing) {
  OpenForRun();
  SetMono8At8000();
  Choose({Input("a.txt", "1 2")});

  ClickText();
  // The worker cannot switch the buttons off before this thread serves it.
  ASSERT_TRUE(dialog->GetDlgItem(kTextButtonId)->IsWindowEnabled());
  ASSERT_TRUE(dialog->UserClick(kTextButtonId));
  FinishWorker();
  host.ProcessPending();

  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"終了しました。\n　[2]個のデータを変換しました。"});
  EXPECT_FALSE(dialog->TextThread.Joinable());
}

TEST_F(DialogTextRunTest, ARawRunStartedBeforeTheWorkerHasBegunKeepsItsButtonsOff) {
  OpenForRun();
  SetMono8At8000();
  Choose({Input("a.txt", "1 2")});

  ClickText();
  // Execute is still enabled until the worker is served.
  ASSERT_TRUE(dialog->UserClick(kExecuteButtonId));
  ASSERT_TRUE(RunTimerArmed());
  FinishWorker();
  host.ProcessPending();
  EXPECT_FALSE(ButtonsEnabled()) << "the raw run still goes on";

  host.AnswerMessageBox(IDOK, "実行完了しました");
  DriveRun();
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(ReadBytes(out / "New_a.wav"), Mono8Wav("\x01\x02"));
  EXPECT_EQ(ReadBytes(out / "New_a(0).wav"), Mono8Wav("1 2"));
}

}  // namespace
}  // namespace sonalt::testing
