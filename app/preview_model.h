#pragma once
// What the preview window shows and plays, without a window: the target
// it is told (the main dialog's file and conversion), the play position and the
// zoomed range, the results of the heavy work (overview, zoomed waveform,
// spectrogram, offset sweep) and the commands (seek, zoom, play, loop,
// sweep, audition). The window draws the results and forwards the user's
// actions; it never computes.
//
// Heavy work runs on two worker threads of the model's own; each result is
// handed to the UI thread through the poster and dropped there when the
// target or the view changed meanwhile. Sound goes through an
// AudioOutput whose stream pulls frames from a PlaySource (the same bytes
// 実行 writes). Everything but the worker and the stream's pull is called
// on the UI thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/jobs/job_queue.h"
#include "core/preview/overview.h"
#include "core/preview/play_source.h"
#include "core/preview/sweep.h"
#include "platform/audio/audio_output.h"

namespace sonalt {

// What the preview follows: a file of the main dialog's list and the one
// description of its conversion, as 実行 would run it.
struct PreviewTarget {
  std::string Path;
  Conversion Describes;
  bool operator==(const PreviewTarget&) const = default;
};

// Min/max columns of one range of frames, per channel.
struct WaveColumns {
  std::uint64_t FirstFrame = 0;
  std::uint64_t Frames = 0;
  preview::Overview Columns;
};

struct Spectrum {
  std::uint32_t Columns = 0;
  std::uint32_t Bins = 0;
  std::vector<float> Db;  // Columns × Bins, column after column
};

// The bytes around the cursor: the data chunk's as written and, column by
// column, the input byte each came from (the one that holds most of its
// bits, the bit delay taken into account).
struct HexRow {
  std::uint64_t DataPosition = 0;   // of Data[0] in the data chunk
  std::uint64_t InputPosition = 0;  // of Input[0] in the input file
  std::vector<std::uint8_t> Data;
  std::vector<std::uint8_t> Input;  // from column InputLead on
  std::uint32_t InputLead = 0;      // blank columns: data bytes of the delay's zero bits
  std::uint32_t CursorByte = 0;     // the cursor's column
};

class PreviewModel {
 public:
  // Runs fn on the UI thread later (the host's Post, or a test's queue).
  using Poster = std::function<void(std::function<void()>)>;

  // output may be null: nothing can be played.
  PreviewModel(audio::AudioOutput* output, Poster post);
  ~PreviewModel();
  PreviewModel(const PreviewModel&) = delete;
  PreviewModel& operator=(const PreviewModel&) = delete;

  // Called when anything shown changed (a result arrived, the position moved).
  std::function<void()> Changed;
  // A sweep cell was chosen: the conversion it stands for goes back to
  // the main dialog.
  std::function<void(const Conversion& chosen)> Chosen;

  // --- What it follows --------------------------------------------------
  // A new target: the views are recomputed, work for the old one is
  // dropped, and a playing stream continues from the same place.
  void SetTarget(const PreviewTarget& target);
  // What it shows: the told target, or the override in its place.
  const PreviewTarget& Target() const { return target; }
  // A reading the panel cannot express (24-bit, big-endian, float, ...),
  // shown and played in place of the told conversion until the panel
  // changes, a sweep cell is chosen or EndOverride.
  void Override(const Conversion& reading);
  void EndOverride();
  bool Overriding() const { return overriding; }
  // What the dialog told, whatever is shown.
  const PreviewTarget& Told() const { return told; }
  // Why nothing can be shown (empty: fine).
  const std::string& Problem() const { return problem; }
  // Why nothing can be played (empty: fine, or not tried yet).
  const std::string& AudioProblem() const { return audioProblem; }
  bool CanPlay() const { return output != nullptr && audioProblem.empty(); }
  // What a probe of the output found before anything was played (empty:
  // it answers); ignored while playing.
  void NoteAudioProbe(std::string text);

  std::uint64_t Frames() const { return source ? source->Frames() : 0; }
  preview::PlayFormat Format() const { return source ? source->Format() : preview::PlayFormat{}; }

  // --- The view -----------------------------------------------------------
  // Pixel columns of the overview and of the zoomed views.
  void SetColumns(std::uint32_t overview, std::uint32_t zoom);
  std::uint64_t Cursor() const { return cursor; }
  // The input file's byte the cursor's frame starts at.
  std::uint64_t CursorInput() const;
  void Seek(std::uint64_t frame);
  // The zoomed range: ViewFrames frames from ViewStart, the cursor inside.
  std::uint64_t ViewStart() const { return viewStart; }
  std::uint64_t ViewFrames() const { return viewFrames; }
  // factor < 1 zooms in; the frame under anchor stays where it is.
  void Zoom(double factor, std::uint64_t anchor);

  const std::optional<preview::Overview>& OverviewResult() const { return overview; }
  // The ADPCM state's first look (a few blocks of each column decoded),
  // shown until the exact overview of every frame replaces it.
  bool OverviewProvisional() const { return overview && overviewProvisional; }
  const std::optional<WaveColumns>& ZoomResult() const { return zoom; }
  const std::optional<Spectrum>& SpectrumResult() const { return spectrum; }
  HexRow Bytes() const;

  // --- The offset sweep -------------------------------------------------
  // Empty while computing.
  const std::vector<preview::SweepCell>& Sweep() const { return sweep; }
  bool SweepAvailable() const { return source != nullptr; }
  void ChooseSweepCell(std::size_t index);
  // Plays two seconds of each cell in turn from the cursor; the cell being
  // heard, or -1.
  void Audition();
  int AuditionCell() const { return auditionCell; }

  // --- Playing ------------------------------------------------------------
  void Play();
  void Stop();
  void TogglePlay() { Playing() ? Stop() : Play(); }
  bool Playing() const { return stream != nullptr; }
  // Loops the zoomed range while playing.
  void SetLoop(bool on);
  bool Loop() const { return loop; }
  // The UI timer's tick: moves the cursor with the sound, steps the
  // audition, notices a broken stream.
  void Tick();
  // Underruns of the streams so far (for the benchmark).
  std::uint64_t Underruns() const;
  // Results that arrived after their target or view had changed.
  int Dropped() const { return dropped; }
  // Work started, waiting or running.
  bool Busy() const { return pendingJobs > 0; }

  static constexpr std::uint32_t kSweepFrames = 256;
  // Frames of each spectrum: Bins() = kSpectrumSize / 2 + 1 from 0 Hz to
  // half the rate.
  static constexpr std::uint32_t kSpectrumSize = 1024;
  static constexpr double kAuditionSeconds = 2.0;

 private:
  struct Job;
  void Show(const PreviewTarget& next);
  void Recompute(bool targetChanged);
  void RecomputeView();
  // The whole file's overview and the work for the view (zoom, spectrum,
  // sweep) run apart, so a long ADPCM decoding of the file never holds up
  // the view; each lane runs its jobs in order.
  enum class Lane { overview, view };
  static constexpr int kLanes = 2;
  void Submit(Lane lane, std::function<void()> work);
  void NewGeneration();
  // Posts fn to the UI thread, where it runs only if generation (and view
  // generation, when given) still stand; a job's last delivery ends it.
  void Deliver(std::uint64_t gen, std::optional<std::uint64_t> viewGen, std::function<void()> fn,
               bool endsJob = true);
  void ClampView();
  // Opens a stream for the current source from frame on.
  bool StartStream(std::uint64_t frame);
  bool StartAuditionCell(std::size_t index);
  // The frame of the new target at the input byte where frame of the old one is.
  std::uint64_t SamePlace(std::uint64_t frame, const Conversion& old, std::uint64_t oldFrames) const;
  void StopStream();
  std::uint64_t HeardFrame() const;
  // The frame heard at streamFrame (as FramesPlayed counts) of the stream,
  // for a source of frames frames.
  std::uint64_t FrameHeardAt(std::uint64_t streamFrame, std::uint64_t frames) const;
  // Loops the view (on) or plays on from where the sound is, at once.
  void SetLoopRange(bool on);
  preview::PlaySource* PlayingSource();
  void Notify() {
    if (Changed) Changed();
  }

  audio::AudioOutput* output;
  Poster post;
  PreviewTarget target;
  PreviewTarget told;
  bool overriding = false;
  bool haveTarget = false;
  std::string problem;
  std::string audioProblem;

  // The UI thread's own source (hex, positions) over the file.
  std::shared_ptr<preview::ByteSource> file;
  std::unique_ptr<preview::PlaySource> source;

  std::uint32_t overviewColumns = 600;
  std::uint32_t zoomColumns = 600;
  std::uint64_t cursor = 0;
  std::uint64_t viewStart = 0;
  std::uint64_t viewFrames = 0;

  std::optional<preview::Overview> overview;
  bool overviewProvisional = false;
  std::optional<WaveColumns> zoom;
  std::optional<Spectrum> spectrum;
  std::vector<preview::SweepCell> sweep;

  // Playing: the stream pulls from playSource under playMutex.
  std::unique_ptr<audio::AudioStream> stream;
  std::mutex playMutex;
  std::unique_ptr<preview::PlaySource> playSource;
  std::shared_ptr<preview::ByteSource> playFile;
  std::uint64_t loopStart = 0, loopEnd = 0;  // frames; loopEnd 0: no loop
  bool loop = false;
  std::uint64_t baseFrame = 0;   // the frame heard when the stream had played basePlayed
  std::uint64_t basePlayed = 0;
  std::uint64_t pastUnderruns = 0;
  int auditionCell = -1;
  std::uint64_t auditionPlayed = 0;  // FramesPlayed when the cell began
  std::uint64_t auditionFrame = 0;   // the cursor when the audition began

  // The workers.
  std::uint64_t generation = 0;      // target
  std::uint64_t viewGeneration = 0;  // view range or columns
  // The same for the workers, which give up work that went stale.
  std::atomic<std::uint64_t> liveGeneration{0};
  std::atomic<std::uint64_t> liveViewGeneration{0};
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
  int dropped = 0;
  int pendingJobs = 0;
  // Last, so they end before what their jobs use.
  JobQueue lanes[kLanes];
};

}  // namespace sonalt
