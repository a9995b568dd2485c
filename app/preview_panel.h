#pragma once
// The main dialog's side of the preview window: the settings it follows,
// read from the controls as they stand (never through data exchange, whose
// checks would show message boxes on every half-typed field), the files it
// may show, and the offset sweep's choice written back into the panel. The
// window itself belongs to the backend, which registers how to open it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/preview_model.h"

namespace sonalt {

class CConvertDlg;

struct PanelReading {
  std::optional<PreviewSettings> Settings;
  std::string Problem;  // why there are none
};

// What 実行 would take from the panel for the file at path.
PanelReading ReadPreviewSettings(const CConvertDlg& dialog, const std::string& path);

// The input list, first file first.
std::vector<std::string> PreviewFiles(const CConvertDlg& dialog);

// Puts a sweep cell's bit offset and leading-delete count into the panel.
void ApplySweepChoice(CConvertDlg& dialog, std::uint32_t offsetBits, std::uint32_t topDelete);

// How the popup's item and the shortcut open the window (the backend's).
void SetPreviewOpener(std::function<void(CConvertDlg&)> opener);
void OpenPreview(CConvertDlg& dialog);

}  // namespace sonalt
