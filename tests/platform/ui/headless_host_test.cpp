// The scripted backend's services: message boxes answered from a queue and
// recorded with caption and style, the file dialogs with their overwrite
// question and current-directory change, the folder browser.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sys/fs.h"
#include "platform/ui/headless/headless_host.h"

namespace sonalt {
namespace {

namespace fs = std::filesystem;

TEST(HeadlessMessageBox, AnswersFromTheScriptAndRecordsCaptionAndStyle) {
  HeadlessHost host;
  host.SetProgramFilePath("/usr/local/bin/Sonalt.exe");
  // Answers are used in the order they are queued. The optional second argument is a piece of text
  // the box must contain; without it the answer fits any box.
  host.AnswerMessageBox(IDNO, "上書き");
  host.AnswerMessageBox(IDOK);
  EXPECT_EQ(host.MessageBox("[ /d/a.bin ]\n同名のファイルがあります。上書きしますか？",
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2),
            IDNO);
  EXPECT_EQ(host.MessageBox("実行完了しました"), IDOK);
  ASSERT_EQ(host.Messages().size(), 2u);
  // 0x124 is MB_YESNO (0x4), MB_ICONQUESTION (0x20) and MB_DEFBUTTON2 (0x100) combined, so the
  // style is recorded whole, including the default button.
  EXPECT_EQ(host.Messages()[0].style, 0x124u);
  EXPECT_EQ(host.Messages()[0].answer, IDNO);
  EXPECT_EQ(host.Messages()[1].style, MB_OK);
  // The caller gave no caption, so the box takes the program name, which is the file name of the
  // path set above without ".exe".
  EXPECT_EQ(host.Messages()[1].caption, "Sonalt");
  EXPECT_EQ(host.PendingMessageAnswers(), 0u);
}

TEST(HeadlessMessageBox, AnUnexpectedBoxOrTextFailsLoudly) {
  HeadlessHost host;
  EXPECT_THROW(host.MessageBox("surprise"), HeadlessScriptError);
  // An answer is queued this time, but its expected text is missing from the box, which is as much
  // an error as having no answer.
  host.AnswerMessageBox(IDOK, "expected");
  EXPECT_THROW(host.MessageBox("something else"), HeadlessScriptError);
  // Both were still recorded, for the test's report.
  EXPECT_EQ(host.MessageTexts(), (std::vector<std::string>{"surprise", "something else"}));

  std::vector<std::string> failures;
  host.SetFailureHandler([&](const std::string& what) { failures.push_back(what); });
  EXPECT_EQ(host.MessageBox("question", MB_YESNO | MB_ICONQUESTION), IDNO);  // the safe answer
  EXPECT_EQ(failures.size(), 1u);
}

struct NameRow {
  const char* path;
  const char* name;
};

// Only the last dot of the file name counts, and not when it is the first character: "x.tar.gz"
// loses ".gz" alone and ".hidden" stays whole.
TEST(HostProgramName, IsTheProgramFileNameWithoutExtension) {
  constexpr NameRow rows[] = {
      {"/opt/Sonalt/Sonalt.exe", "Sonalt"},
      {"/usr/bin/sonalt", "sonalt"},
      {"/a.b/prog", "prog"},        // a dot in a folder is no extension
      {"/tools/.hidden", ".hidden"},  // nor is a leading dot
      {"/tools/x.tar.gz", "x.tar"},
  };
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.path);
    HeadlessHost host;
    host.SetProgramFilePath(row.path);
    EXPECT_EQ(host.ProgramName(), row.name);
  }
  // Without a path set by the test, the host reports the path of the running program.
  HeadlessHost real;
  EXPECT_EQ(real.ProgramFilePath(), ProgramFilePath());
}

// The file dialogs can change the current directory of the whole process, so the fixture remembers
// it first and restores it for later tests. Only a.bin is created; the other names used below do
// not exist on disk.
class HeadlessFileDialogs : public testing::Test {
 protected:
  HeadlessFileDialogs() : before(fs::current_path()) {
    // The process id keeps test processes running at the same time out of each other's folder.
    folder = fs::temp_directory_path() / ("sonalt_ui_" + std::to_string(::getpid()));
    fs::create_directories(folder / "in");
    std::ofstream(folder / "in" / "a.bin") << "a";
  }
  ~HeadlessFileDialogs() override {
    // Leaves the folder before deleting it, or the process could be left in a directory that no
    // longer exists.
    fs::current_path(before);
    fs::remove_all(folder);
  }
  fs::path before;
  fs::path folder;
  HeadlessHost host;
};

TEST_F(HeadlessFileDialogs, OpenFilesReturnsThePathsAndEntersTheirFolder) {
  const std::string a = (folder / "in" / "a.bin").string();
  const std::string b = (folder / "in" / "b.bin").string();
  // b comes first to show that the order of the answer is kept and not sorted. b.bin was never
  // created, so the scripted dialog does not require the file to exist.
  host.AnswerOpenFiles({b, a});
  OpenFilesRequest request;
  request.filters = {{"Select File", "*.*"}};
  request.startFolder = "/";
  request.allowMultiSelect = true;
  EXPECT_EQ(host.GetOpenFileNames(request), (std::vector<std::string>{b, a}));
  EXPECT_EQ(fs::current_path(), folder / "in");
  ASSERT_EQ(host.OpenRequests().size(), 1u);
  EXPECT_EQ(host.OpenRequests()[0].startFolder, "/");

  // Goes back first, so that a directory change made by the cancelled dialog would be visible.
  fs::current_path(before);
  host.CancelOpenFiles();
  EXPECT_EQ(host.GetOpenFileNames(request), std::nullopt);
  EXPECT_EQ(fs::current_path(), before);

  request.allowMultiSelect = false;
  // Two paths for a single-selection request are a script error. The rejected answer is used up
  // all the same, so the next call finds none.
  host.AnswerOpenFiles({a, b});
  EXPECT_THROW(host.GetOpenFileNames(request), HeadlessScriptError);
  EXPECT_THROW(host.GetOpenFileNames(request), HeadlessScriptError);  // no answer left
}

TEST_F(HeadlessFileDialogs, SaveAsksBeforeAnExistingFileAndNoMeansChooseAgain) {
  const std::string existing = (folder / "in" / "a.bin").string();
  const std::string fresh = (folder / "in" / "new.txt").string();
  SaveFileRequest request;
  request.changeCurrentDirectory = false;

  // The existing file raises the overwrite question; answering No makes the same call take the
  // next save answer. new.txt does not exist, so it is accepted without a question.
  host.AnswerSaveFile(existing);
  host.AnswerMessageBox(IDNO, "上書きしますか");
  host.AnswerSaveFile(fresh);
  EXPECT_EQ(host.GetSaveFileName(request), fresh);

  host.AnswerSaveFile(existing);
  host.AnswerMessageBox(IDYES);
  EXPECT_EQ(host.GetSaveFileName(request), existing);
  EXPECT_EQ(host.Messages().size(), 2u);

  // With the prompt off, the existing file is returned at once, and the message count stays at 2.
  request.overwritePrompt = false;
  host.AnswerSaveFile(existing);
  EXPECT_EQ(host.GetSaveFileName(request), existing);
  host.CancelSaveFile();
  EXPECT_EQ(host.GetSaveFileName(request), std::nullopt);
  EXPECT_EQ(host.Messages().size(), 2u);
  EXPECT_EQ(fs::current_path(), before);
}

TEST_F(HeadlessFileDialogs, FolderBrowserAnswersOrCancels) {
  host.AnswerFolder(folder.string());
  host.CancelFolder();
  const FolderRequest request{"フォルダを選択してください", "/"};
  EXPECT_EQ(host.BrowseForFolder(request), folder.string());
  EXPECT_EQ(host.BrowseForFolder(request), std::nullopt);
  EXPECT_THROW(host.BrowseForFolder(request), HeadlessScriptError);
  // The third request threw for lack of an answer but is counted, so requests are recorded before
  // they are answered.
  EXPECT_EQ(host.FolderRequests().size(), 3u);
  EXPECT_EQ(host.FolderRequests()[0].title, "フォルダを選択してください");
}

}  // namespace
}  // namespace sonalt
