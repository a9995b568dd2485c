#pragma once
// The preview window: draws what app/preview_model.h computes and hands it
// the user's clicks, drags, wheel turns and keys. The main dialog tells it
// what to show (app/preview_panel.h's link); it keeps its place and size
// in the settings file's [Preview] section. A child of the main
// dialog's window, so the dialog's modality never blocks it.

#include <QFont>
#include <QLine>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "app/preview_guess.h"
#include "app/preview_model.h"
#include "app/preview_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPainter;
class QPushButton;
class QTimer;

namespace sonalt {

class CConvertDlg;

class PreviewCanvas;
class GuessPanel;
class ScanStrip;

class PreviewWindow : public QWidget {
 public:
  // output null: nothing can be played.
  PreviewWindow(CConvertDlg& dialog, QWidget* mainWindow, std::unique_ptr<audio::AudioOutput> output);
  ~PreviewWindow() override;

  PreviewModel& Model() { return *model; }
  PreviewCanvas& Canvas() { return *canvas; }
  QComboBox& Files() { return *files; }
  QPushButton& AuditionButton() { return *audition; }
  QLabel& Status() { return *status; }
  PreviewLink& Link() { return *link; }
  PreviewGuess& Guess() { return *guess; }
  GuessPanel& GuessView() { return *guessPanel; }
  ScanStrip& Strip() { return *strip; }

  static constexpr const char* kSection = "Preview";
  // The first size where the screen has room, and the gap to the dialog.
  static constexpr int kPreferredWidth = 1240;  // the views and the guess list beside them
  static constexpr int kPreferredHeight = 660;
  static constexpr int kGapToDialog = 8;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SaveGeometry();
  void ProbeOutput();
  void Restore(QWidget* mainWindow);
  void Refresh();
  void ShowFiles();

  CConvertDlg& dialog;
  std::shared_ptr<audio::AudioOutput> output;
  std::unique_ptr<PreviewModel> model;
  std::unique_ptr<PreviewLink> link;
  std::unique_ptr<PreviewGuess> guess;
  GuessPanel* guessPanel = nullptr;
  ScanStrip* strip = nullptr;
  QComboBox* files = nullptr;
  QPushButton* play = nullptr;
  QCheckBox* loop = nullptr;
  QPushButton* audition = nullptr;
  QLabel* status = nullptr;
  PreviewCanvas* canvas = nullptr;
  QTimer* tick = nullptr;
};

// The views, one below the other: overview, zoomed waveform, spectrogram,
// bytes, offset sweep.
class PreviewCanvas : public QWidget {
 public:
  PreviewCanvas(PreviewModel& model, QWidget* parent);

  QRect OverviewRect() const;
  // The scan strip's place, under the overview; the strip is a child.
  QRect StripRect() const;
  void SetStrip(QWidget* child) { strip = child; }
  QRect ZoomRect() const;
  QRect SpectrumRect() const;
  QRect BytesRect() const;
  QRect SweepRect() const;
  // The sweep cell's rectangle (index as the model's Sweep()).
  QRect SweepCellRect(std::size_t index) const;
  // The sweep's labels where they are drawn: the bit offsets over the
  // columns, each row's byte alignment at its left, in SweepFont(). Lit:
  // the column and row of the cell being auditioned.
  struct Label {
    QRect Box;
    QString Text;
    int Flags = 0;
    bool Lit = false;
    QLine Tick;  // the axis' mark the label names (none for the sweep's)
  };
  std::vector<Label> SweepLabels() const;
  // The axes' labels in AxisFont(): time in seconds and samples under the
  // overview, the waveform and the spectrogram, sample values left of the
  // first two, frequencies in Hz left of the spectrogram.
  std::vector<Label> AxisLabels() const;
  QFont AxisFont() const;
  QFont SweepFont() const;
  // The hex view's cells where they are drawn; Lit: the cursor's column.
  struct ByteCell {
    QRect Box;
    QString Text;
    bool Lit = false;
    bool Input = false;  // the input row's (else the data's)
  };
  std::vector<ByteCell> ByteCells() const;
  QFont BytesFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  // One view each, in its rectangle.
  void DrawOverview(QPainter& p) const;
  void DrawWaveform(QPainter& p) const;
  void DrawSpectrogram(QPainter& p) const;
  void DrawBytes(QPainter& p) const;
  void DrawSweep(QPainter& p) const;
  void DrawAxes(QPainter& p) const;
  int AxisLeft() const;
  int AxisHeight() const;
  void TimeLabels(std::vector<Label>& labels, const QRect& r, std::uint64_t first, std::uint64_t count) const;
  void AmplitudeLabels(std::vector<Label>& labels, const QRect& r) const;
  void FrequencyLabels(std::vector<Label>& labels, const QRect& r) const;
  void DrawCaption(QPainter& p, const QRect& r, AppMessageId id) const;
  void SeekAt(QPoint p);
  std::uint32_t Alignments() const;
  // The cells' area: the sweep less its header row and row labels.
  QRect SweepGrid() const;
  int SweepHeaderHeight() const;
  int SweepRowLabelWidth() const;
  QString RowLabel(std::uint32_t alignment) const;

  PreviewModel& model;
  QWidget* strip = nullptr;
};

}  // namespace sonalt
