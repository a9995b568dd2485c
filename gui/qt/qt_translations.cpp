#include "gui/qt/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace sonalt {

bool InstallQtTranslations(QCoreApplication& app, const QString& language) {
  // One translator for Qt's texts, owned by the application, so a second
  // call changes the language instead of stacking catalogues.
  auto* translator = app.findChild<QTranslator*>(QStringLiteral("sonalt_qt_translator"), Qt::FindDirectChildrenOnly);
  if (translator != nullptr) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
  const QLocale locale(language);
  if (locale.language() == QLocale::English) return true;
  translator = new QTranslator(&app);
  translator->setObjectName(QStringLiteral("sonalt_qt_translator"));
  // qtbase holds the message box buttons and the file dialogs.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  QCoreApplication::installTranslator(translator);
  return true;
}

}  // namespace sonalt
