// The output folder choice (button 1012): a folder browser opened at the
// root, whose choice becomes the input list's output folder and edit 1001's
// text. The choice is not validated here; the next start falls back to the
// application folder when it has gone.

#include <cstring>
#include <string>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "core/text/trace.h"
#include "resources/resource_ids.h"

namespace sonalt {
namespace {

// There are no drives: the browser starts at the root of the one tree.
constexpr std::string_view kBrowseStartFolder = "/";

}  // namespace

void CConvertDlg::OnSelectFolder() {
  UpdateData(true);  // a failed range check shows its message; the browser still opens
  std::string buffer(kFolderPathBufferSize, '\0');
  if (BrowseForFolder(kBrowseStartFolder, std::span<char>(buffer.data(), buffer.size())) != 1) return;
  const std::string chosen(buffer.c_str());
  InputList.OutFolder = chosen;
  if (OutFolderEdit != nullptr) OutFolderEdit->SetWindowText(chosen);
  UpdateData(false);
}

int CConvertDlg::BrowseForFolder(std::string_view startFolder, std::span<char> buffer) {
  FolderRequest request;
  request.title = std::string(Text(AppMessageId::browseFolderTitle));
  request.startFolder = std::string(startFolder);
  const std::optional<std::string> chosen = GetHost().BrowseForFolder(request);
  if (!chosen) return 2;
  TraceOut("●出力フォルダ＝ \"" + *chosen + "\"\n");
  // A path that does not fit would leave the caller with a buffer nothing
  // filled; it is refused like a cancel instead.
  if (chosen->size() >= buffer.size()) return 2;
  std::memcpy(buffer.data(), chosen->c_str(), chosen->size() + 1);
  return 1;
}

}  // namespace sonalt
