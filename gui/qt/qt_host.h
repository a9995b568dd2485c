#pragma once
// The Qt 6 backend of our dialog framework: each modal dialog is a
// QtDialogWindow built from its template; message boxes, file and folder
// dialogs, popup menus, timers and the UI-thread queue are Qt's. The host
// must be made on the thread that owns the QApplication (the UI thread).
//
// Message boxes are captioned "Sonalt", the product's own spelling, not the
// program file's name, and are never narrower than their caption needs.
//
// Tests answer the modal services through TestHooks instead of a user; a
// service without a hook shows the real Qt dialog.

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/host.h"

class QEventLoop;
class QTimer;
class QWidget;

namespace sonalt {

class QtDialogWindow;

// Files dropped onto a window: local paths in the order dropped, and how
// many dropped URLs were no local files.
struct FileDrop {
  std::vector<std::string> localPaths;
  int otherUrls = 0;
};

class QtHost : public QObject, public Host {
 public:
  struct ShownMessage {
    std::string caption;
    std::string text;
    unsigned style = 0;
    int answer = 0;
  };
  struct TestHooks {
    // Each returns the answer a user would give; unset: the real dialog.
    std::function<int(const ShownMessage&)> messageBox;
    std::function<std::optional<std::vector<std::string>>(const OpenFilesRequest&)> openFiles;
    std::function<std::optional<std::string>(const SaveFileRequest&)> saveFile;
    std::function<std::optional<std::string>(const FolderRequest&)> folder;
    // The id of the item chosen, or nothing for a dismissed menu.
    std::function<std::optional<int>(const Menu&, Point screen)> popupMenu;
    // Runs once the window of a modal run is shown, inside its modal loop.
    std::function<void(Dialog&, QtDialogWindow&)> windowShown;
  };
  // Decides whether dialog takes file drops (drop null: may the cursor show
  // that it would) and handles a drop; false: the dialog takes none.
  using DropHandler = std::function<bool(Dialog& dialog, const FileDrop* drop)>;

  QtHost();
  ~QtHost() override;

  void SetProgramFilePath(std::string path) { programPath = std::move(path); }
  std::string ProgramFilePath() const override;

  void SetTestHooks(TestHooks hooks) { testHooks = std::move(hooks); }
  TestHooks& Hooks() { return testHooks; }
  const std::vector<ShownMessage>& Messages() const { return messages; }

  void SetDropHandler(DropHandler handler) { dropHandler = std::move(handler); }
  // Runs once the window of each modal run is shown, inside its modal loop
  // (before the test hook's windowShown).
  using ShownHandler = std::function<void(Dialog& dialog)>;
  void SetShownHandler(ShownHandler handler) { shownHandler = std::move(handler); }
  bool AcceptsDrops(Dialog& dialog) const;
  bool DeliverDrop(Dialog& dialog, const FileDrop& drop);

  // The window of an open dialog, or null.
  QtDialogWindow* WindowOf(const Dialog& dialog) const;
  // Opens dialog's window without a modal loop (tests drive it and close
  // it); returns the window. CloseWindow destroys it (OnDestroy runs).
  QtDialogWindow* OpenWindow(Dialog& dialog);
  void CloseWindow(Dialog& dialog);

  // --- Host -------------------------------------------------------------------
  std::optional<std::string> BrowseForFolder(const FolderRequest& request) override;
  void TrackPopupMenu(Dialog& owner, const Menu& menu, Point screen) override;
  Point ClientToScreen(const Dialog& dialog, Point client) const override;
  bool StartTimer(Dialog& dialog, unsigned id, unsigned milliseconds) override;
  void StopTimer(Dialog& dialog, unsigned id) override;
  int RunModal(Dialog& dialog) override;
  void EndModal(Dialog& dialog, int result) override;
  void Invoke(std::function<void()> fn) override;
  void Post(std::function<void()> fn) override;
  bool WaitForWorker(Worker& worker,
                     std::optional<std::chrono::milliseconds> timeout = std::nullopt) override;
  void Wake() override;

 protected:
  int ShowMessageBox(std::string_view caption, std::string_view text, unsigned style) override;
  std::optional<std::vector<std::string>> ShowOpenFiles(const OpenFilesRequest& request) override;
  std::optional<std::string> ShowSaveFile(const SaveFileRequest& request) override;

 private:
  bool OnUiThread() const;
  // The window new modal windows and message boxes belong to: the one
  // opened last that is still open.
  QWidget* TopWindow() const;

  std::string programPath;
  TestHooks testHooks;
  std::vector<ShownMessage> messages;
  DropHandler dropHandler;
  ShownHandler shownHandler;

  std::vector<std::pair<const Dialog*, QPointer<QtDialogWindow>>> windows;  // opening order
  std::map<const Dialog*, QEventLoop*> modalLoops;
  std::map<std::pair<const Dialog*, unsigned>, QTimer*> timers;
};

}  // namespace sonalt
