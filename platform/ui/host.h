#pragma once
// The services a dialog needs from the window system, implemented once per
// backend (headless for tests, Qt for the window). Everything here is called
// on the UI thread except Invoke, Post and Wake, which any thread may call.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/menu.h"
#include "platform/ui/ui_types.h"

namespace sonalt {

class Dialog;
class Worker;

struct FileFilter {
  std::string label;    // e.g. "Select File"
  std::string pattern;  // e.g. "*.*"
};

struct OpenFilesRequest {
  std::vector<FileFilter> filters;
  std::string startFolder;
  std::string title;  // empty: the backend's own title
  bool allowMultiSelect = false;
  // A confirmed choice makes the chosen files' folder the process's current
  // directory: the text run opens the chosen names relative to it.
  bool changeCurrentDirectory = true;
};

struct SaveFileRequest {
  std::vector<FileFilter> filters;
  std::string startFolder;
  std::string title;
  bool overwritePrompt = true;  // ask before an existing file is chosen
  bool changeCurrentDirectory = true;
};

struct FolderRequest {
  std::string title;        // e.g. "フォルダを選択してください"
  std::string startFolder;  // preselected folder
};

class Host {
 public:
  virtual ~Host() = default;

  // --- Program identity -------------------------------------------------
  // Full path of the program file; backends may override (tests give a path
  // in a temporary folder). Default: the running executable.
  virtual std::string ProgramFilePath() const;
  // The program file's name without extension: every message box's caption.
  std::string ProgramName() const;

  // --- Message boxes ----------------------------------------------------
  // Modal; style as MB_... flags; returns IDOK, IDCANCEL, IDYES or IDNO.
  int MessageBox(std::string_view text, unsigned style = MB_OK);

  // --- File and folder dialogs -----------------------------------------
  // Full paths in the order the user chose them (one for a single
  // selection); nothing when cancelled.
  std::optional<std::vector<std::string>> GetOpenFileNames(const OpenFilesRequest& request);
  // The chosen full path (the overwrite question already answered Yes), or
  // nothing when cancelled.
  std::optional<std::string> GetSaveFileName(const SaveFileRequest& request);
  // The chosen folder, or nothing when cancelled.
  virtual std::optional<std::string> BrowseForFolder(const FolderRequest& request) = 0;

  // --- Menus and coordinates -------------------------------------------
  // Shows menu at a screen point; a chosen item arrives later as the owner's
  // UiEvent::Command. Returns at once or after the menu closed, as the
  // backend can; the caller must not rely on either.
  virtual void TrackPopupMenu(Dialog& owner, const Menu& menu, Point screen) = 0;
  virtual Point ClientToScreen(const Dialog& dialog, Point client) const = 0;

  // --- Timers (the Dialog keeps the ids; these only run the clock) -----
  // False when no timer can be had.
  virtual bool StartTimer(Dialog& dialog, unsigned id, unsigned milliseconds) = 0;
  virtual void StopTimer(Dialog& dialog, unsigned id) = 0;

  // --- Modal dialogs ----------------------------------------------------
  // Creates the dialog's window (Dialog::CreateWindow), runs until
  // EndDialog, destroys it (Dialog::DestroyWindow) and returns the result.
  virtual int RunModal(Dialog& dialog) = 0;
  // Called by Dialog::EndDialog so the backend can leave its modal loop.
  virtual void EndModal(Dialog& dialog, int result) = 0;

  // --- Threads ------------------------------------------------------------
  // Runs fn on the UI thread and waits for it (like a sent message). On the
  // UI thread itself fn runs at once.
  virtual void Invoke(std::function<void()> fn) = 0;
  // Queues fn to run later on the UI thread (like a posted message).
  virtual void Post(std::function<void()> fn) = 0;
  // Waits until worker has finished and joins it, serving Invoke and Post
  // requests meanwhile, so a worker that invokes the UI thread while that
  // thread waits for it cannot deadlock. With a timeout: false when the
  // worker was still running then (it is not joined).
  virtual bool WaitForWorker(Worker& worker,
                             std::optional<std::chrono::milliseconds> timeout = std::nullopt) = 0;
  // Wakes a UI thread waiting in WaitForWorker (a worker calls it as it ends).
  virtual void Wake() = 0;

 protected:
  virtual int ShowMessageBox(std::string_view caption, std::string_view text, unsigned style) = 0;
  virtual std::optional<std::vector<std::string>> ShowOpenFiles(const OpenFilesRequest& request) = 0;
  virtual std::optional<std::string> ShowSaveFile(const SaveFileRequest& request) = 0;
};

}  // namespace sonalt
