// The dialog program: the Qt application, the Qt host of our dialog
// framework and the application object, which runs the main dialog.

#include <QApplication>
#include <QStringList>

#include <string>
#include <vector>

#include "app/convert_app.h"
#include "app/interface_language.h"
#include "gui/qt/app_icon.h"
#include "gui/qt/convert_dlg_drops.h"
#include "gui/qt/convert_dlg_preview.h"
#include "gui/qt/qt_host.h"
#include "gui/qt/qt_translations.h"
#include "gui/qt/template_font.h"
#include "resources/resource_ids.h"
#include "resources/version.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("sonalt"));
  QApplication::setApplicationVersion(QString::fromUtf8(sonalt::kVersionText.data(), static_cast<qsizetype>(sonalt::kVersionText.size())));
  QApplication::setDesktopFileName(QString::fromUtf8(sonalt::kAppId.data(), static_cast<qsizetype>(sonalt::kAppId.size())));
  QApplication::setWindowIcon(sonalt::IconResource(sonalt::kAppIconId));
  sonalt::InstallTemplateFontSubstitutes();

  sonalt::QtHost host;
  // Qt's own dialogs speak the interface's language. Without its catalogue
  // Qt's buttons stay English; the program runs all the same.
  const std::string_view language = sonalt::LanguageCode(sonalt::SetUpInterfaceLanguage(host));
  sonalt::InstallQtTranslations(application, QString::fromLatin1(language.data(), static_cast<qsizetype>(language.size())));
  sonalt::RouteFileDropsToConvertDialog(host);
  // What Qt left of the command line (its own options taken out): files.
  std::vector<std::string> files;
  const QStringList arguments = QCoreApplication::arguments();
  for (qsizetype i = 1; i < arguments.size(); ++i) files.push_back(arguments[i].toStdString());
  sonalt::TakeFilesOnCommandLine(host, std::move(files));
  sonalt::RoutePreviewOfConvertDialog(host);
  sonalt::CConvertApp app(host);
  app.InitInstance();
  return app.ExitInstance();
}
