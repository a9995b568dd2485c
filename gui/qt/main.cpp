// The dialog program: the Qt application, the Qt host of our dialog
// framework and the application object, which runs the main dialog.

#include <QApplication>

#include "gui/qt/app_icon.h"
#include "gui/qt/qt_host.h"
#include "gui/qt/template_font.h"
#include "resources/resource_ids.h"
#include "resources/resources.h"

#if SONALT_HAVE_APP
#include "app/convert_app.h"
#else
#include "platform/ui/dialog.h"
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("sonalt"));
  QApplication::setApplicationVersion(QString::fromUtf8(SONALT_VERSION_TEXT));
  QApplication::setDesktopFileName(QStringLiteral("sonalt"));
  QApplication::setWindowIcon(sonalt::IconResource(sonalt::kAppIconId));
  sonalt::InstallTemplateFontSubstitutes();

  sonalt::QtHost host;
#if SONALT_HAVE_APP
  sonalt::CConvertApp app(host);
  app.InitInstance();
  return app.ExitInstance();
#else
  // Until the application object exists: the main dialog's layout alone.
  sonalt::Dialog dialog(sonalt::ConvertDialogTemplate(), host);
  dialog.DoModal();
  return 0;
#endif
}
