#pragma once
// The preview's guess list (beside the sweep) and scan strip (under the
// overview): they draw what app/preview_guess.h finds and hand it the
// user's clicks.

#include <QString>
#include <QWidget>
#include <vector>

#include "app/preview_guess.h"

class QLabel;
class QTreeWidget;

namespace sonalt {

class GuessPanel : public QWidget {
 public:
  GuessPanel(PreviewGuess& guess, QWidget* parent);
  void Refresh();

  QTreeWidget& List() { return *list; }
  QLabel& Note() { return *note; }
  QLabel& Command() { return *command; }

 private:
  PreviewGuess& guess;
  QTreeWidget* list = nullptr;
  QLabel* note = nullptr;
  QLabel* command = nullptr;  // wrapped at its spaces, to be copied
};

class ScanStrip : public QWidget {
 public:
  ScanStrip(PreviewGuess& guess, const PreviewModel& model, QWidget* parent);
  static constexpr int kHeight = 12;
  // The region's span of the strip (index as Regions()).
  QRect RegionRect(std::size_t index) const;
  // "audio: 4096 – 81920 bytes" in the interface's language.
  QString RegionText(std::size_t index) const;
  // Of the words drawn in it while the scan runs.
  QFont TextFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  int RegionAt(QPoint p) const;
  PreviewGuess& guess;
  const PreviewModel& model;
};

}  // namespace sonalt
