// Qt's own texts in the interface's language: the standard buttons of a
// message box and the file dialog's, from Qt's installed catalogue.

#include "gui/qt/qt_translations.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace sonalt {
namespace {

// Builds a fresh message box or file dialog, without showing it, and reads the captions its
// buttons get from the translators installed on qApp at that moment. Those translators are shared
// by the whole process, so a test installs a language first and reads captions afterwards, and
// TearDown returns to English.
QString ButtonText(QMessageBox::StandardButton which) {
  QMessageBox box;
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok | QMessageBox::Cancel);
  return box.button(which)->text();
}

QStringList FileDialogButtons() {
  QFileDialog dialog;
  // A native dialog would have no QDialogButtonBox child to find.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  QStringList texts;
  for (QAbstractButton* b : dialog.findChild<QDialogButtonBox*>()->buttons()) texts.push_back(b->text());
  // Button order can differ between platform styles, so the texts are sorted; the expected lists
  // must be in sorted order too.
  texts.sort();
  return texts;
}

class QtTranslationsTest : public ::testing::Test {
 protected:
  // The other tests of this process expect Qt's English texts.
  void TearDown() override { InstallQtTranslations(*qApp, QStringLiteral("en")); }
};

TEST_F(QtTranslationsTest, JapaneseButtonsFromQtsCatalogue) {
  ASSERT_TRUE(InstallQtTranslations(*qApp, QStringLiteral("ja")))
      << "Qt's Japanese catalogue is missing (Debian package qt6-translations-l10n)";
  EXPECT_EQ(ButtonText(QMessageBox::Yes), QString::fromUtf8("はい(&Y)"));
  EXPECT_EQ(ButtonText(QMessageBox::No), QString::fromUtf8("いいえ(&N)"));
  EXPECT_EQ(ButtonText(QMessageBox::Cancel), QString::fromUtf8("キャンセル"));
  EXPECT_EQ(ButtonText(QMessageBox::Ok), QStringLiteral("OK"));  // the catalogue's own word
  EXPECT_EQ(FileDialogButtons(), (QStringList{QString::fromUtf8("キャンセル"), QString::fromUtf8("開く(&O)")}));
}

TEST_F(QtTranslationsTest, EnglishReplacesAnEarlierLanguageAndAnUnknownOneKeepsQtsEnglish) {
  ASSERT_TRUE(InstallQtTranslations(*qApp, QStringLiteral("ja")));
  EXPECT_TRUE(InstallQtTranslations(*qApp, QStringLiteral("en")));
  EXPECT_EQ(ButtonText(QMessageBox::Yes), QStringLiteral("&Yes"));
  // Installed catalogues are found as children of qApp; English needs none.
  EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), 0) << "no catalogue left installed";

  ASSERT_TRUE(InstallQtTranslations(*qApp, QStringLiteral("ja")));
  ASSERT_TRUE(InstallQtTranslations(*qApp, QStringLiteral("ja")));
  EXPECT_EQ(qApp->findChildren<QTranslator*>().size(), 1) << "a second call replaces the first";

  // Japanese is still installed at this point, so the English caption below shows that a failed
  // call removes the earlier language as well.
  EXPECT_FALSE(InstallQtTranslations(*qApp, QStringLiteral("xx")));
  EXPECT_EQ(ButtonText(QMessageBox::No), QStringLiteral("&No"));
}

}  // namespace
}  // namespace sonalt
