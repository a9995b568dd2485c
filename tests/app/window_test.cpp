// The window's own parts: the system menu and the about box, the status
// line and the command buttons, the output folder choice, the application
// folder and the application object.

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "app/about_dlg.h"
#include "app/convert_app.h"
#include "core/text/trace.h"
#include "resources/resources.h"
#include "tests/app/dialog_fixture.h"

namespace sonalt::testing {
namespace {

// Works the main dialog through the host as a user would and checks its texts, its controls, the
// saved settings and the trace lines. As a rule a test opens the dialog, queues the host's
// answers, then clicks, because a box or folder choice is answered while the click is handled.
// Trace text reaches a test by way of traceLines, a single pointer that TraceCapture aims at its
// own list while it lives. The folder functions and the application object are called directly,
// with a host that supplies the program's path.
std::vector<std::string>* traceLines = nullptr;
// A free function has no object to keep lines in, hence the pointer above. With no capture alive
// the text is dropped.
void CaptureTrace(std::string_view text) {
  if (traceLines != nullptr) traceLines->emplace_back(text);
}

// Collects trace lines for the scope it is declared in. Keep one alive at a time, since there is
// one traceLines pointer and the destructor clears it.
class TraceCapture {
 public:
  // The list is set before the sink is installed, so the first line traced already has a place to
  // go.
  TraceCapture() {
    traceLines = &lines;
    previous = SetTraceSink(&CaptureTrace);
  }
  // Undone in reverse: the earlier sink is back before the pointer to the dying list is cleared.
  ~TraceCapture() {
    SetTraceSink(previous);
    traceLines = nullptr;
  }
  std::vector<std::string> lines;

 private:
  TraceSink previous;
};

TEST_F(MainDialogTest, SystemMenuEndsWithTheAboutItem) {
  Open();
  const std::vector<MenuItem>& items = dialog->GetSystemMenu().Items();
  // Stops the test here if the menu is too short, since the next line indexes size() - 2.
  ASSERT_GE(items.size(), 2u);
  EXPECT_TRUE(items[items.size() - 2].separator);
  EXPECT_EQ(items.back().id, 16);
  EXPECT_EQ(items.back().text, "Sonalt  のﾊﾞｰｼﾞｮﾝ情報(&A)...");
  EXPECT_EQ(dialog->GetWindowText(), "Sonalt Ver3.37");
  EXPECT_EQ(dialog->GetIcon(), 128);
  ASSERT_EQ(dialog->PopupMenu.Items().size(), 2u);
  EXPECT_EQ(dialog->PopupMenu.Items()[0].id, 2000);
  EXPECT_EQ(dialog->PopupMenu.Items()[0].text, "正弦波のテキストデータを出力");
  // The preview window's item comes second.
  EXPECT_EQ(dialog->PopupMenu.Items()[1].id, 2001);
  EXPECT_EQ(dialog->PopupMenu.Items()[1].text, "プレビュー(&P)\tCtrl+P");
}

TEST_F(MainDialogTest, SystemCommand16OpensTheAboutBox) {
  Open();
  // 0x13 with its low four bits cleared is 0x10, which is 16, so both ids name the about item. The
  // 32 used further down is 0x20 and stays a different command.
  for (unsigned id : {16u, 0x13u}) {  // the system's own low four bits are ignored
    SCOPED_TRACE(id);
    std::string caption, version;
    host.OnModal(kAboutDialogId, [&](Dialog& about) {
      caption = about.GetWindowText();
      for (const auto& c : about.Controls()) {
        // The version label is found by how its text begins, so the test needs no control id for
        // it.
        if (c->kind() == ControlKind::Label && c->GetWindowText().starts_with("Sonalt Version")) {
          version = c->GetWindowText();
        }
      }
      about.UserClick(kOkId);
    });
    dialog->UserSysCommand(id);
    EXPECT_EQ(caption, "Sonaltのバージョン情報");
    EXPECT_EQ(version, "Sonalt Version 3.37");
  }
  EXPECT_EQ(host.ModalRuns(), (std::vector<int>{kAboutDialogId, kAboutDialogId}));
  dialog->UserSysCommand(32);  // any other command opens nothing
  EXPECT_EQ(host.ModalRuns().size(), 2u);
  EXPECT_FALSE(dialog->IsEnded());
}

TEST_F(MainDialogTest, StatusLineShowsFileNames) {
  struct Case {
    const char* input;
    const char* output;
    const char* shown;
  };
  constexpr Case cases[] = {
      {"/in/a.txt", "/out/New_a.wav", "[ a.txt ] -> [ New_a.wav ]"},
      {"a.txt", "New_a.wav", "[ a.txt ] -> [ New_a.wav ]"},
      {"", "/out/New_a.wav", "[ ??? ] -> [ New_a.wav ]"},
      {"/in/dir/", "/音声/x.wav", "[ /in/dir/ ] -> [ x.wav ]"},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    dialog->DispDoingFileTitle(c.input, c.output);
    EXPECT_EQ(Text(kStatusEditId), c.shown);
  }
  dialog->DispStrToStatus("実行完了しました");
  EXPECT_EQ(Text(kStatusEditId), "実行完了しました");
}

TEST_F(MainDialogTest, MissingStatusTextsOnlyTrace) {
  Open();
  dialog->DispStrToStatus("before");
  // Created after the first status text, so that the two lines counted below come from the two
  // null calls alone.
  TraceCapture trace;
  dialog->DispDoingFileTitle(nullptr, "/out/x.wav");
  dialog->DispStrToStatus(nullptr);
  EXPECT_EQ(Text(kStatusEditId), "before");
  ASSERT_EQ(trace.lines.size(), 2u);
  // The null input prints as zeros, but the output's address differs from run to run, so the
  // comparison stops just before it.
  EXPECT_TRUE(trace.lines[0].starts_with("※　引数が無効。DispDoingFileTitle()\n\tInput[00000000], Output["));
  EXPECT_EQ(trace.lines[1], "※　引数が無効。DispStrToStatus()\n");
}

TEST_F(MainDialogTest, EnableControlsSwitchesTheFiveCommandButtonsOnly) {
  Open();
  constexpr std::array<int, 5> commands = {kBrowseButtonId, kSelectFolderButtonId, kExecuteButtonId,
                                           kAddFrequencyButtonId, kTextButtonId};
  // From a worker thread, as the text and sine runs call it.
  std::thread worker([this] { dialog->EnableControls(false); });
  // Lets the window thread work until the worker's request has been carried out, for at most five
  // seconds. The text button stands for all five here; the loop below checks each control.
  const bool reached =
      host.RunUntil([&] { return !dialog->GetDlgItem(kTextButtonId)->IsWindowEnabled(); }, std::chrono::seconds(5));
  // Joining before RunUntil would hang, as the worker waits for this thread. The join also has to
  // precede the ASSERT: leaving the test with a joinable std::thread would terminate the process.
  worker.join();
  ASSERT_TRUE(reached) << "the worker's call is carried out on the window thread while it waits";
  for (const auto& c : dialog->Controls()) {
    const bool command = std::find(commands.begin(), commands.end(), c->id()) != commands.end();
    SCOPED_TRACE(c->id());
    EXPECT_EQ(c->IsWindowEnabled(), !command);
  }
  dialog->EnableControls(true);
  for (int id : commands) EXPECT_TRUE(dialog->GetDlgItem(id)->IsWindowEnabled());
}

TEST_F(MainDialogTest, FolderChoiceBecomesTheOutputFolder) {
  Open();
  const std::string chosen = appFolder + "/wav";
  host.AnswerFolder(chosen);
  TraceCapture trace;
  ASSERT_TRUE(dialog->UserClick(kSelectFolderButtonId));
  ASSERT_EQ(host.FolderRequests().size(), 1u);
  EXPECT_EQ(host.FolderRequests()[0].startFolder, "/");
  EXPECT_EQ(host.FolderRequests()[0].title, "フォルダを選択してください");
  EXPECT_EQ(Text(kOutFolderEditId), chosen);
  EXPECT_EQ(dialog->InputList.OutFolder, chosen);
  // The whole list is compared, so the choice must trace this one line and nothing else.
  EXPECT_EQ(trace.lines, std::vector<std::string>{"●出力フォルダ＝ \"" + chosen + "\"\n"});

  dialog->UserClick(kOkId);
  // The settings are read back only after the dialog has been closed with OK and destroyed.
  Destroy();
  const std::vector<std::string> lines = IniLines();
  EXPECT_EQ(lines.back(), "WriteFolder=" + chosen);
}

TEST_F(MainDialogTest, CancelledOrOverlongFolderChangesNothing) {
  Open();
  host.CancelFolder();
  dialog->UserClick(kSelectFolderButtonId);
  // The slash and kFolderPathBufferSize letters make one character more than the buffer's size,
  // before the closing NUL is even counted.
  host.AnswerFolder("/" + std::string(kFolderPathBufferSize, 'd'));
  dialog->UserClick(kSelectFolderButtonId);
  EXPECT_EQ(host.FolderRequests().size(), 2u);
  EXPECT_EQ(Text(kOutFolderEditId), appFolder);
  EXPECT_EQ(dialog->InputList.OutFolder, appFolder);
}

// The result is 1 when the path was copied and 2 when the buffer was left alone, be it for a path
// that is too long or a cancelled choice.
TEST_F(MainDialogTest, BrowseForFolderFillsOnlyABufferThePathFits) {
  Open();
  // Filled with x and without a NUL, so that a partial write would show; the check below therefore
  // passes the size explicitly.
  std::array<char, 5> buffer{'x', 'x', 'x', 'x', 'x'};
  host.AnswerFolder("/abcd");  // 5 characters and the NUL: one too many
  EXPECT_EQ(dialog->BrowseForFolder("/", buffer), 2);
  EXPECT_EQ(std::string(buffer.data(), buffer.size()), "xxxxx");
  // Four characters and the NUL fill the five bytes exactly, the longest path that fits.
  host.AnswerFolder("/abc");
  EXPECT_EQ(dialog->BrowseForFolder("/", buffer), 1);
  EXPECT_STREQ(buffer.data(), "/abc");
  host.CancelFolder();
  EXPECT_EQ(dialog->BrowseForFolder("/", buffer), 2);
}

// A host without a program path, as when the system cannot tell it.
class NoProgramPathHost : public HeadlessHost {
 public:
  // Replaces the host's own answer, so each case can pose as a program started from any path,
  // including an empty one.
  std::string ProgramFilePath() const override { return path; }
  std::string path;
};

TEST(AppFolderTest, FolderOfTheProgramFile) {
  struct Case {
    const char* program;
    int result;
    const char* folder;
    const char* message;
    const char* cutBeforeLastSlash;  // the first form, which checks nothing
  };
  // A path has to start with a slash to be accepted, and a program in the root gives "/" rather
  // than an empty folder. "bin/sonalt" separates the two forms: the checked one refuses it with a
  // message, the other simply returns "bin".
  constexpr Case cases[] = {
      {"/opt/sonalt/bin/sonalt", 1, "/opt/sonalt/bin", "", "/opt/sonalt/bin"},
      {"/sonalt", 1, "/", "", "/"},
      {"", 0, "", "※　アプリケーションフォルダが取得できません。\n", ""},
      {"sonalt", 0, "", "※　アプリケーションフォルダが異常。Fold= \"sonalt\"\n", ""},
      {"bin/sonalt", 0, "", "※　アプリケーションフォルダが異常。Fold= \"bin/sonalt\"\n", "bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // Fresh state for each row, so a folder found by an earlier row cannot pass for this one's
    // result.
    ResetProcessState();
    NoProgramPathHost host;
    host.path = c.program;
    if (*c.message) host.AnswerMessageBox(IDOK, c.message);
    EXPECT_EQ(GetAppFolder(host), c.result);
    EXPECT_EQ(AppFolder, c.folder);
    EXPECT_EQ(host.MessageTexts(), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});

    std::string out = "unchanged";
    // The two forms report differently: this one returns 0 when it has filled the string, even
    // with an empty one, and -1 for a null pointer, while the form above returns 1 for success and
    // 0 for failure.
    EXPECT_EQ(GetAppFolder(host, &out), 0);
    EXPECT_EQ(out, c.cutBeforeLastSlash);
    EXPECT_EQ(GetAppFolder(host, nullptr), -1);
  }
  ResetProcessState();
}

TEST_F(MainDialogTest, MessageBoxesCarryTheProgramName) {
  Open();
  // Not a number, so the add button has to raise a message box; only its caption and style matter
  // here.
  Frequency().SetWindowText("12a4");
  host.AnswerMessageBox(IDOK);
  dialog->UserClick(kAddFrequencyButtonId);
  ASSERT_EQ(host.Messages().size(), 1u);
  EXPECT_EQ(host.Messages()[0].caption, "sonalt");
  EXPECT_EQ(host.Messages()[0].style, MB_OK);
}

TEST_F(MainDialogTest, ApplicationRunsTheDialogWithTheSettingsBesideTheProgram) {
  CConvertApp app(host);
  host.OnModal(kConvertDialogId, [](Dialog& main) { main.UserClick(kOkId); });
  // False is the normal result even after OK: as usual for a dialog-based MFC-style application,
  // the work is over when the dialog closes and no message loop should follow.
  EXPECT_FALSE(app.InitInstance());
  EXPECT_EQ(app.GetProfile().GetPath(), iniPath);
  EXPECT_EQ(host.ModalRuns(), std::vector<int>{kConvertDialogId});
  EXPECT_TRUE(fs::exists(iniPath));
  EXPECT_EQ(IniLines().back(), "WriteFolder=" + appFolder);
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(app.GetProfile().GetPath(), "");
}

}  // namespace
}  // namespace sonalt::testing
