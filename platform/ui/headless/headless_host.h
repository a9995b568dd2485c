#pragma once
// The scripted backend for tests. The UI thread is the test's thread (the
// one that made the host). A test acts as the user through the Dialog's
// User... entry points (or the shortcuts here), answers every message box
// and file dialog from queues filled beforehand, reads everything shown,
// fires timer ticks itself and drains the Invoke/Post queue step by step.
// Anything the script did not expect (a message box without an answer, a
// nested modal dialog without a script, a choice of a menu item that is not
// shown) is reported through the failure handler, which by default throws
// HeadlessScriptError so the test fails loudly.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/host.h"

namespace sonalt {

struct HeadlessScriptError : std::logic_error {
  using std::logic_error::logic_error;
};

class HeadlessHost : public Host {
 public:
  struct ShownMessage {
    std::string caption;
    std::string text;
    unsigned style = 0;
    int answer = 0;
  };
  struct ShownPopup {
    Dialog* owner = nullptr;
    Menu menu;
    Point screen;
  };
  using FailureHandler = std::function<void(const std::string& what)>;
  using ModalScript = std::function<void(Dialog&)>;

  HeadlessHost();
  ~HeadlessHost() override;

  // --- Identity -------------------------------------------------------------
  void SetProgramFilePath(std::string path) { programPath = std::move(path); }
  std::string ProgramFilePath() const override;

  // --- Script: message boxes ----------------------------------------------
  // The next box is answered with answer; when expectText is given, the
  // box's text must contain it.
  void AnswerMessageBox(int answer, std::string expectText = {});
  const std::vector<ShownMessage>& Messages() const { return messages; }
  // Texts only, in the order shown.
  std::vector<std::string> MessageTexts() const;
  void ClearMessages() { messages.clear(); }
  std::size_t PendingMessageAnswers() const { return messageAnswers.size(); }

  // --- Script: file and folder dialogs --------------------------------------
  void AnswerOpenFiles(std::vector<std::string> paths);
  void CancelOpenFiles();
  // When the request asks and the file exists, the overwrite question is a
  // message box of its own and needs an answer in the message-box queue; No
  // takes the next save answer, as a user choosing again.
  void AnswerSaveFile(std::string path);
  void CancelSaveFile();
  void AnswerFolder(std::string path);
  void CancelFolder();
  const std::vector<OpenFilesRequest>& OpenRequests() const { return openRequests; }
  const std::vector<SaveFileRequest>& SaveRequests() const { return saveRequests; }
  const std::vector<FolderRequest>& FolderRequests() const { return folderRequests; }

  // --- Popup menus ------------------------------------------------------------
  const std::vector<ShownPopup>& Popups() const { return popups; }
  bool IsPopupOpen() const { return popupOpen; }
  // Chooses an item of the open popup: its command goes to the owner.
  void ChoosePopupItem(int id);
  void DismissPopup() { popupOpen = false; }
  void SetWindowOrigin(Point screen) { origin = screen; }

  // --- Timers -----------------------------------------------------------------
  // A tick of dialog's armed timer id; false (and a failure) when not armed.
  bool FireTimer(Dialog& dialog, unsigned id);
  // When false, StartTimer fails (SetTimer returns 0).
  void SetTimersAvailable(bool available) { timersAvailable = available; }
  unsigned TimerPeriod(const Dialog& dialog, unsigned id) const;
  // The ids of dialog's running timers, in the order they were set.
  std::vector<unsigned> ArmedTimers(const Dialog& dialog) const;
  // Real time: RunUntil also delivers the ticks of armed timers as their
  // periods pass (WaitForWorker never does: a dialog waiting for its worker
  // gets no ticks). Off by default, so tests stay deterministic.
  void SetRealTimeTimers(bool on) { realTimeTimers = on; }
  // Delivers every tick that is due now; returns how many.
  int FireDueTimers();

  // --- Modal dialogs ----------------------------------------------------------
  // The next modal run of a dialog with this template id runs script (acting
  // as the user); the script must end the dialog.
  void OnModal(int templateId, ModalScript script);
  // Opens dialog without a modal run (the test drives it, then closes it).
  void OpenWindow(Dialog& dialog);
  void CloseWindow(Dialog& dialog);
  // Template ids of the modal dialogs run, in order.
  const std::vector<int>& ModalRuns() const { return modalRuns; }

  // --- The UI thread's queue ------------------------------------------------
  // Runs one queued Invoke/Post request; false when the queue is empty.
  bool ProcessOne();
  // Runs the requests queued now and those they queue; returns how many.
  int ProcessPending();
  // Serves the queue until predicate holds (checked after every request) or
  // the timeout passes; returns the predicate's last value.
  bool RunUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);
  std::size_t PendingCount() const;

  // --- Failures ---------------------------------------------------------------
  void SetFailureHandler(FailureHandler handler) { onFailure = std::move(handler); }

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
  struct Task {
    std::function<void()> fn;
  };
  struct MessageAnswer {
    int answer;
    std::string expectText;
  };
  struct ArmedTimer {
    Dialog* dialog;
    unsigned id;
    unsigned period;
    std::chrono::steady_clock::time_point due;
  };

  bool OnUiThread() const { return std::this_thread::get_id() == uiThread; }
  void Fail(const std::string& what);
  // Waits until a request is queued, woken is set, or deadline passes.
  void WaitForWork(std::optional<std::chrono::steady_clock::time_point> deadline);

  std::thread::id uiThread;
  std::string programPath;

  std::deque<MessageAnswer> messageAnswers;
  std::vector<ShownMessage> messages;
  std::deque<std::optional<std::vector<std::string>>> openAnswers;
  std::deque<std::optional<std::string>> saveAnswers;
  std::deque<std::optional<std::string>> folderAnswers;
  std::vector<OpenFilesRequest> openRequests;
  std::vector<SaveFileRequest> saveRequests;
  std::vector<FolderRequest> folderRequests;

  std::vector<ShownPopup> popups;
  bool popupOpen = false;
  Point origin{100, 50};

  std::vector<ArmedTimer> armedTimers;
  bool timersAvailable = true;
  bool realTimeTimers = false;

  std::vector<std::pair<int, ModalScript>> modalScripts;
  std::vector<int> modalRuns;

  mutable std::mutex queueMutex;
  std::condition_variable queueChanged;
  std::deque<Task> queue;
  bool woken = false;

  FailureHandler onFailure;
};

}  // namespace sonalt
