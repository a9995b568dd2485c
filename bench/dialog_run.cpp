// Not a benchmark of its own: the dialog's raw run of the files named on
// the command line into a folder, driven headless as a user clicks ("参照",
// the folder, "実行") with the run timer's ticks delivered at once, so that
// bench/compare.sh can time it beside sonalt-cli convert of the same files:
// from the process's start to the run's completion message.
//
//   dialog_run OUT_FOLDER FILE...    (stereo 16 bit at 44100 Hz, offset 0)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "platform/sys/profile.h"
#include "platform/ui/headless/headless_host.h"
#include "resources/resource_ids.h"

int main(int argc, char** argv) {
  using namespace sonalt;
  using namespace std::chrono_literals;
  namespace fs = std::filesystem;
  if (argc < 3) {
    std::fprintf(stderr, "usage: dialog_run OUT_FOLDER FILE...\n");
    return 2;
  }
  const fs::path app = fs::temp_directory_path() / ("sonalt_dialog_run_" + std::to_string(::getpid()));
  fs::create_directories(app);
  {
    int status = 0;
    HeadlessHost host;
    host.SetProgramFilePath((app / "sonalt").string());
    Profile profile;
    profile.SetPath((app / "Sonalt.ini").string());
    ResetProcessState();
    auto dialog = std::make_unique<CConvertDlg>(host, profile);
    host.OpenWindow(*dialog);
    host.AnswerFolder(argv[1]);
    dialog->UserClick(kSelectFolderButtonId);
    dialog->UserSetText(kFrequencyComboId, "44100");
    dialog->UserClick(kRadioStereoId);
    dialog->UserClick(kRadio16BitId);
    host.AnswerOpenFiles(std::vector<std::string>(argv + 2, argv + argc));
    dialog->UserClick(kBrowseButtonId);
    host.AnswerMessageBox(1, "実行完了しました");  // IDOK
    dialog->UserClick(kExecuteButtonId);
    while (dialog->RunTimerId != 0 && dialog->HasTimer(dialog->RunTimerId)) {
      if (dialog->Conversion.WorkerDone == 0) {
        host.RunUntil([&] { return dialog->Conversion.WorkerDone == 1; }, 1000ms);
        continue;
      }
      host.FireTimer(*dialog, dialog->RunTimerId);
    }
    host.ProcessPending();
    if (host.MessageTexts() != std::vector<std::string>{"実行完了しました"}) {
      for (const std::string& text : host.MessageTexts()) std::fprintf(stderr, "dialog_run: %s\n", text.c_str());
      status = 1;
    }
    // The run is over at its completion message; the window's close (which
    // saves the settings) is not part of it, so the process ends here.
    fs::remove_all(app);
    std::fflush(stderr);
    std::_Exit(status);
  }
}
