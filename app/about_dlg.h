#pragma once
// The about box, dialog 100: icon, version line, one more line and "OK".

#include "platform/ui/dialog.h"

namespace sonalt {

class CAboutDlg : public Dialog {
 public:
  explicit CAboutDlg(Host& host);
};

}  // namespace sonalt
