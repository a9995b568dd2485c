// The main dialog in real Qt widgets: files dropped onto it become the
// selection, and a conversion of two small files clicked through with the
// buttons writes both WAV files. Message boxes are answered by the test
// through the host's hook.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "gui/qt/convert_dlg_drops.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "platform/sys/profile.h"
#include "resources/resource_ids.h"

namespace sonalt {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened gives an empty string rather than an error, so callers check the
// size before they look inside.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads four bytes, lowest first: 44 AC 00 00 (hex) gives 0x44 + 0xAC * 256 = 44100. The casts to
// uint8_t stop a char above 0x7F from spreading its sign over the higher bytes, and the top byte
// is widened to 32 unsigned bits so that the shift by 24 can't run into the sign of an int. The
// caller makes sure that at + 3 is inside the string.
std::uint32_t Le32(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint8_t>(bytes[at]) | static_cast<std::uint8_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint8_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

class QtConvertDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    // Process id and test name together keep tests that run at the same time out of each other's
    // files.
    folder = fs::temp_directory_path() /
             ("sonalt_qt_app_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder / "in" / "sub");
    // The program path and the ini file both point into the test's folder before the dialog is
    // built, so a run doesn't touch the user's own settings.
    host.SetProgramFilePath((folder / "sonalt").string());
    profile.SetPath((folder / "Sonalt.ini").string());
    RouteFileDropsToConvertDialog(host);
    // A yes/no question is answered no and any other box OK, so no box waits for a person. Each
    // text is kept in shown, in order, for the tests to count.
    host.Hooks().messageBox = [this](const QtHost::ShownMessage& m) {
      shown.push_back(m.text);
      return (m.style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    };
    dialog = std::make_unique<CConvertDlg>(host, profile);
    window = host.OpenWindow(*dialog);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    // The test may have closed the window itself, as the command line test does. An open one is
    // closed while its dialog still exists, and only then is the dialog destroyed.
    if (dialog->IsWindowOpen()) host.CloseWindow(*dialog);
    dialog.reset();
    fs::remove_all(folder);
    ResetProcessState();
  }
  fs::path Input(const char* name, const std::string& bytes) {
    const fs::path path = folder / "in" / name;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before anything reads its size or content.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // Sends the drop a file manager would send onto the dialog's background.
  bool Drop(const QList<QUrl>& urls) {
    // The events only point at the mime data, which therefore has to live until both have been
    // sent. sendEvent delivers at once, so the dialog has handled the drop when this function
    // returns.
    QMimeData mime;
    mime.setUrls(urls);
    const QPoint at(window->width() - 3, window->height() / 2 + 30);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &enter);
    // False means the drag was turned away on entry, and then no drop follows, as with a real
    // drag. True says only that the drop was delivered: a drop of nothing but a folder also
    // returns true.
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &drop);
    return true;
  }
  // The id has to belong to a line edit, since the result of the cast is used without a check.
  QString EditText(int id) const { return qobject_cast<QLineEdit*>(window->Widget(id))->text(); }

  fs::path folder;
  QtHost host;
  Profile profile;
  std::unique_ptr<CConvertDlg> dialog;
  QtDialogWindow* window = nullptr;
  std::vector<std::string> shown;
};

TEST_F(QtConvertDialogTest, DroppedFilesBecomeTheSelectionInTheOrderDropped) {
  // b.bin is dropped before a.bin, so a selection sorted by name would fail the comparison below.
  const fs::path b = Input("b.bin", "12345");
  const fs::path a = Input("a.bin", "123");
  const fs::path fifo = folder / "in" / "fifo";
  // A pipe exists and is no folder, yet it isn't a regular file either; opening one to read could
  // block until a writer came.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(b.string())),
                    QUrl::fromLocalFile(QString::fromStdString((folder / "in" / "sub").string())),
                    QUrl(QStringLiteral("https://example.org/c.bin")),
                    QUrl::fromLocalFile(QString::fromStdString(fifo.string())),
                    QUrl::fromLocalFile(QString::fromStdString(a.string()))}));

  EXPECT_EQ(dialog->InputList.Paths, (std::vector<std::string>{b.string(), a.string()}));
  EXPECT_EQ(dialog->InputList.Count, 2);
  ASSERT_EQ(dialog->InputList.Sizes.size(), 2u);
  EXPECT_EQ(dialog->InputList.Sizes[0], 5u);
  EXPECT_EQ(dialog->InputList.Sizes[1], 3u);
  EXPECT_EQ(dialog->HasFiles, 1);
  EXPECT_EQ(dialog->ReadFolder, (folder / "in").string());
  // The output name comes from the first file of the selection: b.bin gives New_b.wav.
  EXPECT_EQ(dialog->InputList.OutPath, dialog->InputList.OutFolder + "/New_b.wav");
  // With several files the edit shows a leading space, then each path in quotes with a comma after
  // it, the last one included.
  EXPECT_EQ(EditText(kFileNameEditId).toStdString(), " \"" + b.string() + "\",\"" + a.string() + "\",");
  ASSERT_EQ(shown.size(), 1u) << "one message for the folder, the web address and the pipe left out";
  // Five URLs less the two regular files leaves three, and the message has to give that number.
  EXPECT_NE(shown[0].find("3"), std::string::npos);
}

TEST_F(QtConvertDialogTest, FilesOnTheCommandLineAreTakenAsADrop) {
  const fs::path a = Input("a.bin", "123");
  const fs::path b = Input("b.bin", "12");
  // SetUp has already opened the dialog, and the files are taken when a window is shown, so that
  // window is closed first. The window member must not be used after this.
  host.CloseWindow(*dialog);
  TakeFilesOnCommandLine(host, {a.string(), (folder / "in" / "sub").string(), b.string()});
  std::vector<std::string> taken;
  // Runs inside RunModal: it copies the selection while the dialog is showing, then ends the
  // dialog so that RunModal returns.
  host.Hooks().windowShown = [&](Dialog& shownDialog, QtDialogWindow&) {
    taken = dialog->InputList.Paths;
    shownDialog.EndDialog(IDCANCEL);
  };
  host.RunModal(*dialog);
  EXPECT_EQ(taken, (std::vector<std::string>{a.string(), b.string()}));
  ASSERT_EQ(shown.size(), 1u) << "the folder left out, as from a drop";
  // Only the first showing takes them: no second drop, no second message.
  host.RunModal(*dialog);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(QtConvertDialogTest, OneDroppedFileIsASingleSelection) {
  const fs::path a = Input("a.bin", "123");
  ASSERT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(a.string()))}));
  EXPECT_EQ(dialog->InputList.Paths, (std::vector<std::string>{a.string()}));
  // A single path stands bare in the edit, without the space, quotes and comma of a multiple
  // selection.
  EXPECT_EQ(EditText(kFileNameEditId).toStdString(), a.string());
  EXPECT_TRUE(shown.empty());
}

TEST_F(QtConvertDialogTest, DropIsRefusedWhileARunGoesOnAndNothingUsableKeepsTheSelection) {
  const fs::path a = Input("a.bin", "123");
  const fs::path b = Input("b.bin", "12");
  ASSERT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString(a.string()))}));

  dialog->EnableControls(false);  // as a run does
  QCoreApplication::processEvents();
  EXPECT_FALSE(Drop({QUrl::fromLocalFile(QString::fromStdString(b.string()))})) << "the cursor shows no drop";
  // Calls the handler directly, past the refusal at drag entry, to show that the handler itself
  // also leaves the selection alone during a run.
  dialog->OnDropFiles({b.string()}, 0);
  EXPECT_EQ(dialog->InputList.Paths, (std::vector<std::string>{a.string()}));

  dialog->EnableControls(true);
  QCoreApplication::processEvents();
  ASSERT_TRUE(Drop({QUrl::fromLocalFile(QString::fromStdString((folder / "in" / "sub").string()))}));
  EXPECT_EQ(dialog->InputList.Paths, (std::vector<std::string>{a.string()})) << "only a folder: nothing changes";
  // The one message is for the folder; neither attempt during the run added any.
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(QtConvertDialogTest, ClickingThroughAConversionOfTwoFilesWritesBothWaveFiles) {
  const fs::path a = Input("a.bin", "abcdef");
  const fs::path b = Input("b.bin", "0123456789");
  // Stands in for the file chooser and returns b.bin first, so that the swap in the browse handler
  // shows in the result.
  host.Hooks().openFiles = [&](const OpenFilesRequest& request) -> std::optional<std::vector<std::string>> {
    EXPECT_TRUE(request.allowMultiSelect);
    return std::vector<std::string>{b.string(), a.string()};
  };
  // Stereo 16 bit at 44100 Hz, as the panel shows it after a fresh start
  // with these clicks: PCM, 4byte, transfer rate 176400.
  QTest::mouseClick(qobject_cast<QAbstractButton*>(window->Widget(kRadioStereoId)), Qt::LeftButton,
                    Qt::NoModifier, QPoint(6, window->Widget(kRadioStereoId)->height() / 2));
  QTest::mouseClick(qobject_cast<QAbstractButton*>(window->Widget(kRadio16BitId)), Qt::LeftButton,
                    Qt::NoModifier, QPoint(6, window->Widget(kRadio16BitId)->height() / 2));
  // Two channels of two bytes make a 4-byte block, and 44100 blocks a second make 176400 bytes.
  // Both values follow from the two clicks alone.
  ASSERT_TRUE(dialog->Item<RadioButton>(kRadio4ByteId)->GetCheck());
  ASSERT_EQ(EditText(kTransRateEditId), "176400");

  QTest::mouseClick(qobject_cast<QPushButton*>(window->Widget(kBrowseButtonId)), Qt::LeftButton);
  ASSERT_EQ(dialog->InputList.Count, 2);
  QTest::mouseClick(qobject_cast<QPushButton*>(window->Widget(kExecuteButtonId)), Qt::LeftButton);
  // Waiting this way keeps the event loop turning, so the run can go on and its closing message
  // can arrive; the limit is 10 seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.empty(); }, 10000)) << "the run never ended";
  EXPECT_EQ(shown.back(), "実行完了しました");
  EXPECT_TRUE(window->Widget(kExecuteButtonId)->isEnabled()) << "the buttons are back";

  // The browse handler swaps first and last: a.bin, then b.bin. Each file:
  // the 44-byte header, the bytes, zeros up to a multiple of the block
  // alignment 4.
  struct Row {
    const char* output;
    std::string data;
  };
  // The lengths are given because the literals contain zero bytes, at which a plain conversion to
  // string would stop. Six bytes are padded to 8 and ten to 12.
  const Row rows[] = {{"New_a.wav", std::string("abcdef\0\0", 8)}, {"New_b.wav", std::string("0123456789\0\0", 12)}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.output);
    const std::string bytes = ReadBytes(fs::path(dialog->InputList.OutFolder) / row.output);
    // Stops the test if the file is missing or short, so the fixed offsets below stay within the
    // string.
    ASSERT_EQ(bytes.size(), 44 + row.data.size());
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own 8 leading bytes, hence 44 - 8 = 36 plus the data. For
    // New_a.wav that is 44 in a file of 52 bytes.
    EXPECT_EQ(Le32(bytes, 4), 36 + row.data.size());
    EXPECT_EQ(bytes.substr(8, 4), "WAVE");
    EXPECT_EQ(Le32(bytes, 24), 44100u);   // sampling rate
    EXPECT_EQ(Le32(bytes, 28), 176400u);  // byte rate
    EXPECT_EQ(bytes.substr(36, 4), "data");
    // The data size counts the padding zeros too: 8 for a.bin, not 6.
    EXPECT_EQ(Le32(bytes, 40), row.data.size());
    EXPECT_EQ(bytes.substr(44), row.data);
  }
}

TEST_F(QtConvertDialogTest, RightClickOnTheBackgroundOffersThePopupWhoseItemOpensTheTestDialog) {
  std::optional<Point> popupAt;
  // Answers the popup as if its item had been picked, and keeps the position it was asked to open
  // at.
  host.Hooks().popupMenu = [&](const Menu& menu, Point screen) -> std::optional<int> {
    popupAt = screen;
    EXPECT_NE(menu.Find(kTextTestCommandId), nullptr);
    return kTextTestCommandId;
  };
  int testDialogRuns = 0;
  // Set after SetUp opened the main dialog, so it first fires for the dialog the command opens.
  // That dialog is cancelled from here, which lets its run end.
  host.Hooks().windowShown = [&](Dialog& shownDialog, QtDialogWindow& shownWindow) {
    EXPECT_EQ(shownDialog.Template().id, kTextTestDialogId);
    ++testDialogRuns;
    QTest::mouseClick(qobject_cast<QPushButton*>(shownWindow.Widget(kCancelId)), Qt::LeftButton);
  };
  const QPoint at(window->width() - 3, window->height() / 2 + 30);
  // The point has to be bare background; over a child control the click would not stand for one on
  // the dialog itself.
  ASSERT_EQ(window->childAt(at), nullptr);
  QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, at);
  ASSERT_TRUE(popupAt.has_value());
  const QPoint global = window->mapToGlobal(at);
  EXPECT_EQ(*popupAt, (Point{global.x(), global.y()})) << "the popup opens at the click";
  ASSERT_TRUE(QTest::qWaitFor([&] { return testDialogRuns == 1; }, 5000));
  // Lets events still in the queue run, so that a close reaching the main dialog late would be
  // seen by the check below.
  QTest::qWait(10);
  EXPECT_TRUE(dialog->IsWindowOpen()) << "closing the test dialog leaves the main dialog open";
}

}  // namespace
}  // namespace sonalt
