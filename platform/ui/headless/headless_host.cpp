/*
 * Stands in for the window system during a test: the test fills queues of answers and modal
 * scripts, and the boxes and dialogs take from the front of them, record what was shown and return
 * without drawing. That state belongs to the UI thread; the task queue and the woken flag are
 * shared with workers under queueMutex. Workers add tasks through Post or Invoke, and the UI
 * thread runs them in ProcessOne, on which the waiting loops are built. Ticks come when the test
 * fires them, or by the clock in RunUntil once realTimeTimers is on.
 */
#include "platform/ui/headless/headless_host.h"

#include <algorithm>
#include <future>
#include <utility>

#include "platform/sys/fs.h"
#include "platform/ui/worker.h"

namespace sonalt {

namespace {

std::string StyleText(unsigned style) { return std::to_string(style); }

}  // namespace

// The constructing thread becomes the UI thread: OnUiThread compares against this id to decide
// whether Invoke runs at once or queues.
HeadlessHost::HeadlessHost() : uiThread(std::this_thread::get_id()) {}

HeadlessHost::~HeadlessHost() = default;

std::string HeadlessHost::ProgramFilePath() const {
  return programPath.empty() ? Host::ProgramFilePath() : programPath;
}

// Returns only when a handler is set and itself returns. Callers therefore follow Fail with a
// usable fallback result, which the default throw skips.
void HeadlessHost::Fail(const std::string& what) {
  if (onFailure) {
    onFailure(what);
    return;
  }
  throw HeadlessScriptError(what);
}

// --- Message boxes -----------------------------------------------------------

void HeadlessHost::AnswerMessageBox(int answer, std::string expectText) {
  messageAnswers.push_back({answer, std::move(expectText)});
}

std::vector<std::string> HeadlessHost::MessageTexts() const {
  std::vector<std::string> texts;
  texts.reserve(messages.size());
  for (const ShownMessage& m : messages) texts.push_back(m.text);
  return texts;
}

int HeadlessHost::ShowMessageBox(std::string_view caption, std::string_view text, unsigned style) {
  if (!OnUiThread()) Fail("message box shown off the UI thread: " + std::string(text));
  ShownMessage shown{std::string(caption), std::string(text), style, 0};
  if (messageAnswers.empty()) {
    // Recorded before Fail, so Messages() lists the box even when Fail throws.
    messages.push_back(shown);
    Fail("unexpected message box (style " + StyleText(style) + "): " + shown.text);
    // A handler that lets the test go on gets the box's safe answer.
    const int fallback = (style & MB_TYPEMASK) == MB_YESNO ? IDNO : IDOK;
    // Replaces the 0 stored above. MB_YESNO | MB_ICONEXCLAMATION masks down to MB_YESNO and gives
    // IDNO; a type other than MB_YESNO gives IDOK.
    messages.back().answer = fallback;
    return fallback;
  }
  MessageAnswer next = std::move(messageAnswers.front());
  messageAnswers.pop_front();
  shown.answer = next.answer;
  messages.push_back(shown);
  // An empty expectText accepts any text. On a mismatch the answer is already used up, and it is
  // still returned if the handler lets the test go on.
  if (!next.expectText.empty() && shown.text.find(next.expectText) == std::string::npos) {
    Fail("message box \"" + shown.text + "\" does not contain \"" + next.expectText + "\"");
  }
  return next.answer;
}

// --- File and folder dialogs -------------------------------------------------

void HeadlessHost::AnswerOpenFiles(std::vector<std::string> paths) { openAnswers.emplace_back(std::move(paths)); }
// A queued nullopt means the user cancelled; an empty queue means the dialog was not expected and
// goes to Fail.
void HeadlessHost::CancelOpenFiles() { openAnswers.emplace_back(std::nullopt); }
void HeadlessHost::AnswerSaveFile(std::string path) { saveAnswers.emplace_back(std::move(path)); }
void HeadlessHost::CancelSaveFile() { saveAnswers.emplace_back(std::nullopt); }
void HeadlessHost::AnswerFolder(std::string path) { folderAnswers.emplace_back(std::move(path)); }
void HeadlessHost::CancelFolder() { folderAnswers.emplace_back(std::nullopt); }

std::optional<std::vector<std::string>> HeadlessHost::ShowOpenFiles(const OpenFilesRequest& request) {
  openRequests.push_back(request);
  if (openAnswers.empty()) {
    Fail("unexpected open-files dialog");
    return std::nullopt;
  }
  std::optional<std::vector<std::string>> answer = std::move(openAnswers.front());
  openAnswers.pop_front();
  if (answer && answer->size() > 1 && !request.allowMultiSelect) {
    Fail("several files chosen in a single-selection dialog");
    answer->resize(1);
  }
  return answer;
}

std::optional<std::string> HeadlessHost::ShowSaveFile(const SaveFileRequest& request) {
  saveRequests.push_back(request);
  for (;;) {
    // Tested on each turn, so a No with no further save answer ends in Fail instead of looping.
    if (saveAnswers.empty()) {
      Fail("unexpected save-file dialog");
      return std::nullopt;
    }
    std::optional<std::string> answer = std::move(saveAnswers.front());
    saveAnswers.pop_front();
    if (!answer || !request.overwritePrompt || !FileExists(*answer)) return answer;
    const std::string question = *answer + " は既に存在します。\n上書きしますか？";
    // Takes an answer from the message-box queue and appears in Messages() like other boxes.
    if (ShowMessageBox(ProgramName(), question, MB_YESNO | MB_ICONEXCLAMATION) == IDYES) return answer;
  }
}

std::optional<std::string> HeadlessHost::BrowseForFolder(const FolderRequest& request) {
  folderRequests.push_back(request);
  if (folderAnswers.empty()) {
    Fail("unexpected folder browser");
    return std::nullopt;
  }
  std::optional<std::string> answer = std::move(folderAnswers.front());
  folderAnswers.pop_front();
  return answer;
}

// --- Popup menus and coordinates ---------------------------------------------

void HeadlessHost::TrackPopupMenu(Dialog& owner, const Menu& menu, Point screen) {
  // Earlier popups stay in the list; the last entry is the one popupOpen refers to.
  popups.push_back({&owner, menu, screen});
  popupOpen = true;
}

void HeadlessHost::ChoosePopupItem(int id) {
  if (!popupOpen || popups.empty()) {
    Fail("no popup menu is open to choose item " + std::to_string(id) + " from");
    return;
  }
  const ShownPopup& shown = popups.back();
  const MenuItem* item = shown.menu.Find(id);
  if (item == nullptr || !item->enabled) {
    Fail("the open popup menu has no item " + std::to_string(id));
    return;
  }
  // Cleared before the command is delivered, because its handler may open another popup, which
  // clearing afterwards would mark as closed.
  popupOpen = false;
  shown.owner->UserMenuCommand(id);
}

// One origin serves all dialogs: with the default {100, 50}, client point (5, 7) becomes (105,
// 57).
Point HeadlessHost::ClientToScreen(const Dialog&, Point client) const {
  return {client.x + origin.x, client.y + origin.y};
}

// --- Timers --------------------------------------------------------------------

bool HeadlessHost::StartTimer(Dialog& dialog, unsigned id, unsigned milliseconds) {
  if (!timersAvailable) return false;
  armedTimers.push_back({&dialog, id, milliseconds,
                         std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds)});
  return true;
}

void HeadlessHost::StopTimer(Dialog& dialog, unsigned id) {
  // Both dialog and id must match, so another dialog's timer with the same id keeps running.
  std::erase_if(armedTimers, [&](const ArmedTimer& t) { return t.dialog == &dialog && t.id == id; });
}

unsigned HeadlessHost::TimerPeriod(const Dialog& dialog, unsigned id) const {
  for (const ArmedTimer& t : armedTimers) {
    if (t.dialog == &dialog && t.id == id) return t.period;
  }
  return 0;
}

std::vector<unsigned> HeadlessHost::ArmedTimers(const Dialog& dialog) const {
  std::vector<unsigned> ids;
  for (const ArmedTimer& t : armedTimers) {
    if (t.dialog == &dialog) ids.push_back(t.id);
  }
  return ids;
}

// Collects the due ticks first and delivers them afterwards, since a handler that starts or stops
// a timer changes armedTimers and would upset a loop over it.
int HeadlessHost::FireDueTimers() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::pair<Dialog*, unsigned>> due;
  for (ArmedTimer& t : armedTimers) {
    if (t.due > now) continue;
    due.emplace_back(t.dialog, t.id);
    // Counts from now, not from the missed due time, so late periods merge: a 100 ms timer served
    // 350 ms late ticks once and is next due 100 ms from now. The minimum of 1 ms moves a zero
    // period past now.
    t.due = now + std::chrono::milliseconds(std::max(t.period, 1u));
  }
  int fired = 0;
  // A tick's handler may kill or set timers: each one is looked up again.
  for (const auto& [dialog, id] : due) {
    if (dialog->DeliverTimer(id)) ++fired;
  }
  return fired;
}

// Ignores the clock and leaves the due time as it was; the dialog itself decides whether the id is
// armed.
bool HeadlessHost::FireTimer(Dialog& dialog, unsigned id) {
  if (!dialog.DeliverTimer(id)) {
    Fail("timer " + std::to_string(id) + " is not armed");
    return false;
  }
  return true;
}

// --- Modal dialogs -------------------------------------------------------------

void HeadlessHost::OnModal(int templateId, ModalScript script) {
  modalScripts.emplace_back(templateId, std::move(script));
}

void HeadlessHost::OpenWindow(Dialog& dialog) { dialog.CreateWindow(); }

void HeadlessHost::CloseWindow(Dialog& dialog) { dialog.DestroyWindow(); }

// There is no event loop: the script plays the whole modal session inside this call and must have
// called EndDialog by the time it returns.
int HeadlessHost::RunModal(Dialog& dialog) {
  const int templateId = dialog.Template().id;
  modalRuns.push_back(templateId);
  dialog.CreateWindow();
  // A dialog that ended in its own initialisation leaves its script for the
  // next run.
  if (!dialog.IsEnded()) {
    ModalScript script;
    for (auto it = modalScripts.begin(); it != modalScripts.end(); ++it) {
      if (it->first == templateId) {
        script = std::move(it->second);
        // Taken out before it runs, so each script serves one run, scripts with the same id go in
        // the order added, and a script may itself call OnModal or open a nested dialog.
        modalScripts.erase(it);
        break;
      }
    }
    if (!script) {
      Fail("unexpected modal dialog " + std::to_string(templateId));
      dialog.EndDialog(IDCANCEL);
    } else {
      script(dialog);
      if (!dialog.IsEnded()) {
        Fail("the script of modal dialog " + std::to_string(templateId) + " did not end it");
        dialog.EndDialog(IDCANCEL);
      }
    }
  }
  dialog.DestroyWindow();
  return dialog.ModalResult();
}

// Nothing to leave: RunModal checks IsEnded once the script has returned.
void HeadlessHost::EndModal(Dialog&, int) {}

// --- The UI thread's queue -------------------------------------------------------

void HeadlessHost::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(queueMutex);
    queue.push_back({std::move(fn)});
  }
  queueChanged.notify_all();
}

// On the UI thread fn must run directly, as waiting for its own queue would block forever. From a
// worker, the task may refer to the locals fn and done because this frame waits until the task has
// finished.
void HeadlessHost::Invoke(std::function<void()> fn) {
  if (OnUiThread()) {
    fn();
    return;
  }
  std::promise<void> done;
  std::future<void> finished = done.get_future();
  Post([&fn, &done] {
    // The worker is released even when fn throws; the failure surfaces on
    // the UI thread, in the test.
    struct Release {
      std::promise<void>& done;
      ~Release() { done.set_value(); }
    } release{done};
    fn();
  });
  finished.wait();
}

void HeadlessHost::Wake() {
  {
    std::lock_guard lock(queueMutex);
    // A notification is lost when nobody is waiting; the flag keeps it, so the next WaitForWork
    // returns at once.
    woken = true;
  }
  queueChanged.notify_all();
}

std::size_t HeadlessHost::PendingCount() const {
  std::lock_guard lock(queueMutex);
  return queue.size();
}

bool HeadlessHost::ProcessOne() {
  Task task;
  {
    std::lock_guard lock(queueMutex);
    if (queue.empty()) return false;
    task = std::move(queue.front());
    queue.pop_front();
  }
  // Runs with the lock released, because fn may call Post, which locks the same mutex. The task is
  // already off the queue, so one that throws is not run again.
  task.fn();
  return true;
}

int HeadlessHost::ProcessPending() {
  int count = 0;
  while (ProcessOne()) ++count;
  return count;
}

// Only waits; the caller then runs the tasks. The condition also covers spurious wake-ups and work
// queued before the wait began.
void HeadlessHost::WaitForWork(std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::unique_lock lock(queueMutex);
  const auto ready = [this] { return !queue.empty() || woken; };
  if (deadline) {
    queueChanged.wait_until(lock, *deadline, ready);
  } else {
    queueChanged.wait(lock, ready);
  }
  woken = false;
}

bool HeadlessHost::RunUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    while (ProcessOne()) {
      if (predicate()) return true;
    }
    // Ticks may have queued tasks, so the queue is drained again before the predicate is tested.
    if (realTimeTimers && FireDueTimers() > 0) continue;
    if (predicate()) return true;
    // Tested after the predicate, so a zero timeout still serves the queued tasks once.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    auto wakeAt = deadline;
    if (realTimeTimers) {
      // Sleeps no longer than to the next tick: with the deadline 500 ms away and timers due in 80
      // and 200 ms, it wakes after 80.
      for (const ArmedTimer& t : armedTimers) wakeAt = std::min(wakeAt, t.due);
    }
    WaitForWork(wakeAt);
  }
}

bool HeadlessHost::WaitForWorker(Worker& worker, std::optional<std::chrono::milliseconds> timeout) {
  std::optional<std::chrono::steady_clock::time_point> deadline;
  // Fixed once as a point in time, so repeated wake-ups do not lengthen the wait.
  if (timeout) deadline = std::chrono::steady_clock::now() + *timeout;
  for (;;) {
    ProcessPending();
    if (!worker.IsRunning()) {
      // Joined only after it stops running: joining earlier would block this thread while the
      // worker might be waiting in Invoke for it.
      worker.Join();
      ProcessPending();  // what the worker posted last
      return true;
    }
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
    WaitForWork(deadline);
  }
}

}  // namespace sonalt
