#pragma once
// The main dialog's side of the preview: the one description of the
// conversion its panel stands for, read from the controls as they stand
// (never through data exchange, whose checks would show message boxes on
// every half-typed field); a link that tells a preview model whenever the
// panel or the input list changes; and the one way back into the panel for
// a conversion chosen in the preview. The window belongs to the backend,
// which registers how to open it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/preview_model.h"
#include "core/convert/conversion_stream.h"
#include "platform/ui/controls.h"

namespace sonalt {

class CConvertDlg;

struct PanelDescription {
  std::optional<Conversion> Describes;
  std::string Problem;  // why there is none
};

// The conversion 実行 would run from the panel as it stands.
PanelDescription DescribePanel(const CConvertDlg& dialog);

// The input list, first file first.
std::vector<std::string> PreviewFiles(const CConvertDlg& dialog);

// A conversion chosen in the preview (a sweep cell, a guess) goes into the
// panel: its bit offset and leading-delete count, and its format when it
// is one of the panel's states other than the one shown.
void ApplyToPanel(CConvertDlg& dialog, const Conversion& chosen);

// Tells model what the dialog's panel and list describe, once now and again
// after every change of the controls they are read from; a burst of
// changes (a chosen cell sets two fields, a radio its group) is told once,
// through post. The model's choices come back through ApplyToPanel. Lives
// no longer than the dialog's controls.
class PreviewLink final : private ControlObserver {
 public:
  using Poster = std::function<void(std::function<void()>)>;
  PreviewLink(CConvertDlg& dialog, PreviewModel& model, Poster post);
  ~PreviewLink() override;
  PreviewLink(const PreviewLink&) = delete;
  PreviewLink& operator=(const PreviewLink&) = delete;

  const std::vector<std::string>& Files() const { return files; }
  // The file of Files() shown; -1 with none.
  int File() const { return chosen; }
  void ChooseFile(int index);
  // Why the panel gives nothing to show (empty: the model has a target).
  const std::string& Problem() const { return problem; }
  // The list or the problem changed (the window shows them).
  std::function<void()> Changed;

  // Reads the panel and the list and tells the model now.
  void Tell();

 private:
  void OnControlChanged(Control& control, ControlChange change) override;

  CConvertDlg& dialog;
  PreviewModel& model;
  Poster post;
  std::vector<Control*> watched;
  std::vector<std::string> files;
  int chosen = -1;
  std::string problem;
  bool told = false;  // a posted Tell is waiting
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// How the popup's item and the shortcut open the window (the backend's).
void SetPreviewOpener(std::function<void(CConvertDlg&)> opener);
void OpenPreview(CConvertDlg& dialog);

}  // namespace sonalt
