/*
 * Passes file drops to the main dialog; a null drop only asks whether it would take files, and
 * false means the dialog takes none.
 */
#include "gui/qt/convert_dlg_drops.h"

#include "app/convert_dlg.h"
#include "gui/qt/qt_host.h"

namespace sonalt {

void RouteFileDropsToConvertDialog(QtHost& host) {
  host.SetDropHandler([](Dialog& dialog, const FileDrop* drop) {
    auto* convert = dynamic_cast<CConvertDlg*>(&dialog);
    if (convert == nullptr) return false;
    if (drop == nullptr) return convert->AcceptsFileDrop();
    convert->OnDropFiles(drop->localPaths, drop->otherUrls);
    return true;
  });
}

}  // namespace sonalt
