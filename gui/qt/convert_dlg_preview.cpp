/*
 * Opens the preview from the main dialog in two ways that meet in one place. An application-wide
 * event filter turns Ctrl+P into the dialog's OnPreview, and the opener set here creates the
 * window or brings the existing one forward.
 */
#include "gui/qt/convert_dlg_preview.h"

#include <QApplication>
#include <QKeyEvent>

#include "app/convert_dlg.h"
#include "app/preview_panel.h"
#include "gui/qt/preview_window.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "platform/audio/pulse_audio_output.h"

namespace sonalt {

namespace {

using namespace std::chrono_literals;

// Ctrl+P on the main dialog's window, whatever control has the focus.
class PreviewKey : public QObject {
 public:
  explicit PreviewKey(QtHost& h) : QObject(&h), host(h) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad modifier is masked out, but any other extra modifier refuses the key:
    // Ctrl+Shift+P passes through.
    if (key->key() != Qt::Key_P || (key->modifiers() & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    auto* window = widget == nullptr ? nullptr : dynamic_cast<QtDialogWindow*>(widget->window());
    if (window == nullptr) return false;
    auto* convert = dynamic_cast<CConvertDlg*>(&window->GetDialog());
    if (convert == nullptr) return false;
    convert->OnPreview();
    // True ends delivery, so the focused control does not also get the key.
    return true;
  }

 private:
  QtHost& host;
};

}  // namespace

PreviewWindow* PreviewOf(QtHost& host, const CConvertDlg& dialog) {
  QtDialogWindow* window = host.WindowOf(dialog);
  if (window == nullptr) return nullptr;
  // findChild would need the class's meta-object; the window has none.
  for (QObject* child : window->children()) {
    if (auto* preview = dynamic_cast<PreviewWindow*>(child)) return preview;
  }
  return nullptr;
}

void RoutePreviewOfConvertDialog(QtHost& host) {
  qApp->installEventFilter(new PreviewKey(host));
  // The opener keeps a reference to host, so host must outlive every use of it.
  SetPreviewOpener([&host](CConvertDlg& dialog) {
    QtDialogWindow* main = host.WindowOf(dialog);
    if (main == nullptr) return;
    PreviewWindow* preview = PreviewOf(host, dialog);
    if (preview == nullptr) {
      // Being a child of the dialog's window lets PreviewOf find it next time, and Qt deletes it
      // with that window.
      preview = new PreviewWindow(dialog, main, audio::MakePulseAudioOutput({.Server = {}, .Device = {}, .ConnectTimeout = 1000ms}));
    }
    preview->show();
    preview->raise();
    preview->activateWindow();
  });
}

}  // namespace sonalt
