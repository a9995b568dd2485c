/*
 * Installs the host handlers that pass dropped files, and those from the command line, to
 * CConvertDlg::OnDropFiles.
 */
#include "gui/qt/convert_dlg_drops.h"

#include "app/convert_dlg.h"
#include "gui/qt/qt_host.h"

namespace sonalt {

void RouteFileDropsToConvertDialog(QtHost& host) {
  host.SetDropHandler([](Dialog& dialog, const FileDrop* drop) {
    auto* convert = dynamic_cast<CConvertDlg*>(&dialog);
    if (convert == nullptr) return false;
    // A null drop only asks whether files would be taken now.
    if (drop == nullptr) return convert->AcceptsFileDrop();
    convert->OnDropFiles(drop->localPaths, drop->otherUrls);
    return true;
  });
}

void TakeFilesOnCommandLine(QtHost& host, std::vector<std::string> paths) {
  if (paths.empty()) return;
  host.SetShownHandler([&host, paths = std::move(paths)](Dialog& dialog) mutable {
    auto* convert = dynamic_cast<CConvertDlg*>(&dialog);
    if (convert == nullptr) return;
    // Moved to a local first, as replacing the handler may destroy this lambda and its captures.
    const std::vector<std::string> files = std::move(paths);
    host.SetShownHandler({});  // once
    convert->OnDropFiles(files, 0);
  });
}

}  // namespace sonalt
