#pragma once
// The preview's guess list and scan strip, without a window: the five best
// readings of the bytes under the cursor, each with its score, and the
// regions of the whole file (audio, zeros, text, compressed, other).
//
// A row the panel can express goes back to the dialog the way a sweep cell
// does (the model's Chosen, which ApplyToPanel serves); any other row
// becomes the model's overriding reading, drawn and played with its own
// format, with the command line that converts it. A click on an audio
// region moves the cursor to where its samples start.
//
// Both run on worker threads of their own (one job at a time each, the
// latest position or file only), their results dropped on the UI thread
// when the file changed meanwhile; the scan reads a window at a time.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/preview_model.h"
#include "app/reading_panel.h"
#include "core/guess/guess.h"
#include "core/guess/scan.h"
#include "core/jobs/job_queue.h"

namespace sonalt {

struct GuessRow {
  Hypothesis Found;
  // The panel's state, offset and leading delete; none: only the preview
  // can show it.
  std::optional<PanelReading> Panel;
  Conversion Converts;  // at the panel's rate
  std::string Text;     // the reading in words
};

class PreviewGuess {
 public:
  using Poster = PreviewModel::Poster;
  static constexpr std::size_t kRows = 5;
  // The bytes guessed from the cursor on (the guess's 16 windows of 4 KiB).
  static constexpr std::uint64_t kGuessRange = 64 << 10;
  // Regions shorter than this go into the one before.
  static constexpr std::uint64_t kMinRegion = 16384;

  PreviewGuess(PreviewModel& model, Poster post);
  ~PreviewGuess();
  PreviewGuess(const PreviewGuess&) = delete;
  PreviewGuess& operator=(const PreviewGuess&) = delete;

  // A result arrived.
  std::function<void()> Changed;

  // After every change of the model: guesses again when the cursor moved
  // to other bytes, scans again when the file changed.
  void Follow();

  const std::vector<GuessRow>& Rows() const { return rows; }
  // The best row sounds like a signal.
  bool Audio() const { return audio; }
  void ChooseRow(std::size_t index);
  // The row of the reading the preview shows in the panel's place, or -1.
  int OverridingRow() const;
  // The command that converts the file as the preview shows it while a
  // reading overrides the panel; empty otherwise.
  std::string Command() const;

  const std::vector<Region>& Regions() const { return regions; }
  std::uint64_t ScannedSize() const { return scannedSize; }
  void ChooseRegion(std::size_t index);

  bool Guessing() const { return guessRunning; }
  bool Scanning() const { return scanRunning; }
  bool Busy() const { return guessRunning || scanRunning; }

 private:
  void StartGuess();
  void StartScan();
  // The rows of found for the panel as it stands.
  void BuildRows();

  PreviewModel& model;
  Poster post;
  Guess found;
  Conversion rowsPanel;  // the told conversion the rows were made for
  std::vector<GuessRow> rows;
  bool audio = false;
  std::vector<Region> regions;
  std::uint64_t scannedSize = 0;

  std::string path;              // of the rows and regions
  std::optional<std::uint64_t> guessedAt;  // the input byte guessed from
  bool guessRunning = false, guessAgain = false;
  bool scanRunning = false, scanAgain = false;
  std::uint64_t generation = 0;  // the file's
  std::atomic<std::uint64_t> liveGeneration{0};
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  // Last, so they end before what their jobs use.
  JobQueue guessLane, scanLane;
};

// "PCM 16-bit signed little-endian, 2 ch" in the interface's language.
std::string ReadingText(const Reading& reading);

// The command line that converts path with the conversion (the reading's
// options as `sonalt-cli guess` prints them, and the rate).
std::string ConvertCommand(const Conversion& conversion, const std::string& path);

}  // namespace sonalt
