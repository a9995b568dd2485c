// The status line (edit 1026) and the five command buttons. Workers call
// these too; the window work always runs on the UI thread.

#include <array>
#include <cstdio>
#include <string>

#include "app/convert_dlg.h"
#include "core/convert/naming.h"
#include "core/text/trace.h"
#include "resources/resource_ids.h"

namespace sonalt {
namespace {

// Switched off while a run works, in this order.
constexpr std::array<int, 5> kCommandButtons = {
    kBrowseButtonId, kSelectFolderButtonId, kExecuteButtonId, kAddFrequencyButtonId, kTextButtonId,
};

}  // namespace

void CConvertDlg::EnableControls(bool enable) {
  GetHost().Invoke([this, enable] {
    for (int id : kCommandButtons) {
      if (Control* c = GetDlgItem(id)) c->EnableWindow(enable);
    }
  });
}

void CConvertDlg::DispDoingFileTitle(const char* input, const char* output) {
  if (input == nullptr || output == nullptr) {
    char line[128];
    std::snprintf(line, sizeof line, "※　引数が無効。DispDoingFileTitle()\n\tInput[%08lX], Output[%08lX]\n",
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(input)),
                  static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(output)));
    TraceOut(line);
    return;
  }
  const std::string text = "[ " + ShownName(input) + " ] -> [ " + ShownName(output) + " ]";
  SetStatusText(text);
}

void CConvertDlg::DispStrToStatus(const char* text) {
  if (text == nullptr) {
    TraceOut("※　引数が無効。DispStrToStatus()\n");
    return;
  }
  SetStatusText(text);
}

void CConvertDlg::SetStatusText(std::string_view text) {
  std::string copy(text);
  GetHost().Invoke([this, &copy] {
    if (Control* status = GetDlgItem(kStatusEditId)) status->SetWindowText(copy);
  });
}

}  // namespace sonalt
