#include "app/text_test_dlg.h"

#include "resources/resources.h"

namespace sonalt {

CTextTestDlg::CTextTestDlg(Host& host) : Dialog(TextTestDialogTemplate(), host) {}

}  // namespace sonalt
