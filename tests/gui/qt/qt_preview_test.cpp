// The preview window in real Qt widgets on the offscreen platform: it opens
// from the popup's second item and from Ctrl+P, follows a panel change,
// seeks on a click, shows the sweep, and a click on a sweep cell sets the
// dialog's offset and leading-delete count. No sound server here: it says
// so and still draws.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "app/preview_panel.h"
#include "app/process_state.h"
#include "gui/qt/convert_dlg_preview.h"
#include "gui/qt/preview_window.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "platform/audio/audio_output.h"
#include "platform/i18n/translation.h"
#include "platform/sys/profile.h"
#include "resources/resource_ids.h"
#include "tests/platform/audio/private_pulse.h"

namespace sonalt {
namespace {

namespace fs = std::filesystem;

// Each test starts from its own dialog, already open, with a 200000-byte file of random bytes
// selected. The preview window is not open yet: a test first sets the panel as it needs and then
// opens it, through OpenByPopup or OpenPreview.
class QtPreviewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done here and again at the end of TearDown, so process-wide state does not pass from one
    // test to the next in the same run.
    ResetProcessState();
    // Nothing answers here: the window must say that it cannot play.
    ::setenv("PULSE_SERVER", "unix:/nonexistent/sonalt/native", 1);
    // The process id keeps test processes that run side by side out of each other's folder. Tests
    // in one process share the path, so what an earlier one may have left is removed before the
    // folder is made.
    folder = fs::temp_directory_path() / ("sonalt_qt_preview_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    host.SetProgramFilePath((folder / "sonalt").string());
    profile.SetPath((folder / "Sonalt.ini").string());
    RoutePreviewOfConvertDialog(host);
    // Answers a message box at once with OK; a real one would wait for a user and hold the test
    // up.
    host.Hooks().messageBox = [](const QtHost::ShownMessage&) { return IDOK; };
    dialog = std::make_unique<CConvertDlg>(host, profile);
    window = host.OpenWindow(*dialog);
    // A fatal failure here skips the test's body, but TearDown still runs. The dialog has been
    // made by then, so TearDown may use it.
    ASSERT_NE(window, nullptr);
    // The fixed seed gives the same bytes in every run. Random content matters to the tests that
    // look for a place by its value: neighbouring bytes rarely match, and a run of samples is
    // found at one place.
    std::mt19937 rng(5);
    std::string bytes(200000, '\0');
    for (char& c : bytes) c = static_cast<char>(rng());
    input = (folder / "in.bin").string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. It is therefore complete on disk before the dialog is told of it.
    std::ofstream(input, std::ios::binary) << bytes;
    dialog->TakeSelection({input}, false);
  }
  void TearDown() override {
    // The label tests end with English in use, so Japanese is put back for whatever runs next.
    UseLanguage(Language::japanese);
    // The window goes before the dialog it shows. The check covers a dialog whose window is
    // already closed or was never opened.
    if (dialog->IsWindowOpen()) host.CloseWindow(*dialog);
    // Destroyed by hand while the host and the profile it was built with are still alive, and
    // before its folder is removed.
    dialog.reset();
    fs::remove_all(folder);
    ResetProcessState();
  }
  // Right-clicks the dialog and returns the preview window, or null if none appears within 2
  // seconds. The checks are EXPECT because ASSERT needs a function that returns void; so callers
  // must test the pointer themselves before they use it.
  PreviewWindow* OpenByPopup() {
    // The hook stands in for the menu: it checks the items and answers with the preview command,
    // as if the user had picked it. It stays installed after this call.
    host.Hooks().popupMenu = [](const Menu& menu, Point) -> std::optional<int> {
      EXPECT_EQ(menu.Items().size(), 2u);
      EXPECT_EQ(menu.Items()[0].id, kTextTestCommandId) << "the first item stays";
      return kPreviewCommandId;
    };
    QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, QPoint(window->width() - 3, window->height() / 2 + 30));
    // The wait runs the event loop, so a window that is opened by a later event is still seen.
    EXPECT_TRUE(QTest::qWaitFor([&] { return PreviewOf(host, *dialog) != nullptr; }, 2000));
    return PreviewOf(host, *dialog);
  }

  fs::path folder;
  std::string input;
  QtHost host;
  Profile profile;
  // Held by pointer so that SetUp can build it after the host and profile have their paths and
  // hooks, and TearDown can end it before them.
  std::unique_ptr<CConvertDlg> dialog;
  // Not owned here: it comes from the host, and TearDown closes it through the host.
  QtDialogWindow* window = nullptr;
};

TEST_F(QtPreviewTest, ThePopupAndCtrlPOpenItAndItFollowsThePanel) {
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->Model().Target().Path, input);
  // The expected channel count is read from the dialog's own button, so the test holds whichever
  // of the two is the default.
  const bool stereo = qobject_cast<QRadioButton*>(window->Widget(kRadioStereoId))->isChecked();
  EXPECT_EQ(preview->Model().Target().Describes.Format.Channels, stereo ? 2 : 1);
  // Closing hides the window but must not destroy it: the pointer is used again below and compared
  // with what Ctrl+P brings back.
  preview->close();
  EXPECT_FALSE(preview->isVisible());
  // The folder, and with it the settings file, was new for this test, so a width above the default
  // of 0 can come only from the window having stored it.
  EXPECT_GT(profile.GetProfileInt("Preview", "Width", 0), 0) << "its size is kept";

  // Ctrl+P with the focus in an edit field.
  window->Widget(kTopDeleteEditId)->setFocus();
  // The key goes to the edit field itself, which must not swallow it. The result is checked at
  // once, without a wait.
  QTest::keyClick(window->Widget(kTopDeleteEditId), Qt::Key_P, Qt::ControlModifier);
  ASSERT_EQ(PreviewOf(host, *dialog), preview) << "the same window comes back";
  EXPECT_TRUE(preview->isVisible());

  // A panel change reaches the window: the dialog tells it.
  QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(stereo ? kRadioMonoId : kRadioStereoId)), Qt::LeftButton);
  // The button that was not set is the one clicked, so the format really changes: from stereo to 1
  // channel, or from mono to 2.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.Format.Channels == (stereo ? 1 : 2); }, 2000));
  // From here the format is fixed to mono 16 bit, which the frame count below relies on.
  QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadioMonoId)), Qt::LeftButton);
  QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadio16BitId)), Qt::LeftButton);
  auto* skip = qobject_cast<QLineEdit*>(window->Widget(kTopDeleteEditId));
  // Selecting the old text makes the typed digit replace it; otherwise 3 would be added to
  // whatever stands there.
  skip->selectAll();
  QTest::keyClicks(skip, QStringLiteral("3"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.Skip == 3; }, 2000));
  EXPECT_EQ(preview->Model().Target().Describes.Format.Bits, 16);
  // 200000 bytes less 3 skipped leave 199997, an odd number. One byte of padding makes 199998,
  // which is 99999 frames of 2 bytes.
  EXPECT_EQ(preview->Model().Frames(), (200000u - 3 + 1) / 2) << "mono 16 bit: 2 bytes a frame, padded";

  // No server: it says so, and the views are drawn all the same.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !preview->Model().AudioProblem().empty(); }, 3000));
  // Looks for the error text inside the status line rather than comparing the whole, so other
  // words may stand beside it.
  EXPECT_NE(preview->Status().text().toStdString().find(std::string(audio::AudioErrorText(audio::AudioError::noServer))),
            std::string::npos)
      << preview->Status().text().toStdString();
  // The overview arrives some time after the window opens, so its result is empty until then. That
  // it comes at all shows that drawing does not depend on the sound server.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().OverviewResult().has_value(); }, 5000));
}

TEST_F(QtPreviewTest, AClickSeeksAndASweepCellSetsTheOffsetAndTheLeadingDeleteCount) {
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  preview->resize(900, 700);
  // Lets the resize be delivered and laid out before the canvas is asked for its rectangles; the
  // click positions below are worked out from them.
  QTest::qWait(50);
  PreviewCanvas& canvas = preview->Canvas();
  const QRect ov = canvas.OverviewRect();
  // Half way across the overview must mean half way through the file. The cursor is compared as a
  // share of the frames, with 1% to spare for whole pixels.
  QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(ov.left() + ov.width() / 2, ov.center().y()));
  const double frames = static_cast<double>(preview->Model().Frames());
  EXPECT_NEAR(static_cast<double>(preview->Model().Cursor()) / frames, 0.5, 0.01);

  // The wheel zooms in around the cursor.
  const std::uint64_t before = preview->Model().ViewFrames();
  // An angle delta of 120 is one notch of a common wheel, turned away from the user. The event is
  // built by hand with its position in the middle of the waveform.
  QWheelEvent wheel(QPointF(canvas.ZoomRect().center()), QPointF(canvas.mapToGlobal(canvas.ZoomRect().center())), QPoint(),
                    QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  // sendEvent delivers before it returns, so the new zoom can be read on the next line without
  // waiting.
  QCoreApplication::sendEvent(&canvas, &wheel);
  EXPECT_LT(preview->Model().ViewFrames(), before);

  // The bytes in one frame, which is also the number of places a frame can start: 16-bit stereo
  // gives 2 * 16 / 8 = 4. The sweep has a row of 17 offsets, 0 to 16 bits, for each.
  const std::size_t alignments = preview->Model().Target().Describes.Format.Channels * preview->Model().Target().Describes.Format.Bits / 8;
  ASSERT_GE(alignments, 2u) << "a state of more than one byte a frame";
  // The sweep is also worked out in the background; with 4 alignments it is ready at 17 * 4 = 68
  // cells.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Sweep().size() == 17u * alignments; }, 5000));
  // Cells are stored row by row, so the index is 17 times the alignment plus the offset: 28 here.
  // The two checks below hold the order to that.
  const std::size_t pick = 17 * 1 + 11;  // alignment 1, offset 11
  const preview::SweepCell cell = preview->Model().Sweep()[pick];
  EXPECT_EQ(cell.OffsetBits, 11u);
  EXPECT_EQ(cell.Alignment, 1u);
  // One click must fill two controls of the dialog, the offset and the leading-delete count, and
  // both are read straight after it.
  QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.SweepCellRect(pick).center());
  auto* offset = qobject_cast<QComboBox*>(window->Widget(kOffsetComboId));
  ASSERT_NE(offset, nullptr);
  EXPECT_EQ(offset->currentText().toStdString(), "11");
  EXPECT_EQ(qobject_cast<QLineEdit*>(window->Widget(kTopDeleteEditId))->text().toStdString(), std::to_string(cell.Skip));
  // The change goes round: the click writes to the dialog, and the dialog's report then renews the
  // window's target. That last step may come later, hence the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.OffsetBits == 11u; }, 2000))
      << "the dialog tells the window what the cell set";
  EXPECT_EQ(preview->Model().Target().Describes.Skip, cell.Skip);
}

// The ADPCM state: one row of 17 cells, each at the cursor's frame (a byte
// holds a frame, so there is a single alignment); a click sets the offset
// and keeps the leading-delete count.
TEST_F(QtPreviewTest, TheAdpcmSweepIsOneRowAtTheCursorAndAClickSetsItsOffset) {
  // The panel is set before the preview is opened, so the window must pick up a state it was never
  // told of as a change.
  QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadioAdpcmId)), Qt::LeftButton);
  auto* skip = qobject_cast<QLineEdit*>(window->Widget(kTopDeleteEditId));
  skip->selectAll();
  QTest::keyClicks(skip, QStringLiteral("7"));
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  // Both values are waited for together, so that the cursor is not placed in a target that still
  // lacks the skip of 7.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.Format.Encoding == SampleEncoding::adpcm && preview->Model().Target().Describes.Skip == 7; }, 2000));
  PreviewCanvas& canvas = preview->Canvas();
  const QRect ov = canvas.OverviewRect();
  // With about 200000 input bytes and a frame to a byte, a third of the way in is tens of
  // thousands of frames, well past the 1012 checked below.
  QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(ov.left() + ov.width() / 3, ov.center().y()));
  const std::uint64_t cursor = preview->Model().Cursor();
  ASSERT_GT(cursor, 1012u) << "past the first block";
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Sweep().size() == 17u; }, 5000)) << preview->Model().Sweep().size();
  const auto& cells = preview->Model().Sweep();
  // Only the offset may differ along the row. In each cell the skip stays 7 and the first frame
  // stays at the cursor.
  for (std::size_t k = 0; k < cells.size(); ++k) {
    EXPECT_EQ(cells[k].OffsetBits, k);
    EXPECT_EQ(cells[k].Skip, 7u);
    EXPECT_EQ(cells[k].FirstFrame, cursor);
    EXPECT_EQ(cells[k].Samples.size(), PreviewModel::kSweepFrames * 2u) << "decoded stereo frames";
  }
  // The input is random, so equal samples at offsets 0 and 3 would mean that the offset was not
  // applied before decoding.
  EXPECT_NE(cells[0].Samples, cells[3].Samples) << "another offset decodes to other samples";
  // The last of the 17 cells has the same top edge as the first, so the row does not wrap.
  EXPECT_EQ(canvas.SweepCellRect(16).top(), canvas.SweepCellRect(0).top()) << "one row";

  QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, canvas.SweepCellRect(5).center());
  EXPECT_EQ(qobject_cast<QComboBox*>(window->Widget(kOffsetComboId))->currentText().toStdString(), "5");
  // In this state the click leaves the typed count alone; in the PCM test above the same click
  // also sets it.
  EXPECT_EQ(skip->text().toStdString(), "7");
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.OffsetBits == 5u; }, 2000));
  EXPECT_EQ(preview->Model().Target().Describes.Format.Encoding, SampleEncoding::adpcm) << "still ADPCM";
}

// 試聴 through a private PulseAudio in the ADPCM state: the first cell
// plays, and it and its column's and row's labels are drawn lit; a second
// click stops it.
TEST_F(QtPreviewTest, AuditionLightsTheCellItPlaysWithItsLabels) {
  if (test::PrivatePulse::Program().empty()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps)";
  test::PrivatePulse pulse;
  std::string error;
  // The server must run, and the environment variable must name it, before the window opens: SetUp
  // has pointed it at a place where nothing answers.
  ASSERT_TRUE(pulse.Start({48000, 2}, error)) << error;
  ::setenv("PULSE_SERVER", pulse.Server().c_str(), 1);
  QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadioAdpcmId)), Qt::LeftButton);
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.Format.Encoding == SampleEncoding::adpcm && preview->Model().Sweep().size() == 17u; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->AuditionButton().isEnabled(); }, 3000)) << preview->Model().AudioProblem();
  QTest::qWait(300);  // the output's probe
  ASSERT_TRUE(preview->Model().CanPlay()) << preview->Model().AudioProblem();
  PreviewCanvas& canvas = preview->Canvas();
  QTest::mouseClick(&preview->AuditionButton(), Qt::LeftButton);
  // The audition starts at cell 0. When none is running the number is -1, as checked after the
  // second click.
  ASSERT_EQ(preview->Model().AuditionCell(), 0);
  ASSERT_TRUE(preview->Model().Playing());
  const std::vector<PreviewCanvas::Label> labels = canvas.SweepLabels();
  // Label 0 is the corner, 1 to 17 are the column numbers and 18 is the single row's label: 19 in
  // all. The indexes used below rest on this order.
  ASSERT_EQ(labels.size(), 1u + 17u + 1u);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    // Cell 0 lies in the first column and the only row, so just labels 1 and 18 may be lit.
    EXPECT_EQ(labels[i].Lit, i == 1 || i == 18) << labels[i].Text.toStdString();
  }
  // Draws the canvas into an image while the cell is still playing; the pixel checks below read
  // this one picture.
  const QImage drawn = canvas.grab().toImage();
  // Compared exactly, so it has to be the same colour the canvas paints with; a change there must
  // be made here too.
  const QColor lit(255, 235, 150);
  // One pixel in from the corner lies inside the box and away from the middle, where the text is.
  EXPECT_EQ(drawn.pixelColor(labels[1].Box.topLeft() + QPoint(1, 1)), lit) << "column 0's number";
  EXPECT_EQ(drawn.pixelColor(labels[18].Box.topLeft() + QPoint(1, 1)), lit) << "the row's label";
  // The cell's ground, between its trace and its frame.
  const auto litPixels = [&](const QRect& r) {
    int n = 0;
    // QRect's bottom and right are the last row and column inside it, so both loops include them.
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x <= r.right(); ++x) n += drawn.pixelColor(x, y) == lit ? 1 : 0;
    }
    return n;
  };
  const QRect cell0 = canvas.SweepCellRect(0);
  // A tenth of the area is enough, because the trace and the frame cover part of the lit ground.
  EXPECT_GT(litPixels(cell0), cell0.width() * cell0.height() / 10) << "the cell";
  EXPECT_EQ(litPixels(canvas.SweepCellRect(1)), 0);
  EXPECT_NE(drawn.pixelColor(labels[2].Box.topLeft() + QPoint(1, 1)), lit);
  QTest::mouseClick(&preview->AuditionButton(), Qt::LeftButton);
  EXPECT_EQ(preview->Model().AuditionCell(), -1);
  for (const PreviewCanvas::Label& label : canvas.SweepLabels()) EXPECT_FALSE(label.Lit);
}

// With a bit offset of whole bytes the hex view lights, under the data
// byte at the cursor, the input byte it came from: the same byte.
TEST_F(QtPreviewTest, TheLitInputByteIsTheOneTheDataByteCameFrom) {
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  PreviewCanvas& canvas = preview->Canvas();
  // Offsets of 8 and 16 bits are whole bytes, so a data byte is an unchanged input byte 1 or 2
  // places away. With other offsets it would be put together from two input bytes, and the texts
  // could not be compared.
  for (const char* offset : {"8", "16"}) {
    SCOPED_TRACE(offset);
    ASSERT_TRUE(dialog->UserSetText(kOffsetComboId, offset));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.OffsetBits == std::stoul(offset); }, 2000));
    const QRect ov = canvas.OverviewRect();
    QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(ov.left() + ov.width() / 3, ov.center().y()));
    std::vector<PreviewCanvas::ByteCell> lit;
    for (const PreviewCanvas::ByteCell& cell : canvas.ByteCells()) {
      if (cell.Lit) lit.push_back(cell);
    }
    ASSERT_EQ(lit.size(), 2u) << "one data cell and one input cell";
    // One of the two cells must belong to the input and the other to the data; two of the same
    // kind would also make a count of 2.
    EXPECT_NE(lit[0].Input, lit[1].Input);
    // Random neighbours rarely have the same value, so equal text tells the right byte from the
    // one beside it.
    EXPECT_EQ(lit[0].Text, lit[1].Text);
    EXPECT_EQ(lit[0].Box.left(), lit[1].Box.left()) << "one above the other";
  }
}

// A file past 4 GiB shows and plays as 実行 writes it (RF64), in the PCM
// and the ADPCM state alike: no "too large" word, every frame counted.
TEST_F(QtPreviewTest, AFilePastFourGibIsShownAsItIsWritten) {
  const std::string big = (folder / "big.bin").string();
  // Closing the stream at once leaves an empty file, which resize_file needs to exist.
  std::ofstream(big, std::ios::binary).close();
  const std::uint64_t size = 8ull << 30;
  // The added length reads as zeros. On a file system with sparse files it takes hardly any disk
  // space, though the size is 8589934592 bytes, twice 4 GiB.
  fs::resize_file(big, size);
  dialog->TakeSelection({big}, false);
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  for (const int state : {kRadio16BitId, kRadioAdpcmId}) {
    QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadioStereoId)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(state)), Qt::LeftButton);
    // Compares with a fresh description of the whole panel, so the wait ends only when the window
    // has caught up with both clicks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes == DescribePanel(*dialog).Describes; }, 2000));
    const WaveFormat f = preview->Model().Target().Describes.Format;
    EXPECT_TRUE(preview->Model().Problem().empty()) << preview->Model().Problem();
    // At 4 bytes a frame, 16-bit stereo makes 2147483648 frames, one more than a signed 32-bit
    // number holds, so a narrower count would show here.
    EXPECT_EQ(preview->Model().Frames(), SampleFrames(f, size)) << "stereo " << f.Bits << " bit";
    EXPECT_EQ(preview->Status().text().toStdString().find(Text(AppMessageId::previewTooLarge)), std::string::npos);
  }
  preview->close();
  fs::remove(big);
}

// The overview, the waveform and the spectrogram have axes with units,
// in both languages and for the PCM and the ADPCM state: every label fits
// its box, on the canvas, none over another; and the first view of a
// 1 kHz tone at 44.1 kHz shows its single cycles.
TEST_F(QtPreviewTest, TheViewsHaveAxesWithUnitsAndTheFirstZoomShowsATonesCycles) {
  // A second of a 1 kHz tone, 16-bit mono at 44100 Hz.
  std::string tone;
  for (int i = 0; i < 44100; ++i) {
    // A peak of 20000 stays within 16 bits. The two pushes below write the low byte first, the
    // order of PCM samples in a WAVE file.
    const auto v = static_cast<std::int16_t>(std::lround(20000 * std::sin(2 * 3.14159265358979 * 1000 * i / 44100.0)));
    tone.push_back(static_cast<char>(v & 0xFF));
    tone.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  const std::string path = (folder / "tone.bin").string();
  std::ofstream(path, std::ios::binary) << tone;
  dialog->TakeSelection({path}, false);
  ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, "44100"));
  ASSERT_TRUE(dialog->UserClick(kRadioMonoId));
  ASSERT_TRUE(dialog->UserClick(kRadio16BitId));
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  PreviewModel& model = preview->Model();
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.Target().Describes == DescribePanel(*dialog).Describes; }, 2000));
  PreviewCanvas& canvas = preview->Canvas();
  // The columns are read directly further down, so a result must exist and no work may still be
  // running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.ZoomResult().has_value() && !model.Busy(); }, 5000));
  // Cycles of 44.1 frames: at least 8 pixels each, and each seen as two
  // crossings of the middle line in the drawn columns.
  const double cycles = static_cast<double>(model.ViewFrames()) / 44.1;
  EXPECT_GE(cycles, 5.0);
  EXPECT_GE(canvas.ZoomRect().width() / cycles, 8.0) << model.ViewFrames() << " frames in " << canvas.ZoomRect().width() << " pixels";
  const preview::Overview& columns = model.ZoomResult()->Columns;
  int crossings = 0;
  for (std::uint32_t c = 1; c < columns.Columns; ++c) {
    // Twice the middle of a column's lowest and highest sample. Only the sign is used, so it is
    // not halved: -5000 and 1000 give -4000, below the line.
    const auto mid = [&](std::uint32_t k) { return columns.At(k, 0).Min + columns.At(k, 0).Max; };
    crossings += (mid(c - 1) < 0) != (mid(c) < 0) ? 1 : 0;
  }
  // Two crossings a cycle, with 3 to spare for cut cycles at the ends: 10 cycles may give 17 to
  // 23. If cycles ran together in the columns, far fewer changes of sign would be left.
  EXPECT_NEAR(crossings, 2 * cycles, 3) << "the single cycles are not told apart";

  for (const int state : {kRadio16BitId, kRadioAdpcmId}) {
    ASSERT_TRUE(dialog->UserClick(kRadioStereoId));
    ASSERT_TRUE(dialog->UserClick(state));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model.Target().Describes == DescribePanel(*dialog).Describes; }, 2000));
    for (const Language language : {Language::japanese, Language::english}) {
      // The labels and the font metrics are fetched anew after each switch, since the texts and
      // their widths depend on the language.
      ASSERT_TRUE(UseLanguage(language));
      SCOPED_TRACE(testing::Message() << "state " << state << (language == Language::english ? ", English" : ", Japanese"));
      const QFontMetrics fm(canvas.AxisFont());
      const std::vector<PreviewCanvas::Label> labels = canvas.AxisLabels();
      // Counts labels that start below the view but within one line of text, so those of the next
      // view further down are left out.
      const auto under = [&](const QRect& view) {
        return std::count_if(labels.begin(), labels.end(), [&](const PreviewCanvas::Label& l) {
          return l.Box.top() > view.bottom() && l.Box.top() <= view.bottom() + fm.height();
        });
      };
      // Counts labels that lie wholly left of the view and within its height.
      const auto beside = [&](const QRect& view) {
        return std::count_if(labels.begin(), labels.end(), [&](const PreviewCanvas::Label& l) {
          return l.Box.right() < view.left() && l.Box.top() >= view.top() && l.Box.bottom() <= view.bottom();
        });
      };
      EXPECT_GE(under(canvas.OverviewRect()), 2) << "time under the overview";
      EXPECT_GE(under(canvas.ZoomRect()), 2) << "time under the waveform";
      EXPECT_GE(under(canvas.SpectrumRect()), 2) << "time under the spectrogram";
      EXPECT_GE(beside(canvas.OverviewRect()), 2) << "sample values beside the overview";
      EXPECT_GE(beside(canvas.ZoomRect()), 2) << "sample values beside the waveform";
      EXPECT_GE(beside(canvas.SpectrumRect()), 3) << "frequencies beside the spectrogram";
      const QString seconds = language == Language::english ? QStringLiteral(" s (") : QStringLiteral(" 秒 (");
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const auto& l) { return l.Text.contains(seconds); }));
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const auto& l) { return l.Text.endsWith(QStringLiteral(" Hz")); }));
      // The largest 16-bit sample must stand on an axis in the ADPCM state too, where the samples
      // shown are decoded ones.
      EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](const auto& l) { return l.Text == QStringLiteral("32767"); }));
      for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].Text.toStdString());
        EXPECT_LE(fm.horizontalAdvance(labels[i].Text), labels[i].Box.width()) << "cut";
        EXPECT_LE(fm.height(), labels[i].Box.height()) << "cut";
        EXPECT_TRUE(canvas.rect().contains(labels[i].Box)) << "off the canvas";
        // Starting at i + 1 compares each pair once and never a label with itself.
        for (std::size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(labels[i].Box.intersects(labels[j].Box)) << "over " << labels[j].Text.toStdString();
      }
    }
  }
}

// The stored place and size, whatever the settings file holds, are
// brought onto the screen: never larger than it, always on it, and Escape
// still closes the window.
TEST_F(QtPreviewTest, AStoredPlaceAndSizeAreBroughtOntoTheScreen) {
  const QRect screen = window->screen()->availableGeometry();
  struct Row {
    const char* Name;
    int Left, Top, Width, Height;
  };
  // The rows cover a size beyond the screen, places off either side, and numbers so large that
  // left plus width no longer fits an int: clamping must not compute that sum in 32 bits.
  for (const Row& row : {Row{"far too large", 0, 0, 1000000000, 1000000000},
                         Row{"the largest numbers", 2147483647, 2147483647, 2147483647, 2147483647},
                         Row{"off to the right", 5000, 10, 700, 560},
                         Row{"above and left of it", -3000, -3000, 700, 560}}) {
    SCOPED_TRACE(row.Name);
    // A closed window is kept and would come back as it was. Deleting it makes OpenPreview build a
    // new one from the values stored below; they are written after the delete, because closing
    // stores a size of its own.
    if (PreviewWindow* old = PreviewOf(host, *dialog)) delete old;
    profile.WriteProfileInt("Preview", "Left", row.Left);
    profile.WriteProfileInt("Preview", "Top", row.Top);
    profile.WriteProfileInt("Preview", "Width", row.Width);
    profile.WriteProfileInt("Preview", "Height", row.Height);
    OpenPreview(*dialog);
    PreviewWindow* preview = PreviewOf(host, *dialog);
    ASSERT_NE(preview, nullptr);
    const QRect g = preview->geometry();
    EXPECT_TRUE(screen.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << " on "
                                    << screen.width() << "x" << screen.height();
    QTest::keyClick(preview, Qt::Key_Escape);
    EXPECT_FALSE(preview->isVisible()) << "Escape closes it";
  }
}

// With nothing stored it opens beside the dialog, on the screen, covering
// none of it.
TEST_F(QtPreviewTest, ItFirstOpensBesideTheDialogOnTheScreen) {
  const QRect screen = window->screen()->availableGeometry();
  // With the dialog in the screen's top left corner, the free room is to its right and below, so a
  // place that covers none of it can be found.
  window->move(screen.topLeft());
  OpenPreview(*dialog);
  PreviewWindow* preview = PreviewOf(host, *dialog);
  ASSERT_NE(preview, nullptr);
  const QRect g = preview->geometry();
  EXPECT_TRUE(screen.contains(g));
  // The dialog is taken with its frame, so the preview must not cover the title bar either.
  EXPECT_FALSE(g.intersects(window->frameGeometry()))
      << "preview " << g.x() << "," << g.y() << " " << g.width() << "x" << g.height() << "; dialog "
      << window->frameGeometry().x() << "," << window->frameGeometry().y() << " " << window->frameGeometry().width() << "x"
      << window->frameGeometry().height() << "; screen " << screen.width() << "x" << screen.height();
}

// At the window's first size, in both languages, every label of the sweep
// fits its box and no label covers another or a cell.
TEST_F(QtPreviewTest, TheSweepLabelsFitInJapaneseAndEnglish) {
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  PreviewCanvas& canvas = preview->Canvas();
  for (const int state : {kRadio16BitId, kRadioAdpcmId}) {
    QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadioStereoId)), Qt::LeftButton);
    QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(state)), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes == DescribePanel(*dialog).Describes; }, 2000));
    ASSERT_EQ(preview->Model().Target().Describes.Format.Encoding,
              state == kRadioAdpcmId ? SampleEncoding::adpcm : SampleEncoding::pcm);
    for (const Language language : {Language::japanese, Language::english}) {
      ASSERT_TRUE(UseLanguage(language));
      SCOPED_TRACE(testing::Message() << "state " << state << (language == Language::english ? ", English" : ", Japanese"));
      const QFontMetrics fm(canvas.SweepFont());
      const std::vector<PreviewCanvas::Label> labels = canvas.SweepLabels();
      // A corner, 17 columns, and one row for ADPCM or four for 16-bit stereo, whose frames have 4
      // bytes: 19 or 22 labels.
      ASSERT_EQ(labels.size(), 1u + 17u + (state == kRadioAdpcmId ? 1u : 4u));
      // Compares two truth values, so it fails both when English lacks the word and when Japanese
      // shows it.
      EXPECT_EQ(labels[0].Text == QStringLiteral("bits"), language == Language::english);
      for (std::size_t i = 0; i < labels.size(); ++i) {
        SCOPED_TRACE(labels[i].Text.toStdString());
        EXPECT_LE(fm.horizontalAdvance(labels[i].Text), labels[i].Box.width());
        EXPECT_LE(fm.height(), labels[i].Box.height());
        EXPECT_TRUE(canvas.SweepRect().contains(labels[i].Box));
        for (std::size_t j = i + 1; j < labels.size(); ++j) EXPECT_FALSE(labels[i].Box.intersects(labels[j].Box)) << "and " << labels[j].Text.toStdString();
        for (std::size_t c = 0; c < 17u * (state == kRadioAdpcmId ? 1u : 4u); ++c) {
          EXPECT_FALSE(labels[i].Box.intersects(canvas.SweepCellRect(c))) << "covers cell " << c;
        }
      }
    }
  }
}

// Space plays through a private PulseAudio: the monitor records the data
// chunk convert would write, sample for sample (16-bit mono at the sink's
// rate), and the position moves in the window.
TEST_F(QtPreviewTest, SpacePlaysWhatConvertWritesThroughThePrivateServer) {
  if (test::PrivatePulse::Program().empty()) GTEST_SKIP() << "pulseaudio is not installed (scripts/install-deps)";
  test::PrivatePulse pulse;
  std::string error;
  // The sink runs at 48000 Hz, the rate typed into the dialog below, so nothing has to be
  // resampled and the recording can be compared exactly.
  ASSERT_TRUE(pulse.Start({48000, 2}, error)) << error;
  ::setenv("PULSE_SERVER", pulse.Server().c_str(), 1);
  QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadioMonoId)), Qt::LeftButton);
  QTest::mouseClick(qobject_cast<QRadioButton*>(window->Widget(kRadio16BitId)), Qt::LeftButton);
  auto* rate = qobject_cast<QComboBox*>(window->Widget(kFrequencyComboId));
  ASSERT_NE(rate, nullptr);
  ASSERT_NE(rate->lineEdit(), nullptr);
  rate->lineEdit()->selectAll();
  QTest::keyClicks(rate->lineEdit(), QStringLiteral("48000"));
  PreviewWindow* preview = OpenByPopup();
  ASSERT_NE(preview, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Target().Describes.Format.SampleRate == 48000 && preview->Model().Target().Describes.Format.Channels == 1; }, 3000))
      << preview->Model().Target().Describes.Format.SampleRate;
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().CanPlay(); }, 3000)) << preview->Model().AudioProblem();

  test::Recorder recorder(pulse);
  // Recording starts before Space is pressed; otherwise the first samples, which the search below
  // looks for, could be missed.
  ASSERT_TRUE(recorder.Begin(error)) << error;
  QTest::keyClick(preview, Qt::Key_Space);
  ASSERT_TRUE(preview->Model().Playing()) << preview->Model().AudioProblem();
  // 12000 frames is a quarter of a second, well over the 4096 samples compared below.
  ASSERT_TRUE(QTest::qWaitFor([&] { return preview->Model().Cursor() > 48000 / 4; }, 3000)) << "the position does not move";
  QTest::keyClick(preview, Qt::Key_Space);
  EXPECT_FALSE(preview->Model().Playing());
  std::vector<std::int16_t> recorded = recorder.StopRecording();
  // The data chunk as convert writes it with no offset and no skip: the
  // input's own bytes, as little-endian samples.
  std::ifstream in(input, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  std::vector<std::int16_t> expected;
  for (std::size_t i = 0; i + 1 < 48000; i += 2) {
    // The casts to unsigned stop a byte of 0x80 or more from spreading its sign over the other
    // half. Bytes 0x34 and 0xF2 give 0xF234, which is -3532 as a sample.
    expected.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) | static_cast<std::uint8_t>(bytes[i + 1]) << 8));
  }
  std::vector<std::int16_t> left;
  // The recording has two channels in turn and the file is mono, so every second value, the left
  // channel, is taken.
  for (std::size_t i = 0; i < recorded.size(); i += 2) left.push_back(recorded[i]);
  long at = -1;
  // The recording begins before the sound does, so the start is searched for. The bound leaves
  // 4096 samples after a hit for the full comparison; a shorter recording skips the loop and
  // leaves -1.
  for (std::size_t i = 0; i + 4096 <= left.size() && at < 0; ++i) {
    // 32 samples of random data are enough to mark the start; a chance match is as good as
    // impossible.
    if (std::equal(expected.begin(), expected.begin() + 32, left.begin() + static_cast<std::ptrdiff_t>(i))) at = static_cast<long>(i);
  }
  ASSERT_GE(at, 0) << "the file's first samples are not in the recording of " << left.size();
  EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + 4096, left.begin() + at)) << "the samples differ";
}

}  // namespace
}  // namespace sonalt
