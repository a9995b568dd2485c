#pragma once
// Opens the preview window from the main dialog: the popup's second item
// and Ctrl+P on the dialog's window. The window plays through the desktop's
// sound server (PulseAudio); the program's own choice, made where the
// backend and the program meet.

namespace sonalt {

class QtHost;
class PreviewWindow;
class CConvertDlg;

void RoutePreviewOfConvertDialog(QtHost& host);

// The open preview window of dialog, or null.
PreviewWindow* PreviewOf(QtHost& host, const CConvertDlg& dialog);

}  // namespace sonalt
