// The sine run end to end: the right-button popup, the test-text dialog,
// the worker writing the text, the 100 ms refresh timer and "終了" during a
// run.

#include <algorithm>
#include <string>

#include "app/text_test_dlg.h"
#include "tests/app/run_fixture.h"

namespace sonalt::testing {
namespace {

constexpr std::string_view kDoneText = "テキストデータの作成が終了しました";

class SineRunTest : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    ResetTextTestState();
  }
  void TearDown() override {
    RunTest::TearDown();
    ResetTextTestState();
  }

  // Right click, the popup's one item, and the test dialog confirmed with
  // its defaults and the file path. The worker then waits for this thread.
  void StartSine(const fs::path& path) {
    ASSERT_TRUE(dialog->UserRightButtonUp({10, 20}));
    ASSERT_TRUE(host.IsPopupOpen());
    host.OnModal(kTextTestDialogId, [this, path](Dialog& test) {
      host.AnswerSaveFile(path.string());
      ASSERT_TRUE(test.UserClick(kOkId));
    });
    host.ChoosePopupItem(kTextTestCommandId);
    ASSERT_NE(dialog->SineTimerId, 0u);
  }

  // Serves the worker and ticks the sine timer until the timer has stopped.
  void DriveSine() {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (dialog->SineTimerId != 0) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the sine timer never stopped";
      host.RunUntil([] { return false; }, 5ms);
      host.FireTimer(*dialog, dialog->SineTimerId);
    }
  }
};

TEST_F(SineRunTest, WritesTheDefaultSineAndAnnouncesTheEnd) {
  OpenForRun();
  const fs::path text = out / "TextWave.txt";
  StartSine(text);
  const unsigned timer = dialog->SineTimerId;
  EXPECT_EQ(host.Popups().back().screen, (Point{110, 70}));
  EXPECT_EQ(host.Popups().back().menu.Items().at(0).text, "正弦波のテキストデータを出力");
  EXPECT_EQ(host.TimerPeriod(*dialog, dialog->SineTimerId), 100u);
  EXPECT_EQ(dialog->ProgressBar->GetPos(), 0);

  host.AnswerMessageBox(IDOK, std::string(kDoneText));
  DriveSine();
  ASSERT_TRUE(host.WaitForWorker(dialog->TextThread, 60s));

  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{std::string(kDoneText)});
  EXPECT_EQ(dialog->ProgressBar->GetPos(), 100);
  EXPECT_FALSE(dialog->HasTimer(timer));
  EXPECT_TRUE(ButtonsEnabled());

  const std::string written = ReadBytes(text);
  EXPECT_EQ(written.substr(0, 82),
            "128, 128, 144, 144, 160, 160, 176, 176\r\n"
            ", 192, 192, 207, 207, 222, 222, 237, 237\r\n");
  // 220500 sample pairs: 441000 numbers, 8 a line.
  EXPECT_EQ(std::count(written.begin(), written.end(), ','), 440999);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 55125);
  EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

TEST_F(SineRunTest, ExitDuringTheRunStopsItAtTheNextSampleAndTheDialogStays) {
  OpenForRun();
  const fs::path text = out / "stop.txt";
  StartSine(text);
  // The worker waits for this thread before its first sample's successor.
  ASSERT_TRUE(dialog->UserClick(kOkId));  // "終了"
  EXPECT_TRUE(dialog->IsWindowOpen());
  EXPECT_FALSE(dialog->IsEnded());

  // Neither the popup nor its command starts a second run meanwhile.
  const std::size_t popups = host.Popups().size();
  dialog->UserRightButtonUp({10, 20});
  EXPECT_EQ(host.Popups().size(), popups);
  const std::size_t modals = host.ModalRuns().size();
  dialog->UserMenuCommand(kTextTestCommandId);
  EXPECT_EQ(host.ModalRuns().size(), modals);

  host.AnswerMessageBox(IDOK, "テキストデータの作成を中止しました\n" + text.string());
  ASSERT_TRUE(host.WaitForWorker(dialog->TextThread, 60s));
  host.FireTimer(*dialog, dialog->SineTimerId);

  EXPECT_EQ(ReadBytes(text), "128, 128") << "the first sample pair only";
  EXPECT_EQ(dialog->SineTimerId, 0u) << "the timer ends with its run";
  EXPECT_TRUE(dialog->IsWindowOpen());
  EXPECT_TRUE(ButtonsEnabled());
}

TEST_F(SineRunTest, TextTheFolderCannotHoldIsRefusedBeforeAnythingIsWritten) {
  OpenForRun();
  const fs::path text = out / "huge.txt";
  ASSERT_TRUE(dialog->UserRightButtonUp({10, 20}));
  host.OnModal(kTextTestDialogId, [&](Dialog& test) {
    ASSERT_TRUE(test.UserSetText(kTestTimeEditId, "1000000000"));  // about 570 TB
    host.AnswerSaveFile(text.string());
    ASSERT_TRUE(test.UserClick(kOkId));
  });
  host.AnswerMessageBox(IDOK, "ディスクの空きがありません。終了します");
  host.ChoosePopupItem(kTextTestCommandId);
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"ディスクの空きがありません。終了します"});
  EXPECT_FALSE(fs::exists(text));
  EXPECT_EQ(dialog->SineTimerId, 0u);
  EXPECT_FALSE(dialog->TextThread.Joinable()) << "no worker started";
  EXPECT_TRUE(ButtonsEnabled());
}

TEST_F(SineRunTest, TheRunTimerNeverTakesTheSineTimersIdentifier) {
  OpenForRun();
  StartSine(out / "a.txt");
  const unsigned sine = dialog->SineTimerId;
  ASSERT_TRUE(dialog->ArmRunTimer());
  EXPECT_NE(dialog->RunTimerId, sine);
  dialog->KillTimer(dialog->RunTimerId);
  host.AnswerMessageBox(IDOK, std::string(kDoneText));
  DriveSine();
  ASSERT_TRUE(host.WaitForWorker(dialog->TextThread, 60s));

  // Once the sine timer has stopped, a raw run may get its identifier and
  // its ticks must reach the run, not the sine refresh.
  ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, "44100"));
  ASSERT_TRUE(dialog->UserClick(kRadioStereoId));
  ASSERT_TRUE(dialog->UserClick(kRadio16BitId));
  Choose({Input("a.bin", "abcd")});
  host.AnswerMessageBox(IDOK, "実行完了しました");
  ASSERT_TRUE(dialog->UserClick(kExecuteButtonId));
  EXPECT_EQ(dialog->RunTimerId, sine);
  DriveRun();
  EXPECT_EQ(ReadBytes(out / "New_a.wav"), PcmHeader(2, 44100, 176400, 4, 16, 4) + "abcd");
}

TEST_F(SineRunTest, ASineRunBetweenTwoFilesLeavesTheRawRunItsWorkerAndItsButtons) {
  OpenForRun();
  ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, "44100"));
  ASSERT_TRUE(dialog->UserClick(kRadioStereoId));
  ASSERT_TRUE(dialog->UserClick(kRadio16BitId));
  Choose({Input("b.bin", "efgh"), Input("a.bin", "abcd")});  // swapped: a, b
  ASSERT_TRUE(dialog->UserClick(kExecuteButtonId));

  // Between two files the popup opens; the run's timer goes on ticking while
  // the test dialog is up and starts a's copy worker.
  const fs::path text = out / "t.txt";
  ASSERT_TRUE(dialog->UserRightButtonUp({10, 20}));
  host.OnModal(kTextTestDialogId, [&](Dialog& test) {
    ASSERT_TRUE(host.FireTimer(*dialog, dialog->RunTimerId));
    ASSERT_EQ(dialog->Conversion.WorkerDone, 0);
    ASSERT_TRUE(test.UserSetText(kTestTimeEditId, "0.001"));
    host.AnswerSaveFile(text.string());
    ASSERT_TRUE(test.UserClick(kOkId));
  });
  host.ChoosePopupItem(kTextTestCommandId);
  // A 1 here would let the next tick start b over a's open files.
  ASSERT_EQ(dialog->Conversion.WorkerDone, 0) << "the copy worker still runs";

  // The sine run ends first; the raw run still owns the command buttons.
  host.AnswerMessageBox(IDOK, std::string(kDoneText));
  ASSERT_TRUE(host.RunUntil([&] { return host.Messages().size() == 1; }, 60s));
  ASSERT_TRUE(host.WaitForWorker(dialog->TextThread, 60s));
  EXPECT_FALSE(ButtonsEnabled()) << "Execute again mid-run would restart the list over a running copy";

  host.AnswerMessageBox(IDOK, "実行完了しました");
  DriveRun();
  EXPECT_TRUE(ButtonsEnabled());
  EXPECT_EQ(ReadBytes(out / "New_a.wav"), PcmHeader(2, 44100, 176400, 4, 16, 4) + "abcd");
  EXPECT_EQ(ReadBytes(out / "New_b.wav"), PcmHeader(2, 44100, 176400, 4, 16, 4) + "efgh");
  EXPECT_EQ(ReadBytes(text).substr(0, 8), "128, 128");
}

}  // namespace
}  // namespace sonalt::testing
