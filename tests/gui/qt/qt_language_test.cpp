// The dialogs in English and in Japanese as the Qt backend shows them: the
// language chosen as main() chooses it, every text in that language, and
// every English text within its control at the template's size.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <string>

#include "app/interface_language.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "platform/i18n/translation.h"
#include "platform/ui/dialog.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

namespace sonalt {
namespace {

QString TextOf(const QWidget* w) {
  if (const auto* b = qobject_cast<const QAbstractButton*>(w)) return b->text();
  if (const auto* l = qobject_cast<const QLabel*>(w)) return l->text();
  return {};
}

bool HasJapanese(const QString& text) {
  for (const QChar c : text) {
    // Kana, CJK ideographs, full-width and half-width forms.
    if (c.unicode() >= 0x3000) return true;
  }
  return false;
}

// The room the text has inside the control, as the style lays it out.
int Overflow(const QWidget* w) {
  const QString text = TextOf(w);
  const QFontMetrics metrics = w->fontMetrics();
  if (qobject_cast<const QRadioButton*>(w) || qobject_cast<const QCheckBox*>(w)) {
    return w->sizeHint().width() - w->width();  // mark, gap and text
  }
  if (qobject_cast<const QPushButton*>(w)) {
    // A push button's text keeps clear of its bevel on both sides.
    constexpr int kBevel = 4;
    return metrics.horizontalAdvance(QString(text).remove(u'&')) + 2 * kBevel - w->width();
  }
  return metrics.horizontalAdvance(text) - w->contentsRect().width();
}

class QtLanguageTest : public testing::Test {
 protected:
  void TearDown() override { UseLanguage(Language::japanese); }
};

TEST_F(QtLanguageTest, EnglishInterfaceShowsEnglishTextsThatFitTheirControls) {
  QtHost host;
  // LANGUAGE=en in a C.UTF-8 session, with no setting in the build tree.
  ASSERT_EQ(SetUpInterfaceLanguage(host, {.language = "en", .lang = "C.UTF-8"}), Language::english);
  for (const int id : {kAboutDialogId, kConvertDialogId, kTextTestDialogId}) {
    SCOPED_TRACE(testing::Message() << "dialog " << id);
    Dialog dialog(*FindDialogTemplate(id), host);
    QtDialogWindow* window = host.OpenWindow(dialog);
    EXPECT_FALSE(HasJapanese(window->windowTitle())) << window->windowTitle().toStdString();
    for (const QWidget* w : window->Widgets()) {
      const QString text = TextOf(w);
      if (text.isEmpty()) continue;
      SCOPED_TRACE(text.toStdString());
      EXPECT_FALSE(HasJapanese(text));
      EXPECT_LE(Overflow(w), 0) << "pixels past the control";
    }
    host.CloseWindow(dialog);
  }
  Dialog dialog(ConvertDialogTemplate(), host);
  QtDialogWindow* window = host.OpenWindow(dialog);
  EXPECT_EQ(TextOf(window->Widget(kExecuteButtonId)), "Convert");  // worded for dialog 102
  EXPECT_EQ(TextOf(window->Widget(kRadioStereoId)), "Stereo");
  EXPECT_EQ(TextOf(window->Widget(kAutoSerialCheckId)), "Add a number to output names that already exist");
  host.CloseWindow(dialog);
}

TEST_F(QtLanguageTest, CLocaleAndTheJapaneseSettingKeepJapanese) {
  QtHost host;
  // LC_ALL=C silences LANGUAGE, as gettext has it.
  ASSERT_EQ(SetUpInterfaceLanguage(host, {.language = "en", .lcAll = "C", .lang = "en_US.UTF-8"}),
            Language::japanese);
  Dialog dialog(TextTestDialogTemplate(), host);
  QtDialogWindow* window = host.OpenWindow(dialog);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("テスト用テキストの出力　（正弦波）"));
  EXPECT_EQ(TextOf(window->Widget(kOkId)), QString::fromUtf8("実行"));
  EXPECT_EQ(TextOf(window->Widget(kTestRadioMonoId)), "MONORAL");
  host.CloseWindow(dialog);
}

}  // namespace
}  // namespace sonalt
