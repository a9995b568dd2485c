#pragma once
// Connects the Qt host's file drops to the main dialog: the program's own
// choice, made where the backend and the program meet (the backend itself
// knows no dialog of the program).

namespace sonalt {

class QtHost;

// Drops onto a CConvertDlg go to its OnDropFiles; other dialogs take none.
void RouteFileDropsToConvertDialog(QtHost& host);

}  // namespace sonalt
