/*
 * Draws the guessed readings as a small table and the scanned regions as a coloured bar, and hands
 * clicks on either to the PreviewGuess they both refer to. Neither widget copies the findings: the
 * table is rebuilt from the guess by Refresh(), and the bar reads the regions afresh for each
 * paint, click and tooltip. Clicks travel as indices, so the rows on show must stand in the order
 * of Rows(). Nothing here listens for changes of the guess; the owner has to call Refresh() and
 * update() after one.
 */
#include "gui/qt/preview_guess_view.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "app/app_messages.h"
#include "core/text/messages.h"

namespace sonalt {

namespace {

// Passes the length along, since a string_view need not end in a null byte.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QColor KindColour(RegionKind kind) {
  switch (kind) {
    case RegionKind::audio: return {40, 170, 80};
    case RegionKind::zeros: return {235, 235, 235};
    case RegionKind::text: return {230, 190, 60};
    case RegionKind::compressed: return {150, 110, 200};
    case RegionKind::other: return {150, 150, 150};
  }
  return {150, 150, 150};
}

AppMessageId KindName(RegionKind kind) {
  switch (kind) {
    case RegionKind::audio: return AppMessageId::scanAudio;
    case RegionKind::zeros: return AppMessageId::scanZeros;
    case RegionKind::text: return AppMessageId::scanText;
    case RegionKind::compressed: return AppMessageId::scanCompressed;
    case RegionKind::other: return AppMessageId::scanOther;
  }
  return AppMessageId::scanOther;
}

}  // namespace

// --- The list -------------------------------------------------------------------

GuessPanel::GuessPanel(PreviewGuess& g, QWidget* parent) : QWidget(parent), guess(g) {
  setObjectName(QStringLiteral("guess"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(new QLabel(Q(Text(AppMessageId::guessTitle)), this));
  list = new QTreeWidget(this);
  list->setObjectName(QStringLiteral("guessList"));
  list->setRootIsDecorated(false);
  // A click on a row must not take the keyboard focus away from where it was.
  list->setFocusPolicy(Qt::NoFocus);
  list->setColumnCount(4);
  list->setHeaderLabels({Q(Text(AppMessageId::guessScore)), Q(Text(AppMessageId::guessReading)),
                         Q(Text(AppMessageId::guessSkip)), Q(Text(AppMessageId::guessOffset))});
  list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  list->header()->setStretchLastSection(false);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Wide enough for the widest row any reading gives, whatever the language.
  const QFontMetrics fm(list->font());
  // One sample for each column, in column order; the loop below takes the wider of the sample and
  // the translated heading.
  const QString widest[] = {QStringLiteral("0.000"),
                            Q(ReadingText({SampleEncoding::pcm, 32, false, ByteOrder::little, 8, 0, 0})),
                            QStringLiteral("99999999"), QStringLiteral("16")};
  // The frame on both sides and 8 pixels of slack, to which each column adds its text and 16
  // pixels of padding. The scroll bars are off, so text wider than this could not be scrolled to.
  int width = 2 * list->frameWidth() + 8;
  for (int c = 0; c < 4; ++c) {
    width += std::max(fm.horizontalAdvance(widest[c]), fm.horizontalAdvance(list->headerItem()->text(c))) + 16;
  }
  list->setFixedWidth(width);
  // The five rows and no more.
  list->setFixedHeight(list->header()->sizeHint().height() + static_cast<int>(PreviewGuess::kRows) * (fm.height() + 6) +
                       2 * list->frameWidth());
  layout->addWidget(list);
  note = new QLabel(this);
  note->setObjectName(QStringLiteral("guessNote"));
  note->setWordWrap(true);
  layout->addWidget(note);
  command = new QLabel(this);
  command->setObjectName(QStringLiteral("guessCommand"));
  command->setWordWrap(true);
  command->setTextFormat(Qt::PlainText);
  command->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(command);
  setFixedWidth(width);
  // The row's number serves as the guess's index because Refresh() adds the items in the order of
  // Rows(). itemClicked comes from clicks only, so marking a row in Refresh() does not choose it
  // again.
  connect(list, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    guess.ChooseRow(static_cast<std::size_t>(list->indexOfTopLevelItem(item)));
  });
  Refresh();
}

void GuessPanel::Refresh() {
  const auto& rows = guess.Rows();
  // Holds back the list's signals while it is emptied, refilled and marked.
  const QSignalBlocker block(list);
  list->clear();
  for (const GuessRow& row : rows) {
    char score[16];
    // Three decimals, as in the sample the column was measured with: 0.98765 shows as 0.988.
    std::snprintf(score, sizeof score, "%.3f", row.Found.Score);
    auto* item = new QTreeWidgetItem({QString::fromLatin1(score), Q(row.Text), QString::number(row.Converts.Skip),
                                      QString::number(row.Converts.OffsetBits)});
    item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    if (!row.Panel) {
      QFont italic = list->font();
      italic.setItalic(true);
      for (int c = 0; c < 4; ++c) item->setFont(c, italic);
      item->setToolTip(1, Q(Text(AppMessageId::guessPanelOnly)));
    }
    list->addTopLevelItem(item);
  }
  const int overriding = guess.OverridingRow();
  // A negative index means that no row overrides, and none is marked.
  if (overriding >= 0) list->setCurrentItem(list->topLevelItem(overriding));
  QString text;
  // One note at most, the first that applies: an override, then work still going on with no rows
  // yet, then rows without audio. With none of these the label is hidden and takes no room in the
  // layout.
  if (!guess.Command().empty()) {
    text = Q(Text(AppMessageId::guessOverriding));
  } else if (rows.empty() && guess.Guessing()) {
    text = Q(Text(AppMessageId::guessWorking));
  } else if (!rows.empty() && !guess.Audio()) {
    text = Q(Text(AppMessageId::guessNoSignal));
  }
  note->setText(text);
  note->setVisible(!text.isEmpty());
  command->setText(Q(guess.Command()));
  command->setVisible(!guess.Command().empty());
}

// --- The strip ------------------------------------------------------------------

ScanStrip::ScanStrip(PreviewGuess& g, const PreviewModel& m, QWidget* parent) : QWidget(parent), guess(g), model(m) {
  setObjectName(QStringLiteral("scanStrip"));
  setAccessibleName(Q(Text(AppMessageId::scanTitle)));
  setFixedHeight(kHeight);
}

// Both ends go through the same scaling, so regions that share a byte position meet without a gap.
// On a strip 500 pixels wide over 100000 bytes, a region from 20000 to 40000 starts at 100 and is
// 100 wide. An index past the end or a size of 0 gives an empty rectangle.
QRect ScanStrip::RegionRect(std::size_t index) const {
  const auto& regions = guess.Regions();
  const std::uint64_t size = guess.ScannedSize();
  if (index >= regions.size() || size == 0) return {};
  const auto x = [&](std::uint64_t byte) {
    return static_cast<int>(static_cast<double>(byte) / static_cast<double>(size) * width());
  };
  const int left = x(regions[index].Start);
  // At least a pixel, so a short audio region can be seen and clicked.
  return {left, 0, std::max(1, x(regions[index].End) - left), height()};
}

// The index must be valid: unlike RegionRect() this does not check it.
QString ScanStrip::RegionText(std::size_t index) const {
  const Region& r = guess.Regions()[index];
  return Q(FormatText(Text(AppMessageId::scanRegion),
                      {std::string(Text(KindName(r.Kind))), std::to_string(r.Start), std::to_string(r.End)}));
}

QFont ScanStrip::TextFont() const {
  QFont small = font();
  // In pixels and not points, 12 - 2 = 10, so the words follow the strip's fixed height.
  small.setPixelSize(kHeight - 2);
  return small;
}

// Gives the first audio region under the point, else the first of another kind, else -1.
int ScanStrip::RegionAt(QPoint p) const {
  // Audio first: a region of a pixel beside a wide one is still hit.
  int hit = -1;
  for (std::size_t i = 0; i < guess.Regions().size(); ++i) {
    // A pixel wider on each side, so a region one pixel wide answers on three.
    const QRect r = RegionRect(i).adjusted(-1, 0, 1, 0);
    if (!r.contains(p)) continue;
    if (guess.Regions()[i].Kind == RegionKind::audio) return static_cast<int>(i);
    if (hit < 0) hit = static_cast<int>(i);
  }
  return hit;
}

void ScanStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor(250, 250, 250));
  if (guess.Regions().empty()) {
    if (guess.Scanning()) {
      p.setFont(TextFont());
      p.setPen(QColor(120, 120, 120));
      p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, Q(Text(AppMessageId::scanWorking)));
    }
    return;
  }
  for (std::size_t i = 0; i < guess.Regions().size(); ++i) {
    p.fillRect(RegionRect(i), KindColour(guess.Regions()[i].Kind));
  }
  // Where the cursor's byte lies in the file.
  if (guess.ScannedSize() > 0 && model.Frames() > 0) {
    // The input byte and not the frame, since the strip is scaled in bytes of the file.
    const int x = static_cast<int>(static_cast<double>(model.CursorInput()) / static_cast<double>(guess.ScannedSize()) * width());
    p.setPen(QColor(200, 30, 30));
    p.drawLine(x, 0, x, height());
  }
}

void ScanStrip::mousePressEvent(QMouseEvent* event) {
  const int i = RegionAt(event->position().toPoint());
  if (i >= 0) guess.ChooseRegion(static_cast<std::size_t>(i));
}

bool ScanStrip::event(QEvent* e) {
  // Answered here because the text depends on the region under the pointer; between regions the
  // strip's title is shown.
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    const int i = RegionAt(help->pos());
    QToolTip::showText(help->globalPos(), i >= 0 ? RegionText(static_cast<std::size_t>(i)) : Q(Text(AppMessageId::scanTitle)), this);
    return true;
  }
  return QWidget::event(e);
}

}  // namespace sonalt
