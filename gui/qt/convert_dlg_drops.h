#pragma once
// Connects the Qt host's file drops to the main dialog: the program's own
// choice, made where the backend and the program meet (the backend itself
// knows no dialog of the program).

#include <string>
#include <vector>

namespace sonalt {

class QtHost;

// Drops onto a CConvertDlg go to its OnDropFiles; other dialogs take none.
void RouteFileDropsToConvertDialog(QtHost& host);

// The files named on the program's command line (a file manager's "Open
// with", Exec=sonalt %F) are taken as a drop once the main dialog is first
// shown.
void TakeFilesOnCommandLine(QtHost& host, std::vector<std::string> paths);

}  // namespace sonalt
