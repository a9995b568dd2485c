/*
 * Builds the about box from its template; Dialog supplies the behaviour.
 */
#include "app/about_dlg.h"

#include "resources/resources.h"

namespace sonalt {

CAboutDlg::CAboutDlg(Host& host) : Dialog(AboutDialogTemplate(), host) {}

}  // namespace sonalt
