// The dialog program as main() runs it, on the offscreen platform, ended by
// its exit button as soon as its window shows. Copied into a folder laid out
// as an installation (or not), it shows where the settings go and which
// folders the dialog starts with. Prints "input=", "output=" and any
// message box text; every message box is answered OK.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/convert_app.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "resources/resource_ids.h"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  sonalt::QtHost host;
  host.Hooks().messageBox = [](const sonalt::QtHost::ShownMessage& shown) {
    std::printf("message=%s\n", shown.text.c_str());
    std::fflush(stdout);
    return sonalt::IDOK;
  };
  host.Hooks().windowShown = [](sonalt::Dialog& dialog, sonalt::QtDialogWindow& window) {
    if (dialog.Template().id != sonalt::kConvertDialogId) return;
    std::printf("input=%s\noutput=%s\n", dialog.GetDlgItemText(sonalt::kFileNameEditId).c_str(),
                dialog.GetDlgItemText(sonalt::kOutFolderEditId).c_str());
    std::fflush(stdout);  // a sanitizer's report at exit must not take it
    QTest::mouseClick(qobject_cast<QPushButton*>(window.Widget(sonalt::kOkId)), Qt::LeftButton);
  };
  sonalt::CConvertApp app(host);
  app.InitInstance();
  return app.ExitInstance();
}
