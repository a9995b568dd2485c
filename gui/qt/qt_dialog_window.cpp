#include "gui/qt/qt_dialog_window.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QUrl>
#include <qdrawutil.h>

#include "gui/qt/app_icon.h"
#include "gui/qt/qt_host.h"
#include "gui/qt/template_font.h"

namespace sonalt {
namespace {

// A combo's template height includes its dropped list; the field itself is
// as high as one line of the font allows, so it lines up with the edits.
constexpr int kComboFieldHeightUnits = 14;

QString Q(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

// The letter after a single '&' of a menu text, upper case; 0 when none.
QChar MnemonicOf(const std::string& text) {
  const QString q = Q(text);
  for (qsizetype i = 0; i + 1 < q.size(); ++i) {
    if (q[i] != u'&') continue;
    if (q[i + 1] == u'&') {
      ++i;
      continue;
    }
    return q[i + 1].toUpper();
  }
  return QChar();
}

Qt::Alignment LabelAlignment(const Control& c) {
  if (c.HasStyle(ControlStyle::Center)) return Qt::AlignHCenter | Qt::AlignVCenter;
  if (c.HasStyle(ControlStyle::Right)) return Qt::AlignRight | Qt::AlignTop;
  return Qt::AlignLeft | Qt::AlignTop;
}

bool IsEnterKey(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Up and Left go back, Down and Right forward; 0 for any other key.
int ArrowStep(const QKeyEvent* e) {
  if ((e->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return 0;
  switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Left:
      return -1;
    case Qt::Key_Down:
    case Qt::Key_Right:
      return 1;
    default:
      return 0;
  }
}

// A client edge, two pixels sunken, around the button's own
// drawing.
constexpr int kClientEdge = 2;

template <class Button, QStyle::ControlElement kElement>
class ClientEdgeButton : public Button {
 public:
  using Button::Button;

 protected:
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionButton option;
    this->initStyleOption(&option);
    option.rect = this->rect().adjusted(kClientEdge, kClientEdge, -kClientEdge, -kClientEdge);
    painter.drawControl(kElement, option);
    qDrawWinPanel(&painter, this->rect(), this->palette(), true);
  }
};

}  // namespace

QtDialogWindow::QtDialogWindow(Dialog& shown, QtHost& services, QWidget* parent)
    : QDialog(parent), dialog(shown), host(services) {
  const DialogTemplate& layout = dialog.Template();
  templateFont = TemplateFont(layout.fontName, layout.fontPoints);
  setFont(templateFont);
  units = BaseUnitsOf(templateFont);

  const bool appWindow = HasStyle(layout.style, DialogStyle::AppWindow);
  Qt::WindowFlags flags = (appWindow ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (HasStyle(layout.style, DialogStyle::SysMenu)) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (HasStyle(layout.style, DialogStyle::MinimizeBox)) flags |= Qt::WindowMinimizeButtonHint;
  if (HasStyle(layout.style, DialogStyle::MaximizeBox)) flags |= Qt::WindowMaximizeButtonHint;
  setWindowFlags(flags);
  setSizeGripEnabled(false);
  setFixedSize(DialogXToPixels(layout.width, units), DialogYToPixels(layout.height, units));
  setObjectName(QStringLiteral("dialog_%1").arg(layout.id));
  // The gap between a radio's or check box's mark and its text that the
  // template's widths allow: the wider default of Qt's styles cuts off the
  // end of short labels such as "MONORAL".
  // Inside a client edge the gap is narrower still, so the edge takes its
  // four pixels from the gap and the labels keep their room.
  setStyleSheet(QStringLiteral("QRadioButton, QCheckBox { spacing: 3px; }"
                               " QRadioButton[sonaltClientEdge=\"true\"], QCheckBox[sonaltClientEdge=\"true\"]"
                               " { spacing: 0px; }"));

  QWidget* previousFocusable = nullptr;
  for (const auto& owned : dialog.Controls()) {
    Control& control = *owned;
    QWidget* widget = MakeWidget(control);
    Place(widget, control);
    widgets.push_back(widget);
    widgetOf[&control] = widget;
    controlOf[widget] = &control;
    control.AddObserver(this);
    if (widget->focusPolicy() != Qt::NoFocus) {
      if (previousFocusable != nullptr) QWidget::setTabOrder(previousFocusable, widget);
      previousFocusable = widget;
    }
  }
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (syncing) return;
    for (QWidget* w = now; w != nullptr && w != this; w = w->parentWidget()) {
      if (Control* c = ControlOf(w); c != nullptr) {
        dialog.SetFocus(c->id());
        return;
      }
    }
  });
  dialog.AddObserver(this);
  setAcceptDrops(true);
  SyncAll();
}

void QtDialogWindow::InitDone() {
  initDone = true;
  InstallSystemMenuKeys();
  SyncAll();
  SyncFocus();
}

void QtDialogWindow::InstallSystemMenuKeys() {
  // The system menu's own items: Alt and the mnemonic letter for each, F1
  // for the first. Shortcuts, so an edit with the focus never takes the
  // letter as text.
  bool first = true;
  QList<QChar> taken;
  for (const MenuItem& item : dialog.GetSystemMenu().Items()) {
    if (item.separator) continue;
    const unsigned id = static_cast<unsigned>(item.id);
    auto deliver = [this, id] {
      dialog.UserSysCommand(id);
      AfterUserAction(nullptr);
    };
    if (const QChar letter = MnemonicOf(item.text); letter.isLetterOrNumber() && !taken.contains(letter)) {
      taken.push_back(letter);  // a second item of the same letter would make both ambiguous
      auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Alt+") + letter), this);
      connect(shortcut, &QShortcut::activated, this, deliver);
    }
    if (first) {
      auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
      connect(help, &QShortcut::activated, this, deliver);
      first = false;
    }
  }
}

QtDialogWindow::~QtDialogWindow() {
  dialog.RemoveObserver(this);
  for (const auto& owned : dialog.Controls()) owned->RemoveObserver(this);
}

QWidget* QtDialogWindow::Widget(int id) const {
  const Control* c = dialog.GetDlgItem(id);
  const auto it = widgetOf.find(c);
  return it == widgetOf.end() ? nullptr : it->second;
}

Control* QtDialogWindow::ControlOf(const QWidget* widget) const {
  const auto it = controlOf.find(widget);
  return it == controlOf.end() ? nullptr : it->second;
}

QWidget* QtDialogWindow::MakeWidget(Control& control) {
  const int id = control.id();
  QWidget* made = nullptr;
  switch (control.kind()) {
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(this);
      edit->setReadOnly(control.HasStyle(ControlStyle::ReadOnly));
      if (control.HasStyle(ControlStyle::Right)) edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      connect(edit, &QLineEdit::textEdited, this, [this, id, &control](const QString& text) {
        dialog.UserSetText(id, S(text));
        AfterUserAction(&control);
      });
      made = edit;
      break;
    }
    case ControlKind::Button:
    case ControlKind::DefaultButton: {
      auto* button = new QPushButton(this);
      button->setAutoDefault(false);
      button->setDefault(control.kind() == ControlKind::DefaultButton);
      connect(button, &QPushButton::clicked, this, [this, id, &control] {
        dialog.UserClick(id);
        AfterUserAction(&control);
      });
      made = button;
      break;
    }
    case ControlKind::Radio:
    case ControlKind::CheckBox: {
      QAbstractButton* box = nullptr;
      const bool edge = control.HasStyle(ControlStyle::ClientEdge);
      if (control.kind() == ControlKind::Radio) {
        QRadioButton* radio = edge ? new ClientEdgeButton<QRadioButton, QStyle::CE_RadioButton>(this)
                                   : new QRadioButton(this);
        // The model keeps the groups (by the group-start flag), not Qt.
        radio->setAutoExclusive(false);
        radio->installEventFilter(this);
        box = radio;
      } else {
        box = edge ? new ClientEdgeButton<QCheckBox, QStyle::CE_CheckBox>(this) : new QCheckBox(this);
      }
      box->setProperty("sonaltClientEdge", edge);
      connect(box, &QAbstractButton::clicked, this, [this, id, &control] {
        dialog.UserClick(id);
        AfterUserAction(&control);
      });
      made = box;
      break;
    }
    case ControlKind::Label: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(LabelAlignment(control));
      made = label;
      break;
    }
    case ControlKind::Icon: {
      auto* label = new QLabel(this);
      label->setAlignment(Qt::AlignCenter);
      const PixelRect r = DialogRectToPixels(control.rect(), units);
      const QIcon icon = IconResource(control.GetWindowText().empty() ? 0 : std::atoi(control.GetWindowText().c_str()));
      label->setPixmap(icon.pixmap(QSize(std::max(1, r.width - 4), std::max(1, r.height - 4))));
      made = label;
      break;
    }
    case ControlKind::ProgressBar: {
      auto* bar = new QProgressBar(this);
      bar->setRange(ProgressBar::kMin, ProgressBar::kMax);
      bar->setTextVisible(false);
      made = bar;
      break;
    }
    case ControlKind::ComboBox: {
      auto* combo = new QComboBox(this);
      const bool editable = !control.HasStyle(ControlStyle::DropDownList);
      combo->setEditable(editable);
      combo->setInsertPolicy(QComboBox::NoInsert);
      combo->setMaxVisibleItems(std::max(1, (control.rect().height - kComboFieldHeightUnits) / 8));
      if (editable) {
        combo->setCompleter(nullptr);  // the model searches; no inline completion
        combo->lineEdit()->installEventFilter(this);
        connect(combo->lineEdit(), &QLineEdit::textEdited, this, [this, id, &control](const QString& text) {
          dialog.UserSetText(id, S(text));
          AfterUserAction(&control);
        });
      }
      connect(combo, &QComboBox::activated, this, [this, id, &control](int index) {
        dialog.UserSelectComboItem(id, index);
        AfterUserAction(&control);
      });
      made = combo;
      break;
    }
  }
  if (control.kind() == ControlKind::Label || control.kind() == ControlKind::Icon) {
    auto* frame = static_cast<QLabel*>(made);
    if (control.HasStyle(ControlStyle::Sunken)) frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setFocusPolicy(Qt::NoFocus);
  }
  if (control.kind() == ControlKind::ProgressBar) made->setFocusPolicy(Qt::NoFocus);
  made->setObjectName(id == kNoControlId ? QStringLiteral("label") : QStringLiteral("control_%1").arg(id));
  made->setProperty("sonaltControlId", id);
  return made;
}

void QtDialogWindow::Place(QWidget* widget, const Control& control) {
  DialogRect rect = control.rect();
  if (control.kind() == ControlKind::ComboBox) rect.height = std::min(rect.height, kComboFieldHeightUnits);
  const PixelRect r = DialogRectToPixels(rect, units);
  widget->setGeometry(r.x, r.y, r.width, r.height);
}

void QtDialogWindow::SyncAll() {
  for (const auto& owned : dialog.Controls()) SyncControl(*owned);
  SyncCaption();
}

void QtDialogWindow::SyncControl(Control& control) {
  for (ControlChange change : {ControlChange::Items, ControlChange::Selection, ControlChange::Text,
                               ControlChange::Checked, ControlChange::Position, ControlChange::Enabled}) {
    Sync(control, change);
  }
}

void QtDialogWindow::SyncCaption() {
  const QString caption = Q(dialog.GetWindowText());
  if (windowTitle() != caption) setWindowTitle(caption);
  if (const QIcon icon = IconResource(dialog.GetIcon()); !icon.isNull()) setWindowIcon(icon);
}

// Only when the program moves the focus (a failed field check, the first
// control after initialisation): following the model at other times would
// pull the focus out of an open combo list or menu.
void QtDialogWindow::SyncFocus() {
  QWidget* wanted = Widget(dialog.GetFocusId());
  if (wanted == nullptr || !wanted->isEnabled() || wanted->isHidden()) return;
  QWidget* focused = QApplication::focusWidget();
  if (focused == wanted || (focused != nullptr && wanted->isAncestorOf(focused))) return;
  syncing = true;
  wanted->setFocus(Qt::OtherFocusReason);
  syncing = false;
}

void QtDialogWindow::OnControlChanged(Control& control, ControlChange change) {
  if (!initDone && change == ControlChange::Items) return;
  Sync(control, change);
}

void QtDialogWindow::OnDialogChanged(Dialog&, DialogChange change) {
  switch (change) {
    case DialogChange::Caption:
    case DialogChange::Icon:
      SyncCaption();
      return;
    case DialogChange::Focus:
      SyncFocus();
      return;
  }
}

void QtDialogWindow::Sync(Control& control, ControlChange change) {
  const auto found = widgetOf.find(&control);
  if (found == widgetOf.end()) return;
  QWidget* widget = found->second;
  const QSignalBlocker blocker(widget);
  switch (change) {
    case ControlChange::Enabled:
      widget->setEnabled(control.IsWindowEnabled());
      SyncRadioTabStop(control);
      return;
    case ControlChange::Text: {
      const QString text = Q(control.GetWindowText());
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (edit->text() != text) {
          edit->setText(text);
          // A long path shows from its beginning: its top folders first.
          if (edit->isReadOnly()) edit->setCursorPosition(0);
        }
      } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        if (combo->isEditable() && combo->lineEdit()->text() != text) combo->lineEdit()->setText(text);
      } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text() != text) button->setText(text);
      } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (control.kind() == ControlKind::Label && label->text() != text) label->setText(text);
      }
      return;
    }
    case ControlChange::Checked:
      if (auto* box = qobject_cast<QAbstractButton*>(widget); box != nullptr && box->isCheckable()) {
        const bool checked = static_cast<CheckableControl&>(control).GetCheck();
        if (box->isChecked() != checked) box->setChecked(checked);
      }
      SyncRadioTabStop(control);
      return;
    case ControlChange::Position:
      if (auto* bar = qobject_cast<QProgressBar*>(widget)) {
        const int position = static_cast<ProgressBar&>(control).GetPos();
        if (bar->value() != position) bar->setValue(position);
      }
      return;
    case ControlChange::Items:
    case ControlChange::Selection: {
      auto* combo = qobject_cast<QComboBox*>(widget);
      if (combo == nullptr) return;
      const auto& model = static_cast<ComboBox&>(control);
      if (change == ControlChange::Items) {
        QStringList items;
        for (const std::string& item : model.Items()) items.push_back(Q(item));
        bool same = combo->count() == items.size();
        for (int i = 0; same && i < combo->count(); ++i) same = combo->itemText(i) == items[i];
        if (!same) {
          combo->clear();
          combo->addItems(items);
        }
      }
      if (combo->currentIndex() != model.GetCurSel()) combo->setCurrentIndex(model.GetCurSel());
      // Selecting in Qt rewrites the field; the model's field stays the truth.
      if (combo->isEditable() && combo->lineEdit()->text() != Q(model.GetWindowText())) {
        combo->lineEdit()->setText(Q(model.GetWindowText()));
      }
      return;
    }
  }
}

void QtDialogWindow::AfterUserAction(Control* control) {
  // Qt changes a clicked radio, a picked combo or a refused edit by itself;
  // the model decides what they show.
  if (control != nullptr && widgetOf.count(control) != 0) SyncControl(*control);
  SyncCaption();
}

void QtDialogWindow::HandleEnter() {
  if (auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget()); button != nullptr && isAncestorOf(button)) {
    if (Control* c = ControlOf(button); c != nullptr) {
      dialog.UserClick(c->id());
      AfterUserAction(c);
      return;
    }
  }
  dialog.UserEnter();
  AfterUserAction(nullptr);
}

void QtDialogWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    dialog.UserEscape();
    AfterUserAction(nullptr);
    return;
  }
  if (IsEnterKey(event) && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    HandleEnter();
    return;
  }
  QDialog::keyPressEvent(event);
}

bool QtDialogWindow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  if (const Control* radio = ControlOf(qobject_cast<QWidget*>(watched));
      radio != nullptr && radio->kind() == ControlKind::Radio) {
    const int step = ArrowStep(key);
    if (step == 0) return QDialog::eventFilter(watched, event);
    MoveInRadioGroup(*radio, step > 0);
    return true;
  }
  // Enter in a combo's field is the dialog's Enter, never a list search.
  if (IsEnterKey(key)) {
    HandleEnter();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

// One tab stop per radio group, as the dialog manager keeps it: the checked
// button, else the first that can take the focus; the others are reached by
// the arrow keys or a click. A group whose first button is no tab stop in
// the template takes none.
void QtDialogWindow::SyncRadioTabStop(const Control& radio) {
  if (radio.kind() != ControlKind::Radio) return;
  const std::vector<RadioButton*> group = dialog.RadioGroupOf(radio.id());
  if (group.empty()) return;
  const auto canFocus = [](const RadioButton* r) { return r->IsWindowEnabled(); };
  const RadioButton* stop = nullptr;
  if (group.front()->HasStyle(ControlStyle::TabStop)) {
    for (const RadioButton* r : group) {
      if (r->GetCheck() && canFocus(r)) stop = r;
    }
    for (auto it = group.begin(); stop == nullptr && it != group.end(); ++it) {
      if (canFocus(*it)) stop = *it;
    }
  }
  for (const RadioButton* r : group) {
    const auto found = widgetOf.find(r);
    if (found == widgetOf.end()) continue;
    found->second->setFocusPolicy(r == stop ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

// The next button of from's group that can take the focus, wrapping round;
// it gets the focus and, for an automatic radio, the click, so the dialog
// learns of the change as from a mouse.
bool QtDialogWindow::MoveInRadioGroup(const Control& from, bool forward) {
  const std::vector<RadioButton*> group = dialog.RadioGroupOf(from.id());
  const auto at = std::find(group.begin(), group.end(), &from);
  if (at == group.end()) return false;
  const auto n = static_cast<std::ptrdiff_t>(group.size());
  const std::ptrdiff_t start = at - group.begin();
  for (std::ptrdiff_t k = 1; k < n; ++k) {
    RadioButton* next = group[static_cast<std::size_t>(((start + (forward ? k : -k)) % n + n) % n)];
    if (!next->IsWindowEnabled()) continue;
    if (QWidget* w = Widget(next->id()); w != nullptr) w->setFocus(Qt::OtherFocusReason);
    if (next->HasStyle(ControlStyle::Auto)) {
      dialog.UserClick(next->id());
      AfterUserAction(next);
    }
    return true;
  }
  return false;
}

void QtDialogWindow::reject() {
  dialog.UserEscape();
  AfterUserAction(nullptr);
}

void QtDialogWindow::closeEvent(QCloseEvent* event) {
  // The host hides the window when the dialog ends; a close request is the
  // dialog's to grant.
  event->ignore();
  dialog.UserClose();
  AfterUserAction(nullptr);
}

void QtDialogWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QDialog::mouseReleaseEvent(event);
    return;
  }
  const QPoint at = event->position().toPoint();
  // The background and labels pass the click on, as static texts do; a
  // control keeps its own clicks.
  QWidget* child = childAt(at);
  if (child != nullptr && qobject_cast<QLabel*>(child) == nullptr) {
    QDialog::mouseReleaseEvent(event);
    return;
  }
  dialog.UserRightButtonUp({at.x(), at.y()});
  AfterUserAction(nullptr);
}

void QtDialogWindow::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls() && host.AcceptsDrops(dialog)) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void QtDialogWindow::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls() && host.AcceptsDrops(dialog)) {
    event->acceptProposedAction();
    return;
  }
  event->ignore();
}

void QtDialogWindow::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  DropUrls(event->mimeData()->urls());
}

void QtDialogWindow::DropUrls(const QList<QUrl>& urls) {
  FileDrop drop;
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) {
      drop.localPaths.push_back(S(url.toLocalFile()));
    } else {
      ++drop.otherUrls;
    }
  }
  host.DeliverDrop(dialog, drop);
  AfterUserAction(nullptr);
}

}  // namespace sonalt
