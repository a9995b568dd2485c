#include "gui/qt/qt_host.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHeaderView>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include "gui/qt/qt_dialog_window.h"
#include "platform/i18n/translation.h"
#include "platform/sys/fs.h"
#include "platform/ui/worker.h"

namespace sonalt {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// "*.*" becomes "*": on this system "*.*" would hide every name without a
// dot, and the filter means every file; it is then named as the file
// dialog names every file, in the interface's language (Qt's own words,
// so the Japanese dialog does not say "Select File").
QString NameFilters(const std::vector<FileFilter>& filters) {
  QStringList list;
  for (const FileFilter& f : filters) {
    QString pattern = Q(f.pattern);
    pattern.replace(QStringLiteral("*.*"), QStringLiteral("*"));
    pattern.replace(u';', u' ');
    if (pattern == QStringLiteral("*")) {
      list.push_back(QCoreApplication::translate("QFileDialog", "All Files (*)"));
      continue;
    }
    list.push_back(Q(Translate(f.label)) + QStringLiteral(" (") + pattern + u')');
  }
  return list.join(QStringLiteral(";;"));
}

// The columns after the name as wide as what they show, so that no size
// or date is cut ("861…KiB") at the dialog's first size.
void FitColumns(QFileDialog& dialog) {
  if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = tree->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < header->count(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
  // The places on the left as wide as their names ("Computer", not "Com…").
  auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  if (sidebar != nullptr && splitter != nullptr && splitter->count() == 2) {
    const int need = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + 8;
    const QList<int> sizes = splitter->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    if (total > 0 && sizes.value(0) < need) splitter->setSizes({need, std::max(0, total - need)});
  }
}

QMessageBox::Icon IconOfStyle(unsigned style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONSTOP:
      return QMessageBox::Critical;
    case MB_ICONQUESTION:
      return QMessageBox::Question;
    case MB_ICONEXCLAMATION:
      return QMessageBox::Warning;
    case MB_ICONINFORMATION:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

// Every message box's caption: the program's name as the product writes it,
// whatever the program file is called (installed, it is "sonalt").
constexpr std::string_view kMessageCaption = "Sonalt";

// Room the window manager's title bar takes beside the caption: its icon
// and three buttons, at about 32 pixels each, and the margins.
constexpr int kTitleBarReserve = 160;

// A message box as wide as its caption needs: a short text alone would
// make the box so narrow that the title bar cuts the caption.
void KeepCaptionWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  QFont title = box.font();
  title.setBold(true);
  const int width = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + kTitleBarReserve;
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                grid->columnCount());
}

// The texts of the overwrite question of the save-file choice.
constexpr std::string_view kOverwriteQuestion = "%1 は既に存在します。\n上書きしますか?";

}  // namespace

QtHost::QtHost() = default;

QtHost::~QtHost() {
  for (auto& [key, timer] : timers) delete timer;
}

std::string QtHost::ProgramFilePath() const {
  return programPath.empty() ? Host::ProgramFilePath() : programPath;
}

bool QtHost::OnUiThread() const { return QThread::currentThread() == thread(); }

QWidget* QtHost::TopWindow() const {
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (!it->second.isNull() && it->second->isVisible()) return it->second.data();
  }
  return nullptr;
}

QtDialogWindow* QtHost::WindowOf(const Dialog& dialog) const {
  for (const auto& [d, window] : windows) {
    if (d == &dialog) return window.data();
  }
  return nullptr;
}

bool QtHost::AcceptsDrops(Dialog& dialog) const { return dropHandler && dropHandler(dialog, nullptr); }

bool QtHost::DeliverDrop(Dialog& dialog, const FileDrop& drop) {
  return dropHandler && dropHandler(dialog, &drop);
}

// --- Windows and the modal run ------------------------------------------------

QtDialogWindow* QtHost::OpenWindow(Dialog& dialog) {
  QWidget* owner = HasStyle(dialog.Template().style, DialogStyle::AppWindow) ? nullptr : TopWindow();
  // The window exists while OnInitDialog runs, so what it sets shows and
  // its message boxes have an owner.
  dialog.CreateControls();
  auto* window = new QtDialogWindow(dialog, *this, owner);
  windows.emplace_back(&dialog, window);
  if (owner != nullptr) window->setWindowModality(Qt::WindowModal);
  dialog.InitDialog();
  window->InitDone();
  if (!dialog.IsEnded()) {
    window->show();
    window->activateWindow();
    window->SyncAll();
  }
  return window;
}

void QtHost::CloseWindow(Dialog& dialog) {
  QtDialogWindow* window = WindowOf(dialog);
  if (window != nullptr) window->hide();
  // A window on its way out takes no more ticks: OnDestroy may wait for a
  // worker, and a run timer's tick then would start the next file.
  for (auto& [key, timer] : timers) {
    if (key.first == &dialog) timer->stop();
  }
  // OnDestroy may wait for a worker that still invokes the window.
  dialog.DestroyWindow();
  for (auto it = windows.begin(); it != windows.end(); ++it) {
    if (it->first == &dialog) {
      windows.erase(it);
      break;
    }
  }
  delete window;
}

int QtHost::RunModal(Dialog& dialog) {
  QEventLoop loop;
  modalLoops[&dialog] = &loop;
  QtDialogWindow* window = OpenWindow(dialog);
  if (window->parentWidget() == nullptr) window->setWindowModality(Qt::ApplicationModal);
  if (!dialog.IsEnded()) {
    if (shownHandler) {
      QPointer<QtDialogWindow> guard(window);
      QTimer::singleShot(0, window, [this, &dialog, guard] {
        if (!guard.isNull() && !dialog.IsEnded() && shownHandler) shownHandler(dialog);
      });
    }
    if (testHooks.windowShown) {
      QPointer<QtDialogWindow> guard(window);
      QTimer::singleShot(0, window, [this, &dialog, guard] {
        if (!guard.isNull() && !dialog.IsEnded()) testHooks.windowShown(dialog, *guard);
      });
    }
    loop.exec();
  }
  modalLoops.erase(&dialog);
  CloseWindow(dialog);
  return dialog.ModalResult();
}

void QtHost::EndModal(Dialog& dialog, int) {
  const auto it = modalLoops.find(&dialog);
  if (it != modalLoops.end()) it->second->quit();
}

// --- Message boxes and file dialogs ------------------------------------------

int QtHost::ShowMessageBox(std::string_view, std::string_view text, unsigned style) {
  ShownMessage shown{std::string(kMessageCaption), std::string(text), style, 0};
  if (testHooks.messageBox) {
    shown.answer = testHooks.messageBox(shown);
    messages.push_back(shown);
    return shown.answer;
  }
  QMessageBox box(IconOfStyle(style), Q(kMessageCaption), Q(text), QMessageBox::NoButton, TopWindow());
  box.setTextFormat(Qt::PlainText);
  KeepCaptionWhole(box);
  QPushButton* first = nullptr;
  QPushButton* second = nullptr;
  switch (style & MB_TYPEMASK) {
    case MB_YESNO:
      first = box.addButton(QMessageBox::Yes);
      second = box.addButton(QMessageBox::No);
      break;
    case MB_OKCANCEL:
      first = box.addButton(QMessageBox::Ok);
      second = box.addButton(QMessageBox::Cancel);
      break;
    default:
      first = box.addButton(QMessageBox::Ok);
      break;
  }
  box.setDefaultButton((style & MB_DEFMASK) == MB_DEFBUTTON2 && second != nullptr ? second : first);
  box.exec();
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      shown.answer = IDYES;
      break;
    case QMessageBox::No:
      shown.answer = IDNO;
      break;
    case QMessageBox::Cancel:
      shown.answer = IDCANCEL;
      break;
    case QMessageBox::Ok:
      shown.answer = IDOK;
      break;
    default:
      // Closed without a button: the answer the box's escape gives.
      shown.answer = (style & MB_TYPEMASK) == MB_YESNO ? IDNO : (style & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
      break;
  }
  messages.push_back(shown);
  return shown.answer;
}

std::optional<std::vector<std::string>> QtHost::ShowOpenFiles(const OpenFilesRequest& request) {
  if (testHooks.openFiles) return testHooks.openFiles(request);
  QFileDialog dialog(TopWindow(), Q(request.title), Q(request.startFolder), NameFilters(request.filters));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(request.allowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  FitColumns(dialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  std::vector<std::string> paths;
  for (const QString& file : dialog.selectedFiles()) paths.push_back(S(file));
  if (paths.empty()) return std::nullopt;
  return paths;
}

std::optional<std::string> QtHost::ShowSaveFile(const SaveFileRequest& request) {
  for (;;) {
    std::optional<std::string> chosen;
    if (testHooks.saveFile) {
      chosen = testHooks.saveFile(request);
    } else {
      QFileDialog dialog(TopWindow(), Q(request.title), Q(request.startFolder), NameFilters(request.filters));
      dialog.setOption(QFileDialog::DontUseNativeDialog);
      // The question is ours, in the program's language and with No first.
      dialog.setOption(QFileDialog::DontConfirmOverwrite);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      FitColumns(dialog);
      if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        chosen = S(dialog.selectedFiles().front());
      }
    }
    if (!chosen || chosen->empty()) return std::nullopt;
    if (!request.overwritePrompt || !FileExists(*chosen)) return chosen;
    const std::string question = S(Q(Translate(kOverwriteQuestion)).arg(Q(*chosen)));
    if (ShowMessageBox(ProgramName(), question, MB_YESNO | MB_ICONEXCLAMATION | MB_DEFBUTTON2) == IDYES) {
      return chosen;
    }
    // No: the user chooses again rather than losing the dialog.
  }
}

std::optional<std::string> QtHost::BrowseForFolder(const FolderRequest& request) {
  if (testHooks.folder) return testHooks.folder(request);
  const QString folder = QFileDialog::getExistingDirectory(
      TopWindow(), Q(request.title), Q(request.startFolder.empty() ? std::string("/") : request.startFolder),
      QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (folder.isEmpty()) return std::nullopt;
  return S(folder);
}

// --- Menus and coordinates ------------------------------------------------------

void QtHost::TrackPopupMenu(Dialog& owner, const Menu& menu, Point screen) {
  std::optional<int> chosen;
  if (testHooks.popupMenu) {
    chosen = testHooks.popupMenu(menu, screen);
  } else {
    QMenu popup(TopWindow());
    for (const MenuItem& item : menu.Items()) {
      if (item.separator) {
        popup.addSeparator();
        continue;
      }
      QAction* action = popup.addAction(Q(item.text));
      action->setData(item.id);
      action->setEnabled(item.enabled);
    }
    if (QAction* picked = popup.exec(QPoint(screen.x, screen.y)); picked != nullptr) chosen = picked->data().toInt();
  }
  if (!chosen) return;
  // The command arrives after the right-button handler has returned, as a
  // posted command does.
  const int id = *chosen;
  QPointer<QtDialogWindow> window(WindowOf(owner));
  Post([this, &owner, window, id] {
    if (window.isNull() || WindowOf(owner) != window.data()) return;
    owner.UserMenuCommand(id);
    window->SyncAll();
  });
}

Point QtHost::ClientToScreen(const Dialog& dialog, Point client) const {
  const QtDialogWindow* window = WindowOf(dialog);
  if (window == nullptr) return client;
  const QPoint global = window->mapToGlobal(QPoint(client.x, client.y));
  return {global.x(), global.y()};
}

// --- Timers -----------------------------------------------------------------------

bool QtHost::StartTimer(Dialog& dialog, unsigned id, unsigned milliseconds) {
  const auto key = std::make_pair(static_cast<const Dialog*>(&dialog), id);
  StopTimer(dialog, id);
  auto* timer = new QTimer(this);
  timer->setInterval(static_cast<int>(milliseconds));
  connect(timer, &QTimer::timeout, this, [&dialog, id] { dialog.DeliverTimer(id); });
  timers[key] = timer;
  timer->start();
  return true;
}

void QtHost::StopTimer(Dialog& dialog, unsigned id) {
  const auto it = timers.find(std::make_pair(static_cast<const Dialog*>(&dialog), id));
  if (it == timers.end()) return;
  it->second->stop();
  // A tick may be stopping its own timer: delete it once the tick is over.
  it->second->deleteLater();
  timers.erase(it);
}

// --- Threads ----------------------------------------------------------------------

void QtHost::Invoke(std::function<void()> fn) {
  if (OnUiThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(fn), Qt::BlockingQueuedConnection);
}

void QtHost::Post(std::function<void()> fn) { QMetaObject::invokeMethod(this, std::move(fn), Qt::QueuedConnection); }

bool QtHost::WaitForWorker(Worker& worker, std::optional<std::chrono::milliseconds> timeout) {
  const auto deadline = timeout ? std::optional(std::chrono::steady_clock::now() + *timeout) : std::nullopt;
  // The worker wakes the loop as it ends (Wake); the short tick also ends
  // a timed wait on time and covers a worker that never invokes.
  QTimer tick;
  tick.start(10);
  while (!worker.IsFinished()) {
    if (deadline && std::chrono::steady_clock::now() >= *deadline) return false;
    // Clicks and keys wait: the window must not change under a waiting
    // handler; Invoke and Post requests and timers are served.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
  }
  worker.Join();
  return true;
}

void QtHost::Wake() {
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) dispatcher->wakeUp();
}

}  // namespace sonalt
