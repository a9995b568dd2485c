/*
 * Finds the program's folder, points the settings profile there and runs the main dialog until it
 * closes. The profile outlives the dialog, which writes its settings through it while closing.
 */
#include "app/convert_app.h"

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "core/convert/naming.h"
#include "core/text/sjis.h"
#include "platform/sys/settings_location.h"

namespace sonalt {
namespace {

// The program file's full path, cut at 2000 characters.
std::string ProgramPath(const Host& host) {
  std::string path = host.ProgramFilePath();
  if (path.size() > 2000) path.resize(2000);
  return path;
}

}  // namespace

int GetAppFolder(const Host& host, std::string* out) {
  if (out == nullptr) return -1;
  const std::string path = ProgramPath(host);
  // A path without a slash gives an empty folder and still returns 0.
  const int k = FindLastChar(path, '/');
  *out = k < 0 ? std::string() : FolderOfPath(path);
  return 0;
}

int GetAppFolder(Host& host) {
  const std::string path = ProgramPath(host);
  if (path.empty()) {
    host.MessageBox(Text(AppMessageId::noAppFolder));
    return 0;
  }
  const int k = FindLastChar(path, '/');
  // A relative path such as "bin/app" has a slash but is refused by the second test.
  if (k < 0 || path.front() != '/') {
    host.MessageBox(FormatText(Text(AppMessageId::badAppFolder), {path}));
    return 0;
  }
  AppFolder = FolderOfPath(path);
  return 1;
}

bool CConvertApp::InitInstance() {
  std::string folder;
  GetAppFolder(host, &folder);
  // Must precede DoModal, because the dialog loads its settings during initialization.
  profile.SetPath(SettingsFilePath(folder));

  CConvertDlg dialog(host, profile);
  dialog.DoModal();
  return false;
}

int CConvertApp::ExitInstance() {
  profile.SetPath({});
  return 0;
}

}  // namespace sonalt
