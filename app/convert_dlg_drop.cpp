// Files dropped onto the main dialog: the same confirmed selection as a
// choice with "参照", in the order the files were dropped (there is no file
// dialog whose order would need the browse handler's swap). Folders, pipes,
// devices and URLs that are no local files are left out with a message (a
// run would refuse them anyway); while a run goes on the browse button is
// disabled and a drop is refused like it.

#include <unistd.h>

#include <string>
#include <vector>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "core/convert/naming.h"
#include "platform/sys/fs.h"
#include "resources/resource_ids.h"

namespace sonalt {

bool CConvertDlg::AcceptsFileDrop() const {
  const Control* browse = GetDlgItem(kBrowseButtonId);
  return IsWindowOpen() && !AnyRunActive(CurrentRunState()) && browse != nullptr && browse->IsWindowEnabled();
}

void CConvertDlg::OnDropFiles(const std::vector<std::string>& paths, int otherUrls) {
  if (!AcceptsFileDrop()) return;

  std::vector<std::string> files;
  int ignored = otherUrls > 0 ? otherUrls : 0;
  for (const std::string& path : paths) {
    const std::optional<FileStatus> status = GetFileStatus(path);
    if (!status || !status->isRegular) {
      ++ignored;
      continue;
    }
    files.push_back(path);
  }
  if (ignored > 0) MessageBox(FormatText(Text(AppMessageId::dropIgnored), {std::to_string(ignored)}), MB_OK | MB_ICONINFORMATION);
  if (files.empty()) return;

  // Like a confirmed file dialog, a drop leaves the current directory at the
  // files' folder; one that cannot be entered leaves it as it was, and the
  // selection stands.
  [[maybe_unused]] const int entered = ::chdir(FolderOfPath(files.front()).c_str());
  TakeSelection(files, false);
}

}  // namespace sonalt
