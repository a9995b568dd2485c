// The program's dialogs as the Qt backend shows them: the layouts of dialogs
// 102 and 130 read back from the real widgets (positions, texts, kinds, tab
// stops, client edges), and dialogs 100 and 130 run modally.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <span>
#include <string>
#include <vector>

#include "gui/qt/dialog_units.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "platform/ui/dialog.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

#include "app/about_dlg.h"
#include "app/text_test_dlg.h"

namespace sonalt {
namespace {

// A dialog's layout in template order, as its layout table gives it.
struct Expected {
  // Labels have -1, which several rows share, so it cannot be used to look a control up.
  int id;
  // The exact name from the widget's meta-object; a subclass with its own Q_OBJECT would not
  // match.
  const char* widgetClass;
  const char* text;
  // In dialog units, as x, y, width and height. Pixels depend on the font and are converted back
  // before they are compared.
  DialogRect rect;
};
// Rows are compared with the widgets by index, so their order counts as much as their contents: a
// control added to the template needs its row at the same place here.
const Expected kDialog102[] = {
    {1000, "QLineEdit", "", {66, 5, 140, 15}},
    {1001, "QLineEdit", "", {66, 21, 140, 15}},
    {1024, "QRadioButton", "PCM", {75, 39, 40, 14}},
    {1025, "QRadioButton", "ADPCM", {127, 39, 40, 14}},
    {1008, "QRadioButton", "ステレオ", {75, 55, 40, 14}},
    {1009, "QRadioButton", "モノラル", {127, 55, 40, 14}},
    {1007, "QComboBox", "", {75, 73, 93, 63}},
    {1002, "QLineEdit", "", {75, 87, 93, 15}},
    {1021, "QRadioButton", "1byte", {75, 105, 29, 14}},
    {1022, "QRadioButton", "2byte", {106, 105, 29, 14}},
    {1023, "QRadioButton", "4byte", {137, 105, 29, 14}},
    {1003, "QRadioButton", "4bit", {75, 121, 27, 14}},
    {1004, "QRadioButton", "8bit", {106, 121, 27, 14}},
    {1005, "QRadioButton", "16bit", {137, 121, 30, 14}},
    {1020, "QComboBox", "", {75, 137, 50, 63}},
    {1019, "QPushButton", "実行", {4, 216, 86, 21}},
    {1, "QPushButton", "終了", {205, 216, 50, 21}},
    {1011, "QPushButton", "参照", {210, 4, 50, 15}},
    {1012, "QPushButton", "フォルダ選択", {210, 21, 50, 15}},
    {-1, "QLabel", "対象のファイル名", {2, 5, 60, 15}},
    {-1, "QLabel", "出力フォルダ名", {2, 21, 60, 15}},
    {-1, "QLabel", "データ形式", {2, 39, 70, 15}},
    {-1, "QLabel", "ステレオ／モノラル", {2, 55, 70, 15}},
    {-1, "QLabel", "サンプリング周波数", {2, 71, 70, 15}},
    {-1, "QLabel", "転送レート", {2, 87, 70, 15}},
    {-1, "QLabel", "データサイズ", {2, 103, 70, 15}},
    {-1, "QLabel", "量子化ビット数", {2, 119, 70, 15}},
    {-1, "QLabel", "オフセット入力", {2, 135, 70, 15}},
    {1018, "QProgressBar", "", {2, 176, 256, 15}},
    {1026, "QLineEdit", "", {3, 194, 255, 17}},
    {1027, "QLineEdit", "", {196, 137, 61, 14}},
    {-1, "QLabel", "先頭削除バイト数", {187, 118, 70, 15}},
    {-1, "QLabel", "Bit", {130, 139, 32, 10}},
    {1028, "QPushButton", "テキスト処理", {95, 216, 90, 21}},
    {1035, "QPushButton", "追加", {174, 71, 50, 17}},
    {1036, "QCheckBox", "重複する作成ファイル名は連番化する", {3, 154, 255, 19}},
};
// The tab stops: each radio group once, at its first button while none is
// checked; labels and the progress bar take no focus.
const std::vector<int> kDialog102TabStops = {1000, 1001, 1024, 1008, 1007, 1002, 1021, 1003, 1020,
                                             1019, 1,    1011, 1012, 1026, 1027, 1028, 1035, 1036};

// Ids hold within one dialog only: 1036 is a line edit here and a check box in dialog 102, and
// 1035 is a line edit here and a push button there.
const Expected kDialog130[] = {
    {1036, "QLineEdit", "", {85, 5, 95, 20}},
    {1035, "QLineEdit", "", {85, 31, 95, 20}},
    {1008, "QRadioButton", "STEREO", {85, 55, 45, 20}},
    {1033, "QRadioButton", "MONORAL", {135, 55, 45, 20}},
    {1029, "QRadioButton", "８ビット", {85, 79, 45, 20}},
    {1030, "QRadioButton", "１６ビット", {135, 79, 45, 20}},
    {1007, "QComboBox", "", {85, 109, 95, 80}},
    {1032, "QLineEdit", "", {85, 130, 95, 20}},
    {1, "QPushButton", "実行", {4, 181, 120, 20}},
    {2, "QPushButton", "閉じる", {130, 181, 50, 20}},
    {-1, "QLabel", "音量（％）", {5, 5, 70, 20}},
    {-1, "QLabel", "出力周波数", {5, 31, 70, 20}},
    {-1, "QLabel", "STEREO / MONO", {5, 56, 70, 20}},
    {-1, "QLabel", "分解能", {5, 80, 70, 20}},
    {-1, "QLabel", "サンプリング周波数", {5, 105, 70, 20}},
    {-1, "QLabel", "初期位相(度)", {5, 130, 70, 20}},
    {1034, "QLineEdit", "", {85, 156, 95, 20}},
    {-1, "QLabel", "出力時間（秒）", {5, 156, 70, 20}},
};
// 1033 and 1030 are missing because they are the second buttons of their radio groups. 1034 comes
// last, after the push buttons, since the template lists it there.
const std::vector<int> kDialog130TabStops = {1036, 1035, 1008, 1029, 1007, 1032, 1, 2, 1034};

// QAbstractButton covers push buttons, radios and check boxes alike. Combo boxes and progress bars
// fall through to an empty text, which equals the "" of their rows.
QString TextOf(QWidget* w) {
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  return {};
}

// The ids of the widgets Tab reaches, in the order it reaches them, from
// the first control round to it again.
std::vector<int> TabStops(const QtDialogWindow& window) {
  std::vector<int> stops;
  QWidget* first = window.Widgets().front();
  QWidget* w = first;
  // The focus chain is a ring, and w starts at first, so the end can be tested only after a step.
  // The limit of 100 stops ends the walk if the ring keeps giving stops without coming back to
  // first.
  do {
    // The chain also holds widgets that belong to no control, such as the window itself; ControlOf
    // gives null for those and they are passed over. Unchecked radios drop out by their focus
    // policy.
    if (const Control* c = window.ControlOf(w); c != nullptr && (w->focusPolicy() & Qt::TabFocus)) {
      stops.push_back(c->id());
    }
    w = w->nextInFocusChain();
  } while (w != first && stops.size() < 100);
  return stops;
}

// Every control in place with its id, text and kind, in template order.
void ExpectLayout(const QtDialogWindow& window, std::span<const Expected> expected) {
  const DialogBaseUnits units = window.BaseUnits();
  // A dialog unit is a quarter of the average character width across and an eighth of the font
  // height down. Above these bounds it is larger than a pixel; below them, neighbouring units
  // would fall on the same pixel and could not be told apart when converted back.
  ASSERT_GT(units.avgCharWidth, 4);
  ASSERT_GT(units.fontHeight, 8);
  const std::vector<QWidget*>& widgets = window.Widgets();
  // Fatal, because the loop uses one index for both lists.
  ASSERT_EQ(widgets.size(), expected.size());
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const Expected& e = expected[i];
    // The text is part of the trace since the id alone would not tell one label from another.
    SCOPED_TRACE(testing::Message() << "control " << e.id << " " << e.text);
    QWidget* w = widgets[i];
    EXPECT_STREQ(w->metaObject()->className(), e.widgetClass);
    EXPECT_EQ(window.ControlOf(w)->id(), e.id);
    // Looking up the shared -1 could not give this particular label.
    if (e.id != -1) {
      EXPECT_EQ(window.Widget(e.id), w);
    }
    EXPECT_EQ(TextOf(w), QString::fromUtf8(e.text));
    const DialogRect back = PixelRectToDialog({w->x(), w->y(), w->width(), w->height()}, units);
    EXPECT_EQ(back.x, e.rect.x);
    EXPECT_EQ(back.y, e.rect.y);
    EXPECT_EQ(back.width, e.rect.width);
    if (std::string(e.widgetClass) == "QComboBox") {
      // The template's height holds the dropped list; the field is shorter.
      EXPECT_LE(back.height, e.rect.height);
      // The lower bound catches a field squeezed flat. 12 units are one and a half times the font
      // height.
      EXPECT_GE(back.height, 12);
    } else {
      EXPECT_EQ(back.height, e.rect.height);
    }
  }
}

// Whether the widget is framed by the sunken client edge: the dark outer
// line at its top and left, the light one at its bottom and right.
bool HasSunkenEdge(QWidget* w) {
  // Draws the widget into an image and looks at one pixel in the middle of each side, away from
  // the corners where dark and light lines meet. The colours must match exactly.
  const QImage image = w->grab().toImage();
  const QPalette& p = w->palette();
  const int x = image.width() / 2, y = image.height() / 2;
  // Taken from the widget's own palette, so the check holds under another colour scheme, as long
  // as Dark and Light differ from what an unframed widget draws at its border.
  const QRgb dark = p.color(QPalette::Dark).rgb(), light = p.color(QPalette::Light).rgb();
  return image.pixel(x, 0) == dark && image.pixel(0, y) == dark && image.pixel(x, image.height() - 1) == light &&
         image.pixel(image.width() - 1, y) == light;
}

TEST(QtDialog102Test, EveryControlIsInPlaceWithItsIdTextAndKindInTabOrder) {
  QtHost host;
  // A plain Dialog on the template, without the program's own dialog class: nothing checks a
  // radio, so each group's tab stop is its first button, as the table expects.
  Dialog dialog(ConvertDialogTemplate(), host);
  QtDialogWindow* window = host.OpenWindow(dialog);
  const DialogBaseUnits units = window->BaseUnits();
  EXPECT_EQ(window->windowTitle(), "Sonalt Ver3.37");
  // The inner size of the window, turned back into dialog units. Like the controls' places it does
  // not depend on the font in use.
  EXPECT_EQ(PixelRectToDialog({0, 0, window->width(), window->height()}, units), (DialogRect{0, 0, 263, 239}));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_EQ(window->parentWidget(), nullptr) << "a window of its own, with a task-bar entry";
  ExpectLayout(*window, kDialog102);
  EXPECT_EQ(TabStops(*window), kDialog102TabStops);
  EXPECT_TRUE(HasSunkenEdge(window->Widget(kAutoSerialCheckId))) << "the check box asks for a client edge";
  // The counter-check: a control without the edge must give false, or the test above would prove
  // little.
  EXPECT_FALSE(HasSunkenEdge(window->Widget(kRadioPcmId)));

  // Japanese texts render with a font that has the glyphs.
  const QFontMetrics metrics(window->font());
  // A UTF-32 string gives one whole character at a time, as inFontUcs4 wants it. The two texts
  // cover kanji, hiragana, katakana and the full-width slash.
  for (const char32_t c : std::u32string(U"対象のファイル名ステレオ／モノラル")) {
    EXPECT_TRUE(metrics.inFontUcs4(c)) << "missing glyph U+" << std::hex << static_cast<unsigned>(c);
  }
  host.CloseWindow(dialog);
}

TEST(QtDialog130Test, EveryControlIsInPlaceWithItsIdTextAndKindInTabOrder) {
  QtHost host;
  // Again a plain Dialog, so the radios stay unchecked and the tab stops are those of the bare
  // template.
  Dialog dialog(TextTestDialogTemplate(), host);
  QtDialogWindow* window = host.OpenWindow(dialog);
  const DialogBaseUnits units = window->BaseUnits();
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("テスト用テキストの出力　（正弦波）"));
  EXPECT_EQ(PixelRectToDialog({0, 0, window->width(), window->height()}, units), (DialogRect{0, 0, 187, 205}));
  EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "fixed size";
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
  ExpectLayout(*window, kDialog130);
  EXPECT_EQ(TabStops(*window), kDialog130TabStops);
  // Both groups are tried in full, since each button has a style of its own in the template.
  for (int id : {kTestRadioStereoId, kTestRadioMonoId, kTestRadio8BitId, kTestRadio16BitId}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(HasSunkenEdge(window->Widget(id))) << "each radio asks for a client edge";
  }
  EXPECT_FALSE(HasSunkenEdge(window->Widget(kTestVolumeEditId)));
  host.CloseWindow(dialog);
}

TEST(QtModalDialogsTest, AboutBoxOpensWithIconAndVersionAndClosesWithOk) {
  QtHost host;
  CAboutDlg about(host);
  // Proves that the hook ran. Without it, a dialog that never called the hook would pass with none
  // of the checks made.
  bool checked = false;
  // Must be in place before DoModal, which returns only once the dialog has ended; the click at
  // the end of the hook is what ends it.
  host.Hooks().windowShown = [&](Dialog& shown, QtDialogWindow& window) {
    EXPECT_EQ(&shown, &about);
    EXPECT_EQ(window.windowTitle(), QString::fromUtf8("Sonaltのバージョン情報"));
    bool versionLine = false, icon = false;
    // The labels are searched rather than addressed, so their order does not matter; the flags
    // keep a hit from an earlier label.
    for (QWidget* w : window.Widgets()) {
      auto* label = qobject_cast<QLabel*>(w);
      if (label == nullptr) continue;
      versionLine = versionLine || label->text() == "Sonalt Version 3.37";
      icon = icon || !label->pixmap().isNull();
    }
    EXPECT_TRUE(versionLine);
    EXPECT_TRUE(icon);
    checked = true;
    QTest::mouseClick(qobject_cast<QPushButton*>(window.Widget(kOkId)), Qt::LeftButton);
  };
  EXPECT_EQ(about.DoModal(), IDOK);
  EXPECT_TRUE(checked);
  EXPECT_FALSE(about.IsWindowOpen());
  // After a modal run the host no longer knows a window for the dialog.
  EXPECT_EQ(host.WindowOf(about), nullptr);
}

TEST(QtModalDialogsTest, TestTextDialogOpensOverTheMainWindowAndClosesWithItsButtonAndEscape) {
  QtHost host;
  Dialog main(ConvertDialogTemplate(), host);
  // Opened first, so that there is a main window for the modal dialog to belong to.
  QtDialogWindow* mainWindow = host.OpenWindow(main);
  // One dialog object serves both rounds, which also shows that it can be run again after it has
  // ended.
  CTextTestDlg test(host);
  struct Row {
    const char* name;
    bool escape;
  };
  for (const Row row : {Row{"閉じる", false}, Row{"Escape", true}}) {
    SCOPED_TRACE(row.name);
    QtDialogWindow* shownWindow = nullptr;
    // Set anew in each round because it refers to that round's row and shownWindow, which are gone
    // when the round is over.
    host.Hooks().windowShown = [&](Dialog&, QtDialogWindow& window) {
      shownWindow = &window;
      EXPECT_EQ(window.windowTitle(), QString::fromUtf8("テスト用テキストの出力　（正弦波）"));
      EXPECT_EQ(window.parentWidget(), mainWindow) << "owned by the main window";
      EXPECT_TRUE(window.isModal());
      if (row.escape) {
        // The key goes to an edit field, not to the window, so it has to find its way from a
        // control up to the dialog.
        QTest::keyClick(window.Widget(kTestVolumeEditId), Qt::Key_Escape);
      } else {
        QTest::mouseClick(qobject_cast<QPushButton*>(window.Widget(kCancelId)), Qt::LeftButton);
      }
    };
    EXPECT_EQ(test.DoModal(), IDCANCEL);
    // Compared with null and never followed: by now the window it pointed to has been closed.
    EXPECT_NE(shownWindow, nullptr);
    EXPECT_EQ(host.WindowOf(test), nullptr);
  }
  host.CloseWindow(main);
}

}  // namespace
}  // namespace sonalt
