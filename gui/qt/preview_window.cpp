/*
 * Runs the preview window: a canvas with overview, waveform, spectrogram, bytes and sweep, the
 * guess list beside it and the file box and buttons above. A link ties the dialog to the
 * PreviewModel; changes of either lead to Refresh(), which sets the controls and repaints, while
 * clicks, wheel and timer go back into the model. Functions posted by the model, the guess and the
 * link run later from the window's event loop. The canvas works out each rectangle from its size
 * and fonts when needed, and painting and hit testing use the same ones. The link is made last and
 * destroyed first, since it reports to the rest.
 */
#include "gui/qt/preview_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "app/app_messages.h"
#include "app/convert_dlg.h"
#include "app/preview_panel.h"
#include "app/preview_place.h"
#include "core/preview/sweep.h"
#include "gui/qt/preview_guess_view.h"
#include "platform/i18n/translation.h"

namespace sonalt {

namespace {

QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

constexpr int kMargin = 6;
constexpr int kOverviewHeight = 70;
constexpr int kZoomHeight = 130;
constexpr int kSpectrumHeight = 110;
constexpr int kBytesHeight = 54;
constexpr int kGap = 6;
constexpr int kSweepColumns = 17;  // bit offsets 0..16
constexpr int kTickMillis = 30;
const QColor kLitColour(255, 235, 150);  // the cell being auditioned

std::string Hex(std::uint64_t v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%llX", static_cast<unsigned long long>(v));
  return buf;
}

// Maps -100 dB and below to 0 and 0 dB and above to 1. Halfway, at -50 dB, the hue is 0.33 and the
// brightness 0.15 + 0.6 = 0.75; from about -29 dB upwards the brightness stays at 1 and only the
// hue still changes.
QColor LevelColour(float db) {
  const float t = std::clamp((db + 100.0f) / 100.0f, 0.0f, 1.0f);
  // Dark blue through red to yellow.
  return QColor::fromHsvF(std::max(0.0f, 0.66f - 0.66f * t), 0.9f, std::min(1.0f, 0.15f + 1.2f * t));
}

// Gives each channel a band of equal height and each column a vertical line from its maximum to
// its minimum. Full scale reaches half a band from the middle: in a band of 70 pixels, 16384 lies
// 16384 / 32768 * 35 = 17.5 pixels above it. Columns beyond the rectangle's width are not drawn.
void DrawColumns(QPainter& p, const QRect& r, const preview::Overview& o, const QColor& colour = QColor(40, 130, 200)) {
  if (o.Columns == 0 || o.Channels == 0) return;
  const double band = static_cast<double>(r.height()) / o.Channels;
  p.setPen(colour);
  for (std::uint32_t ch = 0; ch < o.Channels; ++ch) {
    const double mid = r.top() + band * (ch + 0.5);
    const preview::MinMax* previous = nullptr;
    for (std::uint32_t c = 0; c < o.Columns && c < static_cast<std::uint32_t>(r.width()); ++c) {
      const preview::MinMax& m = o.At(c, ch);
      // A column without samples leaves a gap, and previous stays at the last one that had some.
      if (m.Empty()) continue;
      // Reaching to the previous column's nearest value, so that a view of
      // about a frame a column is a line through the samples, not dots.
      int high = m.Max, low = m.Min;
      if (previous != nullptr) {
        // After a column of 100 to 200, one of 300 to 400 is drawn from 200 to 400, so the two
        // lines touch.
        high = std::max<int>(high, previous->Min);
        low = std::min<int>(low, previous->Max);
      }
      previous = &m;
      const int y0 = static_cast<int>(mid - high / 32768.0 * band / 2);
      const int y1 = static_cast<int>(mid - low / 32768.0 * band / 2);
      p.drawLine(r.left() + static_cast<int>(c), y0, r.left() + static_cast<int>(c), y1);
    }
  }
}

}  // namespace

// --- The window -----------------------------------------------------------------

PreviewWindow::PreviewWindow(CConvertDlg& owner, QWidget* mainWindow, std::unique_ptr<audio::AudioOutput> out)
    : QWidget(mainWindow, Qt::Window), dialog(owner), output(std::move(out)) {
  setObjectName(QStringLiteral("preview"));
  setWindowTitle(Q(Text(AppMessageId::previewTitle)));
  // Closing only hides the window, so its model is still there when it is shown again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // The posting functions below hold this pointer and not the bare window. It turns null when the
  // window is destroyed, and whatever is posted after that is dropped.
  QPointer<PreviewWindow> self(this);
  model = std::make_unique<PreviewModel>(output.get(), [self](std::function<void()> fn) {
    // Dropped with the window: Qt forgets calls whose context has gone.
    if (!self.isNull()) QMetaObject::invokeMethod(self.data(), std::move(fn), Qt::QueuedConnection);
  });
  // This can fire while the constructor is still at work; Refresh() returns at once until the link
  // is there.
  model->Changed = [this] { Refresh(); };

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(Q(Text(AppMessageId::previewFile)), this));
  files = new QComboBox(this);
  files->setObjectName(QStringLiteral("files"));
  // Keyboard focus stays off this box, the buttons and the check box, so a click on one of them
  // does not change where the keys go.
  files->setFocusPolicy(Qt::NoFocus);
  top->addWidget(files, 1);
  play = new QPushButton(Q(Text(AppMessageId::previewPlay)), this);
  play->setObjectName(QStringLiteral("play"));
  play->setFocusPolicy(Qt::NoFocus);
  top->addWidget(play);
  loop = new QCheckBox(Q(Text(AppMessageId::previewLoop)), this);
  loop->setFocusPolicy(Qt::NoFocus);
  top->addWidget(loop);
  audition = new QPushButton(Q(Text(AppMessageId::previewAudition)), this);
  audition->setObjectName(QStringLiteral("audition"));
  audition->setFocusPolicy(Qt::NoFocus);
  top->addWidget(audition);
  canvas = new PreviewCanvas(*model, this);
  guess = std::make_unique<PreviewGuess>(*model, [self](std::function<void()> fn) {
    if (!self.isNull()) QMetaObject::invokeMethod(self.data(), std::move(fn), Qt::QueuedConnection);
  });
  guessPanel = new GuessPanel(*guess, this);
  // A child of the canvas and in no layout: the canvas places it in resizeEvent(), in the room
  // StripRect() keeps between the overview and the waveform.
  strip = new ScanStrip(*guess, *model, canvas);
  canvas->SetStrip(strip);
  guess->Changed = [this] {
    guessPanel->Refresh();
    strip->update();
  };
  status = new QLabel(this);
  status->setObjectName(QStringLiteral("status"));
  status->setWordWrap(true);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  auto* views = new QHBoxLayout;
  views->addWidget(canvas, 1);
  auto* side = new QVBoxLayout;
  // The stretch pushes the guess list to the bottom, where the canvas has its sweep.
  side->addStretch(1);
  side->addWidget(guessPanel);  // beside the sweep
  views->addLayout(side);
  layout->addLayout(views, 1);
  layout->addWidget(status);

  // The link is made only further down. Until then this cannot run, because the box is filled by
  // ShowFiles() alone, which blocks its signals.
  connect(files, &QComboBox::currentIndexChanged, this, [this](int index) { link->ChooseFile(index); });
  connect(play, &QPushButton::clicked, this, [this] { model->TogglePlay(); });
  connect(loop, &QCheckBox::toggled, this, [this](bool on) { model->SetLoop(on); });
  connect(audition, &QPushButton::clicked, this, [this] { model->Audition(); });
  auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
  connect(space, &QShortcut::activated, this, [this] { model->TogglePlay(); });

  tick = new QTimer(this);
  connect(tick, &QTimer::timeout, this, [this] { model->Tick(); });
  // About 33 ticks a second, whether or not anything plays.
  tick->start(kTickMillis);

  Restore(mainWindow);
  // Comes after the model, the guess and the widgets, since Refresh() uses them all as soon as the
  // link exists.
  link = std::make_unique<PreviewLink>(dialog, *model, [self](std::function<void()> fn) {
    if (!self.isNull()) QMetaObject::invokeMethod(self.data(), std::move(fn), Qt::QueuedConnection);
  });
  // Can be set only once the link stands, so the two calls that follow pick up what it found while
  // it was being made.
  link->Changed = [this] {
    ShowFiles();
    Refresh();
  };
  ShowFiles();
  Refresh();
  ProbeOutput();
}

// Opens the output once and stops it at once, to learn whether sound can be had before the user
// asks for it. The model gets the outcome as text, which is empty on success.
void PreviewWindow::ProbeOutput() {
  if (!output) return;
  // Off the UI thread: a server that does not answer costs the connect
  // time. The output lives on with the probe if the window goes first.
  QPointer<PreviewWindow> self(this);
  // Detached, so neither the constructor nor the destructor waits for it. It holds its own share
  // of the output and reaches the window only through the guarded pointer.
  std::thread([self, out = output] {
    audio::OpenResult r = out->Open({44100, 2, audio::SampleFormat::s16le}, {});
    if (r.Stream) r.Stream->Stop();
    const std::string text = r.Failure ? std::string(audio::AudioErrorText(r.Failure->Code)) : std::string();
    // Posted to the application object, not to the window, which may be gone by now. The pointer
    // is tested on the UI thread, where the window is also destroyed, so it cannot vanish between
    // the test and the call.
    QMetaObject::invokeMethod(qApp, [self, text] {
      if (!self.isNull()) self->Model().NoteAudioProbe(text);
    }, Qt::QueuedConnection);
  }).detach();
}

PreviewWindow::~PreviewWindow() {
  // A window that was closed has saved its place in closeEvent(); this is for one still showing
  // when it is destroyed.
  if (isVisible()) SaveGeometry();
  // The link goes before the model it tells, the model's stream and
  // worker before the output they use.
  link.reset();
  // The guess refers to the model and so goes before it.
  guess.reset();
  model.reset();
}

// Finds the window's place in one of three ways: the saved one if its size is usable, else beside
// the main window, else at the top left of the screen area. In each case the sum is done on the
// outer frame, and the frame is taken off again at the end, because setGeometry() wants the
// inside.
void PreviewWindow::Restore(QWidget* mainWindow) {
  QScreen* screen = mainWindow != nullptr && mainWindow->screen() != nullptr ? mainWindow->screen() : QGuiApplication::primaryScreen();
  // Without any screen a square of 32768 pixels stands in, so the clamping still has an area to
  // work with.
  const QRect available = screen == nullptr ? QRect(0, 0, 1 << 15, 1 << 15) : screen->availableGeometry();
  const PlaceRect area{available.x(), available.y(), available.width(), available.height()};
  // The window manager's frame is not there before the window shows: the
  // dialog's stands for it. Places are of frames, the settings' of insides.
  QMargins frame;
  if (mainWindow != nullptr) {
    // Each margin is the distance between the same edge of the two rectangles: an outer left of
    // 100 and an inner left of 104 give 4.
    const QRect outer = mainWindow->frameGeometry(), inner = mainWindow->geometry();
    frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
  }
  const std::int64_t frameWidth = frame.left() + frame.right(), frameHeight = frame.top() + frame.bottom();
  // The least size is that of the inside, so the frame is added to compare it with places, which
  // are of frames.
  const QSize least = minimumSizeHint().expandedTo(minimumSize());
  const PlaceSize minimum{least.width() + frameWidth, least.height() + frameHeight};
  Profile& profile = dialog.GetProfile();
  const std::int64_t w = profile.GetProfileInt(kSection, "Width", 0);
  const std::int64_t h = profile.GetProfileInt(kSection, "Height", 0);
  PlaceRect place;
  // Zero, the default when nothing has been saved, fails this test, as does a size too small to be
  // of use.
  if (w > 100 && h > 100) {
    const std::int64_t x = profile.GetProfileInt(kSection, "Left", 0), y = profile.GetProfileInt(kSection, "Top", 0);
    // From inside to frame: with borders of 4 pixels left and right, a saved left of 200 and width
    // of 900 become 196 and 908. Clamping brings back a window saved on a screen that is now
    // smaller or gone.
    place = ClampToScreen({x - frame.left(), y - frame.top(), w + frameWidth, h + frameHeight}, minimum, area);
  } else if (mainWindow != nullptr) {
    const QRect main = mainWindow->frameGeometry();
    const Placement placed = PlaceBeside({main.x(), main.y(), main.width(), main.height()},
                                         {kPreferredWidth + frameWidth, kPreferredHeight + frameHeight}, minimum, area,
                                         kGapToDialog);
    place = placed.Window;
    // A dialog in the screen's middle steps aside to make room.
    if (placed.Main) mainWindow->move(static_cast<int>(placed.Main->X), static_cast<int>(placed.Main->Y));
  } else {
    // No frame is added, for without a main window none was measured and the margins are 0.
    place = ClampToScreen({area.X, area.Y, kPreferredWidth, kPreferredHeight}, minimum, area);
  }
  // Every number lies on the screen now, so fits an int.
  setGeometry(static_cast<int>(place.X + frame.left()), static_cast<int>(place.Y + frame.top()),
              static_cast<int>(place.Width - frameWidth), static_cast<int>(place.Height - frameHeight));
}

// Saves the inside, the counterpart of what Restore() reads. Mixing frame and inside here would
// shift the window by its title bar each time it is saved and restored.
void PreviewWindow::SaveGeometry() {
  Profile& profile = dialog.GetProfile();
  const QRect g = geometry();
  profile.WriteProfileInt(kSection, "Left", g.x());
  profile.WriteProfileInt(kSection, "Top", g.y());
  profile.WriteProfileInt(kSection, "Width", g.width());
  profile.WriteProfileInt(kSection, "Height", g.height());
}

void PreviewWindow::closeEvent(QCloseEvent* event) {
  SaveGeometry();
  // The model lives on while the window is hidden, so playback has to be stopped explicitly.
  model->Stop();
  QWidget::closeEvent(event);
}

void PreviewWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// Brings the box into line with the link's files. The full path is kept as each item's tooltip and
// is what gets compared, because the visible name alone cannot tell two files of the same name in
// different folders apart.
void PreviewWindow::ShowFiles() {
  const std::vector<std::string>& paths = link->Files();
  // With different counts the loop does not run, so paths is never read past its end.
  bool same = files->count() == static_cast<int>(paths.size());
  for (int i = 0; same && i < files->count(); ++i) same = files->itemData(i, Qt::ToolTipRole).toString() == Q(paths[static_cast<std::size_t>(i)]);
  // Without this, clearing, filling and selecting would call the link's ChooseFile() as if the
  // user had chosen.
  const QSignalBlocker block(files);
  if (!same) {
    files->clear();
    for (const std::string& path : paths) {
      files->addItem(QFileInfo(Q(path)).fileName());
      files->setItemData(files->count() - 1, Q(path), Qt::ToolTipRole);
    }
  }
  // Done for an unchanged list too, since the link may have moved to another of its files.
  files->setCurrentIndex(link->File());
}

// Sets everything the window shows from the present state of link and model. It is called for any
// change of either and works nothing out from what was shown before.
void PreviewWindow::Refresh() {
  if (!link) return;  // the link's first word comes while it is made
  play->setText(Q(Text(model->Playing() ? AppMessageId::previewStop : AppMessageId::previewPlay)));
  // Stays enabled during playback, so that sound can be stopped even if CanPlay() has turned
  // false.
  play->setEnabled(model->CanPlay() || model->Playing());
  audition->setEnabled(model->SweepAvailable() && model->CanPlay());
  QStringList lines;
  // The link's problem goes before the model's, and either one takes the place of the position
  // line. A problem with the audio is added on a line of its own, whatever stands above it.
  const std::string& problem = link->Problem().empty() ? model->Problem() : link->Problem();
  if (!problem.empty()) {
    lines << Q(problem);
  } else if (model->Frames() > 0) {
    const preview::PlayFormat f = model->Format();
    char seconds[32];
    // A cursor at 66150 with a rate of 44100 reads "1.500"; a rate of 0 reads as zero seconds
    // instead of dividing by it.
    std::snprintf(seconds, sizeof seconds, "%.3f", f.Rate == 0 ? 0.0 : static_cast<double>(model->Cursor()) / f.Rate);
    lines << Q(FormatText(Text(AppMessageId::previewPosition),
                          {seconds, std::to_string(model->Cursor()), std::to_string(model->Frames())}));
  }
  if (!model->AudioProblem().empty()) lines << Q(Translate(model->AudioProblem()));
  status->setText(lines.join(QStringLiteral("\n")));
  // The guess catches up with the model first, so the list and strip are not drawn from an earlier
  // state.
  guess->Follow();
  guessPanel->Refresh();
  strip->update();
  canvas->update();
}

// --- The views ------------------------------------------------------------------

PreviewCanvas::PreviewCanvas(PreviewModel& m, QWidget* parent) : QWidget(parent), model(m) {
  setObjectName(QStringLiteral("canvas"));
  // Leaves each sweep column 26 pixels. At the least height, 539 plus three axis rows, the sweep
  // starts at 459 plus the same three rows, which leaves it 74 pixels above the bottom margin. A
  // change to the height of a view or to a gap has to be carried into this sum.
  setMinimumSize(kSweepColumns * 26 + 2 * kMargin + SweepRowLabelWidth(),
                 kOverviewHeight + ScanStrip::kHeight + kZoomHeight + kSpectrumHeight + kBytesHeight + 163 + 3 * AxisHeight());
  setMouseTracking(false);
}

// The first of a chain: each view below takes its top from the bottom of the one above, so a
// change of one height moves all that follow. The 14 pixels over a view hold its caption, and the
// room to its left holds the axis numbers.
QRect PreviewCanvas::OverviewRect() const {
  return {kMargin + AxisLeft(), kMargin + 14, width() - 2 * kMargin - AxisLeft(), kOverviewHeight};
}
QRect PreviewCanvas::StripRect() const {
  const QRect ov = OverviewRect();
  return {ov.left(), ov.bottom() + AxisHeight() + 2, ov.width(), ScanStrip::kHeight};
}
QRect PreviewCanvas::ZoomRect() const {
  return {kMargin + AxisLeft(), StripRect().bottom() + kGap + 14, width() - 2 * kMargin - AxisLeft(),
          kZoomHeight};
}
QRect PreviewCanvas::SpectrumRect() const {
  return {kMargin + AxisLeft(), ZoomRect().bottom() + AxisHeight() + kGap + 14, width() - 2 * kMargin - AxisLeft(),
          kSpectrumHeight};
}
// Has no axis of its own, so it uses the full width between the margins.
QRect PreviewCanvas::BytesRect() const {
  return {kMargin, SpectrumRect().bottom() + AxisHeight() + kGap, width() - 2 * kMargin, kBytesHeight};
}

QFont PreviewCanvas::AxisFont() const { return SweepFont(); }

// Wide enough for the widest sample value and frequency.
int PreviewCanvas::AxisLeft() const {
  const QFontMetrics fm(AxisFont());
  return std::max(fm.horizontalAdvance(QStringLiteral("-32768")), fm.horizontalAdvance(QStringLiteral("20000 Hz"))) + 8;
}

int PreviewCanvas::AxisHeight() const { return QFontMetrics(AxisFont()).height() + 3; }
// Takes whatever height is left, but at least 40 pixels, so that the cells keep a positive size in
// a canvas that is too low.
QRect PreviewCanvas::SweepRect() const {
  const int top = BytesRect().bottom() + kGap + 14;
  return {kMargin, top, width() - 2 * kMargin, std::max(40, height() - top - kMargin)};
}

// The number of rows in the sweep, which depends on the format the panel describes and so can
// change while the window is open.
std::uint32_t PreviewCanvas::Alignments() const {
  return preview::SweepAlignments(model.Told().Describes.Format);
}

QFont PreviewCanvas::SweepFont() const {
  QFont small = font();
  // Four fifths of the widget's font, but at least 6 points: 10 points give 8. Qt reports -1 point
  // for a font sized in pixels, which also ends at 6.
  small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.8));
  return small;
}

QString PreviewCanvas::RowLabel(std::uint32_t alignment) const {
  return Q(FormatText(Text(AppMessageId::previewSweepRow), {std::to_string(alignment)}));
}

int PreviewCanvas::SweepHeaderHeight() const { return QFontMetrics(SweepFont()).height() + 2; }

// Wide enough for the widest row label and the word over them, whatever
// the language.
int PreviewCanvas::SweepRowLabelWidth() const {
  const QFontMetrics fm(SweepFont());
  int widest = fm.horizontalAdvance(Q(Text(AppMessageId::previewSweepBits)));
  for (std::uint32_t a = 0; a < Alignments(); ++a) widest = std::max(widest, fm.horizontalAdvance(RowLabel(a)));
  return widest + 6;
}

QRect PreviewCanvas::SweepGrid() const {
  return SweepRect().adjusted(SweepRowLabelWidth(), SweepHeaderHeight(), 0, 0);
}

// Index 20 is row 1, column 3. Widths are divided as whole numbers, so a few pixels can stay
// unused at the right and bottom; the last 2 of each cell's share are the gap to its neighbour.
// Alignments() must be at least 1 here, as the height is divided by it.
QRect PreviewCanvas::SweepCellRect(std::size_t index) const {
  const QRect r = SweepGrid();
  // The model lists offsets 0..16 for each alignment in turn.
  const int row = static_cast<int>(index / kSweepColumns), column = static_cast<int>(index % kSweepColumns);
  const int w = r.width() / kSweepColumns, h = r.height() / static_cast<int>(Alignments());
  return {r.left() + column * w, r.top() + row * h, w - 2, h - 2};
}

// Builds the word in the corner, the numbers 0 to 16 over the columns and a label for each row,
// all with an empty tick. Boxes come from SweepCellRect(), which keeps the labels in line with the
// cells.
std::vector<PreviewCanvas::Label> PreviewCanvas::SweepLabels() const {
  std::vector<Label> labels;
  const QRect sweep = SweepRect();
  const int header = SweepHeaderHeight(), left = SweepRowLabelWidth();
  labels.push_back({QRect(sweep.left(), sweep.top(), left - 4, header), Q(Text(AppMessageId::previewSweepBits)),
                    Qt::AlignRight | Qt::AlignVCenter, false, QLine()});
  // Negative when no cell is being auditioned. That has to be tested before dividing: -1 / 17 is 0
  // in C++ and would light the first row. Cell 20 lights column 3 and row 1.
  const int heard = model.AuditionCell();
  for (int column = 0; column < kSweepColumns; ++column) {
    const QRect cell = SweepCellRect(static_cast<std::size_t>(column));
    labels.push_back({QRect(cell.left(), sweep.top(), cell.width(), header), QString::number(column), Qt::AlignCenter,
                      heard >= 0 && heard % kSweepColumns == column, QLine()});
  }
  for (std::uint32_t a = 0; a < Alignments(); ++a) {
    const QRect cell = SweepCellRect(static_cast<std::size_t>(a) * kSweepColumns);
    labels.push_back({QRect(sweep.left(), cell.top(), left - 4, cell.height()), RowLabel(a), Qt::AlignRight | Qt::AlignVCenter,
                      heard >= 0 && heard / kSweepColumns == static_cast<int>(a), QLine()});
  }
  return labels;
}

void PreviewCanvas::resizeEvent(QResizeEvent* event) {
  // One column for each pixel of the two views, the layout DrawColumns() draws in.
  model.SetColumns(static_cast<std::uint32_t>(OverviewRect().width()), static_cast<std::uint32_t>(ZoomRect().width()));
  if (strip != nullptr) strip->setGeometry(StripRect());
  QWidget::resizeEvent(event);
}

// The steps that set a font of their own put the widget's font back at the end, since the captions
// of later steps are drawn with whatever font is set.
void PreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().window());
  DrawOverview(p);
  DrawWaveform(p);
  DrawSpectrogram(p);
  DrawBytes(p);
  DrawSweep(p);
  DrawAxes(p);
}

void PreviewCanvas::DrawCaption(QPainter& p, const QRect& r, AppMessageId id) const {
  p.setPen(palette().windowText().color());
  p.drawText(QPoint(r.left(), r.top() - 3), Q(Text(id)));
}

// The whole data with the zoomed range shaded and the cursor.
void PreviewCanvas::DrawOverview(QPainter& p) const {
  const std::uint64_t frames = model.Frames();
  const QRect ov = OverviewRect();
  p.fillRect(ov, QColor(250, 250, 250));
  DrawCaption(p, ov, AppMessageId::previewOverview);
  // The empty view is drawn up to here; past this point x() divides by the number of frames.
  if (frames == 0) return;
  const auto x = [&](std::uint64_t f) { return ov.left() + static_cast<int>(static_cast<double>(f) / frames * ov.width()); };
  p.fillRect(QRect(QPoint(x(model.ViewStart()), ov.top()), QPoint(x(model.ViewStart() + model.ViewFrames()), ov.bottom())),
             QColor(220, 235, 250));
  // A first look is drawn lighter until every frame has been decoded.
  if (model.OverviewResult()) {
    DrawColumns(p, ov, *model.OverviewResult(), model.OverviewProvisional() ? QColor(150, 190, 225) : QColor(40, 130, 200));
  }
  // Drawn last, so the columns do not cover the cursor.
  p.setPen(QColor(220, 30, 30));
  p.drawLine(x(model.Cursor()), ov.top(), x(model.Cursor()), ov.bottom());
}

void PreviewCanvas::DrawWaveform(QPainter& p) const {
  const QRect zr = ZoomRect();
  p.fillRect(zr, QColor(250, 250, 250));
  DrawCaption(p, zr, AppMessageId::previewWaveform);
  // Until there is a result, the view shows only its background and the cursor.
  if (model.ZoomResult()) DrawColumns(p, zr, model.ZoomResult()->Columns);
  if (model.ViewFrames() > 0) {
    const int cx = zr.left() + static_cast<int>(static_cast<double>(model.Cursor() - model.ViewStart()) / model.ViewFrames() * zr.width());
    p.setPen(QColor(220, 30, 30));
    p.drawLine(cx, zr.top(), cx, zr.bottom());
  }
}

// Low frequencies at the bottom, rows on a logarithmic frequency scale
// from the first bin to the last.
void PreviewCanvas::DrawSpectrogram(QPainter& p) const {
  // Builds an image with one pixel per column and one row per screen row, then stretches it across
  // the view.
  const QRect sr = SpectrumRect();
  p.fillRect(sr, Qt::black);
  DrawCaption(p, sr, AppMessageId::previewSpectrogram);
  const auto& sp = model.SpectrumResult();
  if (!sp || sp->Columns == 0 || sp->Bins == 0) return;
  const int rows = std::max(1, sr.height());
  QImage image(static_cast<int>(sp->Columns), rows, QImage::Format_RGB32);
  for (int y = 0; y < rows; ++y) {
    const double share = 1.0 - static_cast<double>(y) / rows;
    // The bin is Bins to the power of share, which runs from 1 at the top to nearly 0 at the
    // bottom. With 1025 bins, say, the middle row shows bin 32, since the square root of 1025 is
    // about 32. The cap is needed at the top, where the power gives Bins itself, one past the
    // last.
    const auto bin = std::min<std::uint32_t>(sp->Bins - 1, static_cast<std::uint32_t>(std::pow(static_cast<double>(sp->Bins), share)));
    // Db holds the columns one after another, each with Bins values.
    for (std::uint32_t c = 0; c < sp->Columns; ++c) image.setPixelColor(static_cast<int>(c), y, LevelColour(sp->Db[c * sp->Bins + bin]));
  }
  p.drawImage(sr, image);
}

QFont PreviewCanvas::BytesFont() const {
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  return mono;
}

// Lays out both rows on one grid of equal steps. The input row starts InputLead columns further
// right: with a lead of 2 its first byte stands under the third data byte. The cell in the
// cursor's column is lit in either row.
std::vector<PreviewCanvas::ByteCell> PreviewCanvas::ByteCells() const {
  std::vector<ByteCell> cells;
  const QRect br = BytesRect();
  const HexRow hex = model.Bytes();
  const QFontMetrics fm(BytesFont());
  const int line = br.height() / 3;
  // Measured with the longer of the two row names, so that both rows begin at the same place.
  const int left = br.left() + fm.horizontalAdvance(QStringLiteral("input "));
  const int step = fm.horizontalAdvance(QStringLiteral("00 "));
  const auto row = [&](int baseline, const std::vector<std::uint8_t>& bytes, std::uint32_t lead, bool input) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const std::size_t column = i + lead;
      // Always two digits, so 10 becomes "0A" and the columns stay even.
      const QString text = QStringLiteral("%1").arg(bytes[i], 2, 16, QLatin1Char('0')).toUpper();
      // One pixel wider than the text on each side, so that a lit cell has a rim; DrawBytes() adds
      // the pixel back when it places the text.
      const QRect box(left + static_cast<int>(column) * step - 1, baseline - fm.ascent(), fm.horizontalAdvance(text) + 2,
                      fm.height());
      cells.push_back({box, text, column == hex.CursorByte, input});
    }
  };
  row(br.top() + 2 * line - 4, hex.Data, 0, false);
  row(br.top() + 3 * line - 4, hex.Input, hex.InputLead, true);
  return cells;
}

// The bytes under the cursor: as written, and the input byte each came from.
void PreviewCanvas::DrawBytes(QPainter& p) const {
  const QRect br = BytesRect();
  const HexRow hex = model.Bytes();
  const QFont mono = BytesFont();
  p.setFont(mono);
  p.setPen(palette().windowText().color());
  // Three lines: the positions, the data bytes and the input bytes. The baselines used here must
  // match those in ByteCells(), or the row names would stand off their bytes.
  const int line = br.height() / 3;
  p.drawText(QRect(br.left(), br.top(), br.width(), line), Qt::AlignVCenter,
             Q(FormatText(Text(AppMessageId::previewBytes), {Hex(hex.DataPosition), Hex(hex.InputPosition)})));
  const QFontMetrics fm(mono);
  p.drawText(QPoint(br.left(), br.top() + 2 * line - 4), QStringLiteral("data"));
  p.drawText(QPoint(br.left(), br.top() + 3 * line - 4), QStringLiteral("input"));
  for (const ByteCell& cell : ByteCells()) {
    if (cell.Lit) p.fillRect(cell.Box, QColor(255, 220, 120));
    p.drawText(QPoint(cell.Box.left() + 1, cell.Box.top() + fm.ascent()), cell.Text);
  }
  p.setFont(font());
}

// Each cell's trace, the panel's own cell framed, the audition's lit.
void PreviewCanvas::DrawSweep(QPainter& p) const {
  const QRect sw = SweepRect();
  DrawCaption(p, sw, AppMessageId::previewSweep);
  const auto& cells = model.Sweep();
  const Conversion& now = model.Told().Describes;  // the sweep is the panel's
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const QRect r = SweepCellRect(i);
    const preview::SweepCell& cell = cells[i];
    const bool lit = model.AuditionCell() == static_cast<int>(i);
    p.fillRect(r, lit ? kLitColour : QColor(250, 250, 250));
    // Both the bit offset and the skip have to agree for a cell to count as the panel's own.
    if (cell.OffsetBits == now.OffsetBits && cell.Skip == now.Skip) {
      p.setPen(QPen(QColor(40, 130, 200), 2));
      p.drawRect(r.adjusted(1, 1, -1, -1));
    }
    // At least 1, as the sample count is divided by it and the format may have no channels yet.
    const std::uint32_t channels = std::max<std::uint32_t>(1, model.Format().Channels);
    const std::size_t n = cell.Samples.size() / channels;
    // A line needs two points; with fewer the cell stays empty.
    if (n > 1) {
      QPolygon trace;
      const int top = r.top() + 2, h = r.height() - 4;
      for (std::size_t k = 0; k < n; ++k) {
        // Takes the first channel of each frame only. The full 16-bit range fills the height: with
        // 40 pixels, a sample of 16384 lies 16384 * 40 / 65536 = 10 pixels above the middle.
        trace << QPoint(r.left() + static_cast<int>(k * static_cast<std::size_t>(r.width()) / n),
                       top + h / 2 - cell.Samples[k * channels] * h / 65536);
      }
      p.setPen(QColor(40, 130, 200));
      p.drawPolyline(trace);
    }
  }
  p.setPen(palette().windowText().color());
  p.setFont(SweepFont());
  for (const Label& label : SweepLabels()) {
    if (label.Lit) p.fillRect(label.Box, kLitColour);
    p.drawText(label.Box, label.Flags, label.Text);
  }
  p.setFont(font());
}

// --- The axes -------------------------------------------------------------------

void PreviewCanvas::TimeLabels(std::vector<Label>& labels, const QRect& r, std::uint64_t first, std::uint64_t count) const {
  // Tries steps of 0.0001, 0.0002, 0.0005, 0.001 seconds and so on up to 5000000, and keeps the
  // first whose labels do not crowd. Each step builds its own row, so nothing of a rejected one
  // gets into labels. If no step fits, the view has no time labels.
  const std::uint32_t rate = model.Format().Rate;
  if (rate == 0 || count == 0 || r.width() <= 0) return;
  const QFontMetrics fm(AxisFont());
  const double from = static_cast<double>(first) / rate, span = static_cast<double>(count) / rate;
  const int y = r.bottom() + 2;
  // The finest of 1, 2 and 5 times a power of ten whose labels keep apart.
  for (int exponent = -4; exponent <= 6; ++exponent) {
    for (const int mantissa : {1, 2, 5}) {
      const double step = mantissa * std::pow(10.0, exponent);
      // As many decimals as the step needs: 2 for steps of 0.05, none for steps of 20.
      const int decimals = std::max(0, -exponent);
      std::vector<Label> row;
      bool apart = true;
      // Starts at the first multiple of the step inside the view: from 1.3 with a step of 0.5, k
      // is 3 and t is 1.5. The tiny allowances keep a mark that rounding has put just outside
      // either end.
      for (double k = std::ceil(from / step - 1e-9); k * step <= from + span + 1e-12 && apart; k += 1) {
        const double t = k * step + 0.0;  // never "-0"
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.*f", decimals, t);
        // The same moment as a frame number: 1.5 seconds at 44100 is 66150.
        const auto sample = static_cast<unsigned long long>(std::llround(t * rate));
        const QString text = Q(FormatText(Text(AppMessageId::previewAxisTime), {seconds, std::to_string(sample)}));
        const int x = r.left() + static_cast<int>(std::lround((t - from) / span * r.width()));
        const int w = fm.horizontalAdvance(text) + 4;
        // Kept on the canvas; the first and last move inwards.
        const int left = std::clamp(x - w / 2, 0, std::max(0, width() - w));
        Label label{QRect(left, y, w, fm.height()), text, Qt::AlignCenter, false, QLine(x, r.bottom() - 3, x, r.bottom())};
        // Less than about 10 pixels between two labels rejects the step. The boxes compared are
        // the shifted ones, so an end label pushed inwards against its neighbour counts as well.
        if (!row.empty() && label.Box.left() < row.back().Box.right() + 10) apart = false;
        row.push_back(label);
      }
      if (apart) {
        labels.insert(labels.end(), row.begin(), row.end());
        return;
      }
    }
  }
}

void PreviewCanvas::AmplitudeLabels(std::vector<Label>& labels, const QRect& r) const {
  const preview::PlayFormat f = model.Format();
  if (f.Channels == 0) return;
  const QFontMetrics fm(AxisFont());
  const int h = fm.height();
  // 8-bit samples are numbered 0 to 255 with their middle at 128; for other sizes the 16-bit range
  // is shown.
  const bool unsigned8 = f.Bits == 8;
  const int channels = static_cast<int>(std::min<std::uint32_t>(f.Channels, 16));
  for (int ch = 0; ch < channels; ++ch) {
    // Multiplying before dividing makes the bands meet: 70 pixels for 3 channels split at 23 and
    // 46.
    const int top = r.top() + r.height() * ch / channels, bottom = r.top() + r.height() * (ch + 1) / channels;
    const int band = bottom - top;
    if (band < 2 * h) continue;  // too many channels for their numbers
    struct Mark {
      const char* Text;
      int Y;     // the value's row
      int BoxY;  // the label's top
    };
    // The top label hangs from the band's upper edge and the bottom one stands on its lower edge,
    // so neighbouring bands do not write over each other; the ticks still mark the true rows.
    std::vector<Mark> marks = {{unsigned8 ? "255" : "32767", top, top}, {unsigned8 ? "0" : "-32768", bottom - 1, bottom - h}};
    // The middle value needs room for three lines. With a line of 12 pixels a band of 38 gets all
    // three labels, one of 24 to 37 only the two ends.
    if (band >= 3 * h + 2) marks.insert(marks.begin() + 1, Mark{unsigned8 ? "128" : "0", top + band / 2, top + band / 2 - h / 2});
    for (const Mark& m : marks) {
      labels.push_back({QRect(kMargin, m.BoxY, AxisLeft() - 6, h), QString::fromLatin1(m.Text), Qt::AlignRight | Qt::AlignVCenter,
                        false, QLine(r.left(), m.Y, r.left() + 3, m.Y)});
    }
  }
}

// On the spectrogram's logarithmic rows (from the first bin to the last).
void PreviewCanvas::FrequencyLabels(std::vector<Label>& labels, const QRect& r) const {
  const std::uint32_t rate = model.Format().Rate;
  if (rate == 0) return;
  const QFontMetrics fm(AxisFont());
  // Must be the number of bins the spectrum has, or the labels would not match the rows
  // DrawSpectrogram() paints.
  const double bins = PreviewModel::kSpectrumSize / 2 + 1;
  // Starts below the view, so the first frequency in range is accepted.
  int lastTop = r.bottom() + fm.height();
  for (const int hz : {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000}) {
    // Fractional, for an exact height. With a spectrum size of 2048, say, and a rate of 44100,
    // 1000 Hz falls on bin 46.4.
    const double bin = static_cast<double>(hz) * PreviewModel::kSpectrumSize / rate;
    // Below bin 1 there is no row, and the last bin is half the rate: at 44100, 20000 Hz is
    // labelled and 50000 is not.
    if (bin < 1 || bin > bins - 1) continue;
    // Undoes the power in DrawSpectrogram(): the share of the height is log(bin) / log(bins).
    const int y = r.top() + static_cast<int>(std::lround((1.0 - std::log(bin) / std::log(bins)) * r.height()));
    const int top = std::clamp(y - fm.height() / 2, r.top(), r.bottom() + 1 - fm.height());
    // The frequencies rise, so the labels climb; each must end above the last one kept, and
    // lastTop moves only when a label is kept.
    if (top + fm.height() + 1 > lastTop) continue;  // too close to the one below
    lastTop = top;
    labels.push_back({QRect(kMargin, top, AxisLeft() - 6, fm.height()), QStringLiteral("%1 Hz").arg(hz),
                      Qt::AlignRight | Qt::AlignVCenter, false, QLine(r.left(), y, r.left() + 3, y)});
  }
}

// Gathers the labels of all axes, and none without frames. Waveform and spectrogram show the same
// stretch of time, so they get the same time labels.
std::vector<PreviewCanvas::Label> PreviewCanvas::AxisLabels() const {
  std::vector<Label> labels;
  if (model.Frames() == 0) return labels;
  TimeLabels(labels, OverviewRect(), 0, model.Frames());
  TimeLabels(labels, ZoomRect(), model.ViewStart(), model.ViewFrames());
  TimeLabels(labels, SpectrumRect(), model.ViewStart(), model.ViewFrames());
  AmplitudeLabels(labels, OverviewRect());
  AmplitudeLabels(labels, ZoomRect());
  FrequencyLabels(labels, SpectrumRect());
  return labels;
}

void PreviewCanvas::DrawAxes(QPainter& p) const {
  p.setFont(AxisFont());
  p.setPen(palette().windowText().color());
  for (const Label& label : AxisLabels()) {
    p.drawLine(label.Tick);
    p.drawText(label.Box, label.Flags, label.Text);
  }
  p.setFont(font());
}

void PreviewCanvas::SeekAt(QPoint pt) {
  const std::uint64_t frames = model.Frames();
  if (frames == 0) return;
  // A point beside the overview but level with it counts too; the share is then held to 0 or 1, so
  // a drag past either end reaches the first or last frame.
  if (const QRect ov = OverviewRect(); ov.contains(pt) || (pt.y() >= ov.top() && pt.y() <= ov.bottom())) {
    const double share = std::clamp(static_cast<double>(pt.x() - ov.left()) / ov.width(), 0.0, 1.0);
    // One less than the count, since a share of 1 has to give the last frame and not the one after
    // it.
    model.Seek(static_cast<std::uint64_t>(share * static_cast<double>(frames - 1)));
    return;
  }
  // Waveform and spectrogram have the same left edge, width and span, so one calculation serves
  // both and the gap between them.
  if (const QRect zr = ZoomRect(); pt.y() >= zr.top() && pt.y() <= SpectrumRect().bottom()) {
    const double share = std::clamp(static_cast<double>(pt.x() - zr.left()) / zr.width(), 0.0, 1.0);
    model.Seek(model.ViewStart() + static_cast<std::uint64_t>(share * static_cast<double>(model.ViewFrames())));
  }
}

void PreviewCanvas::mousePressEvent(QMouseEvent* event) {
  const QPoint pt = event->position().toPoint();
  // From the sweep's top downwards a press never moves the cursor; on a label or between cells it
  // does nothing.
  if (pt.y() >= SweepRect().top()) {
    for (std::size_t i = 0; i < model.Sweep().size(); ++i) {
      if (SweepCellRect(i).contains(pt)) {
        model.ChooseSweepCell(i);
        return;
      }
    }
    return;
  }
  SeekAt(pt);
}

void PreviewCanvas::mouseMoveEvent(QMouseEvent* event) {
  // A drag that has gone down to the bytes or the sweep is ignored, so it chooses no cell.
  if ((event->buttons() & Qt::LeftButton) != 0 && event->position().toPoint().y() < BytesRect().top()) {
    SeekAt(event->position().toPoint());
  }
}

void PreviewCanvas::wheelEvent(QWheelEvent* event) {
  const QPoint pt = event->position().toPoint();
  const int delta = event->angleDelta().y();
  // A purely sideways scroll has no vertical part and is left alone.
  if (delta == 0 || model.Frames() == 0) return;
  // The point to zoom about is the cursor, unless the pointer is level with the waveform or
  // spectrogram; then it is the frame under the pointer.
  std::uint64_t anchor = model.Cursor();
  if (const QRect zr = ZoomRect(); pt.y() >= zr.top() && pt.y() <= SpectrumRect().bottom()) {
    const double share = std::clamp(static_cast<double>(pt.x() - zr.left()) / zr.width(), 0.0, 1.0);
    anchor = model.ViewStart() + static_cast<std::uint64_t>(share * static_cast<double>(model.ViewFrames()));
  }
  // Only the direction counts, not how far the wheel turned. 0.8 * 1.25 is 1, so a step one way
  // and a step back cancel out.
  model.Zoom(delta > 0 ? 0.8 : 1.25, anchor);
  event->accept();
}

}  // namespace sonalt
