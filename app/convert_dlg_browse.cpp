// The input selection (button 1011): the list of the last multiple choice,
// the input list with its sizes, edit 1000's display and the folder the
// next choice starts in.

#include <string>
#include <utility>

#include "app/convert_dlg.h"
#include "core/convert/naming.h"

namespace sonalt {
void CConvertDlg::AddSelectedFile(const std::string& path) {
  SelectedFiles.push_back(path);
  SelectedCount = static_cast<int>(SelectedFiles.size());
}

void CConvertDlg::RemoveSelectedFile(int index) {
  if (index < 0 || index >= static_cast<int>(SelectedFiles.size())) return;
  SelectedFiles.erase(SelectedFiles.begin() + index);
  SelectedCount = static_cast<int>(SelectedFiles.size());
  HasFiles = SelectedCount > 0 ? 1 : 0;
}

void CConvertDlg::ClearSelectedFiles() {
  for (int i = SelectedCount - 1; i >= 0; --i) RemoveSelectedFile(i);
}

void CConvertDlg::OnBtnBrowse() {
  OpenFilesRequest request;
  request.filters = {{"Select File", "*.*"}};
  request.startFolder = ReadFolder;
  request.allowMultiSelect = true;
  // The chosen files' folder becomes the current directory, against which
  // the text run opens the chosen names.
  request.changeCurrentDirectory = true;
  std::optional<std::vector<std::string>> chosen = GetHost().GetOpenFileNames(request);
  if (!chosen || chosen->empty()) return;

  // A multiple choice comes back with its first and last file swapped.
  TakeSelection(*chosen, chosen->size() > 1);
}

void CConvertDlg::TakeSelection(const std::vector<std::string>& files, bool swapEnds) {
  InputList.ClearList();
  ClearSelectedFiles();
  HasFiles = 1;

  if (files.size() > 1) {
    for (const std::string& path : files) AddSelectedFile(path);
    ReadFolder = FolderOfPath(files.back());
    if (swapEnds) std::swap(SelectedFiles.front(), SelectedFiles.back());
    for (const std::string& path : SelectedFiles) InputList.AddFile(path);
    InputList.MakeOutFileName(0);
    std::string shown = " ";
    for (const std::string& path : SelectedFiles) shown += "\"" + path + "\",";
    if (FileNameEdit != nullptr) FileNameEdit->SetWindowText(shown);
    return;
  }

  const std::string& path = files.front();
  InputList.AddFile(path);
  InputList.MakeOutFileName(0);
  if (FileNameEdit != nullptr) FileNameEdit->SetWindowText(path);
  ReadFolder = FolderOfPath(path);
}

}  // namespace sonalt
