// The preview's guess list and scan strip in real Qt widgets on the
// offscreen platform: they are there beside the sweep and under the
// overview, a click on the strip's audio moves the cursor there, a click
// on a row the panel cannot say shows the command that converts it, and no
// text of theirs is cut, in Japanese or in English.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "gui/qt/convert_dlg_preview.h"
#include "gui/qt/preview_guess_view.h"
#include "gui/qt/preview_window.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "platform/i18n/translation.h"
#include "platform/sys/profile.h"
#include "resources/resource_ids.h"

namespace sonalt {
namespace {

namespace fs = std::filesystem;

// The length is passed along because a string_view need not end in a zero byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// Both are in bytes: the sound starts after 64 KiB of noise and holds 160000 / 2 = 80000 samples,
// about 1.8 seconds at 44100 Hz.
constexpr std::size_t kSoundAt = 65536, kSoundBytes = 160000;

class QtPreviewGuessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    ::setenv("PULSE_SERVER", "unix:/nonexistent/sonalt/native", 1);
    folder = fs::temp_directory_path() / ("sonalt_qt_preview_guess_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    host.SetProgramFilePath((folder / "sonalt").string());
    profile.SetPath((folder / "Sonalt.ini").string());
    // Routed before the window opens, as the test later opens the preview with a key press in that
    // window.
    RoutePreviewOfConvertDialog(host);
    host.Hooks().messageBox = [](const QtHost::ShownMessage&) { return IDOK; };
    dialog = std::make_unique<CConvertDlg>(host, profile);
    window = host.OpenWindow(*dialog);
    ASSERT_NE(window, nullptr);
    // Random bytes with 16-bit mono sound in the middle.
    std::mt19937 rng(5);
    // 64 KiB of noise follow the sound as well, so the file has 65536 + 160000 + 65536 = 291072
    // bytes and the audio has an end to be found as well as a start.
    std::string bytes(kSoundAt + kSoundBytes + 65536, '\0');
    // The generator has a fixed seed, so each run scans the same noise.
    for (char& c : bytes) c = static_cast<char>(rng());
    for (std::size_t i = 0; i < kSoundBytes / 2; ++i) {
      const double t = static_cast<double>(i) / 44100.0;
      // Two tones whose peaks add up to at most 18000, which fits in 16 bits without clipping.
      const auto v = static_cast<std::int16_t>(12000 * std::sin(2 * M_PI * 440 * t) + 6000 * std::sin(2 * M_PI * 1210 * t));
      // Low byte first, so the sound is little-endian: a sample of -2 is stored as FE FF.
      bytes[kSoundAt + 2 * i] = static_cast<char>(v & 0xFF);
      bytes[kSoundAt + 2 * i + 1] = static_cast<char>((v >> 8) & 0xFF);
    }
    input = (folder / "in.bin").string();
    // The temporary stream closes the file here, before the dialog is given its path.
    std::ofstream(input, std::ios::binary) << bytes;
    dialog->TakeSelection({input}, false);
  }
  void TearDown() override {
    // The test ends with English in use; the language outlives the fixture, so it is put back for
    // the tests that follow.
    UseLanguage(Language::japanese);
    if (dialog->IsWindowOpen()) host.CloseWindow(*dialog);
    dialog.reset();
    fs::remove_all(folder);
    ResetProcessState();
  }

  fs::path folder;
  std::string input;
  QtHost host;
  Profile profile;
  std::unique_ptr<CConvertDlg> dialog;
  QtDialogWindow* window = nullptr;
};

// Every header and cell of the list, the note and the command shown whole.
void ExpectNothingCut(GuessPanel& panel) {
  QTreeWidget& list = panel.List();
  const QFontMetrics fm(list.font());
  for (int c = 0; c < list.columnCount(); ++c) {
    const QString head = list.headerItem()->text(c);
    EXPECT_LE(fm.horizontalAdvance(head), list.header()->sectionSize(c)) << head.toStdString();
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
      const QTreeWidgetItem* item = list.topLevelItem(r);
      // Measured with the item's own font, which may differ from the list's.
      const QFontMetrics cell(item->font(c));
      // Four pixels of the column are kept free, so text that just touches the edge counts as cut.
      EXPECT_LE(cell.horizontalAdvance(item->text(c)), list.columnWidth(c) - 4) << item->text(c).toStdString();
      EXPECT_LE(list.visualItemRect(item).bottom(), list.viewport()->height()) << "row " << r;
    }
  }
  int right = 0;
  for (int c = 0; c < list.columnCount(); ++c) right += list.columnWidth(c);
  // Columns wider than the viewport together would push the last one out of sight, even if each
  // held its own text.
  EXPECT_LE(right, list.viewport()->width());
  QLabel& note = panel.Note();
  // This leaves only the helper; the calling test goes on with its next statement.
  ASSERT_FALSE(note.text().isEmpty());
  for (QLabel* label : {&note, &panel.Command()}) {
    // For wrapped text, heightForWidth gives the height its lines need at the present width; a
    // lower label would lose the last line.
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
  }
}

TEST_F(QtPreviewGuessTest, TheListAndTheStripAreThereTheirClicksWorkAndNoTextIsCut) {
  QTest::mouseClick(window->Widget(kRadioMonoId), Qt::LeftButton);
  QTest::mouseClick(window->Widget(kRadio16BitId), Qt::LeftButton);
  // Ctrl+P is sent to an edit control, so the shortcut has to work while the focus is in a field.
  QTest::keyClick(window->Widget(kTopDeleteEditId), Qt::Key_P, Qt::ControlModifier);
  PreviewWindow* preview = PreviewOf(host, *dialog);
  ASSERT_NE(preview, nullptr);
  PreviewGuess& guess = preview->Guess();
  // Regions alone could be there while the scan is still going on; waiting until it is idle too
  // keeps the list from changing under the loop below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !guess.Regions().empty() && !guess.Busy(); }, 10000));
  EXPECT_TRUE(preview->GuessView().isVisible());
  ScanStrip& strip = preview->Strip();
  EXPECT_TRUE(strip.isVisible());
  PreviewCanvas& canvas = preview->Canvas();
  EXPECT_EQ(strip.geometry(), canvas.StripRect());
  EXPECT_GT(strip.geometry().top(), canvas.OverviewRect().bottom());
  EXPECT_LT(strip.geometry().bottom(), canvas.ZoomRect().top());
  EXPECT_LT(preview->GuessView().geometry().left(), preview->width());
  // Both edges are mapped to the preview's coordinates, since the two widgets' own coordinates
  // can't be compared directly.
  EXPECT_GE(preview->GuessView().mapTo(preview, QPoint(0, 0)).x(), canvas.mapTo(preview, QPoint(canvas.SweepRect().right(), 0)).x())
      << "beside the sweep";

  // The strip's audio: a click there takes the cursor to its first sample.
  std::size_t audio = guess.Regions().size();
  // An index equal to the size means none was found, which the assertion after the loop catches.
  // With several audio regions the last one counts.
  for (std::size_t i = 0; i < guess.Regions().size(); ++i) {
    if (guess.Regions()[i].Kind == RegionKind::audio) audio = i;
  }
  ASSERT_LT(audio, guess.Regions().size());
  const Region found = guess.Regions()[audio];
  // The scan may be off by up to 4096 bytes, so a start from 61440 to 69632 passes.
  EXPECT_NEAR(static_cast<double>(found.Start), static_cast<double>(kSoundAt), 4096);
  QTest::mouseClick(&strip, Qt::LeftButton, Qt::NoModifier, strip.RegionRect(audio).center());
  // The best reading's skip is more exact than the region's rough start, so the cursor is expected
  // there when a reading exists.
  const std::uint64_t start = found.Best ? found.Best->Skip : found.Start;
  EXPECT_NEAR(static_cast<double>(preview->Model().CursorInput()), static_cast<double>(start), 2);
  // The click sets off new work for the place under the cursor, so the rows are awaited again
  // before they are counted.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !guess.Rows().empty() && !guess.Busy(); }, 10000));
  EXPECT_TRUE(guess.Audio());
  EXPECT_EQ(preview->GuessView().List().topLevelItemCount(), static_cast<int>(guess.Rows().size()));

  // A reading the panel cannot say: its command shows under the list.
  Reading big;
  big.Bits = 24;
  big.Order = ByteOrder::big;
  big.Channels = 3;
  // Only the described format changes here: 24 bits, big-endian, three channels. The sample rate
  // stays as the model has it, and the expected command below reads it from there.
  preview->Model().Override(ConversionOfReading(big, preview->Model().Told().Describes));
  for (const Language language : {Language::japanese, Language::english}) {
    ASSERT_TRUE(UseLanguage(language));
    SCOPED_TRACE(language == Language::english ? "English" : "Japanese");
    // Built anew after each change of language, so its texts and column widths are made in that
    // language. Without a parent it is a window of its own, which the wait for exposure needs.
    GuessPanel panel(guess, nullptr);
    panel.resize(panel.sizeHint());
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // Compares two truths: the heading must be "Score" in English and must not be in Japanese.
    EXPECT_EQ(panel.List().headerItem()->text(0) == QStringLiteral("Score"), language == Language::english);
    EXPECT_TRUE(panel.Command().isVisible());
    // The command is the same in both languages. Big-endian order appears as the aiff container,
    // and the input path comes last.
    EXPECT_EQ(panel.Command().text().toStdString(),
              "sonalt-cli convert --encoding pcm --bits 24 --channels 3 --container aiff --rate " +
                  std::to_string(preview->Model().Told().Describes.Format.SampleRate) + " " + input);
    ExpectNothingCut(panel);
    const QFontMetrics small(strip.TextFont());
    EXPECT_LE(small.height(), strip.height());
    // Measures the working message in the current language, whether or not the strip is showing it
    // now.
    EXPECT_LE(small.horizontalAdvance(Q(Text(AppMessageId::scanWorking))), strip.width());
  }
}

}  // namespace
}  // namespace sonalt
