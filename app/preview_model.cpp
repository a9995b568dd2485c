/*
 * Holds what the preview shows and plays, and keeps drawings and sound in step with it. Every
 * change of target goes through Show, which opens a source, carries cursor and view over by input
 * byte, swaps the playing source and submits new drawings. Jobs open sources of their own and
 * return through Deliver, which drops results of an older generation or view. Pull shares
 * playSource and the loop range with the other methods under playMutex. The pair basePlayed and
 * baseFrame says which source frame a stream position stands for, so both must describe the same
 * moment.
 */
#include "app/preview_model.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "app/app_messages.h"
#include "core/preview/play_stream.h"
#include "core/preview/spectrogram.h"

namespace sonalt {

namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kSpectrumSize = PreviewModel::kSpectrumSize;
// Bounds the transforms per view: a zoom 1,000 columns wide still gets 256 spectra.
constexpr std::uint32_t kMaxSpectrumColumns = 256;
constexpr std::uint64_t kMinViewFrames = 64;
// The first zoomed view: 20 ms, so that a tone's single cycles show (a
// 1 kHz tone's 20 across the view) rather than a solid band.
constexpr std::uint32_t kFirstViewDivisor = 50;
constexpr std::size_t kHexBytes = 16;
// What the server holds: enough that a stalled machine (a virtual one whose
// processors its host takes away for tens of milliseconds while the views
// use every core) never runs it dry. A change of target writes over all of
// it but the server output's kStreamReach and kReplaceKeep more, so the new
// sound is heard within their sum.
constexpr auto kStreamLatency = 250ms;
constexpr auto kStreamReach = 20ms;
constexpr auto kReplaceKeep = 20ms;
// Inputs from this size on get the ADPCM overview's first look, of this
// many blocks per column.
constexpr std::uint64_t kFirstLookBytes = 16 << 20;
constexpr std::uint32_t kFirstLookBlocks = 2;

preview::SampleLayout LayoutOf(const preview::PlayFormat& f) { return {f.Channels, f.Bits}; }

// File is declared before Source, so the source opened on it is destroyed first. With Source null,
// Problem holds the text to show.
struct Opened {
  std::shared_ptr<preview::ByteSource> File;
  std::unique_ptr<preview::PlaySource> Source;
  std::string Problem;
};

// On failure returns null with the translated reason in problem; on success problem is left as it
// was.
std::unique_ptr<preview::PlaySource> OpenSource(const preview::ByteSource& file, const Conversion& conversion,
                                                std::string& problem) {
  preview::PlayOpenError error{};
  std::string detail;
  auto source = preview::PlaySource::Open(file, conversion, error, detail);
  if (source) return source;
  switch (error) {
    case preview::PlayOpenError::emptyData: problem = Text(AppMessageId::previewNoData); break;
    case preview::PlayOpenError::tooLarge: problem = Text(AppMessageId::previewTooLarge); break;
    case preview::PlayOpenError::undecodable: problem = FormatText(Text(AppMessageId::previewUndecodable), {detail}); break;
  }
  return nullptr;
}

Opened OpenFile(const PreviewTarget& s) {
  Opened o;
  auto file = std::make_shared<preview::FileByteSource>(s.Path);
  if (!file->IsOpen()) {
    o.Problem = FormatText(Text(AppMessageId::previewUnreadable), {s.Path});
    return o;
  }
  o.File = file;
  // File stays set even if this fails, so Show can try another conversion on the same path without
  // opening the file again.
  o.Source = OpenSource(*file, s.Describes, o.Problem);
  return o;
}

// Asked between chunks: true once the result would be dropped, so a long
// decoding gives way to the work for the new target or view.
using Stale = std::function<bool()>;

// Min/max columns of frames [first, first + frames) of source.
preview::Overview ColumnsOf(preview::PlaySource& source, std::uint64_t first, std::uint64_t frames,
                            std::uint32_t columns, const Stale& stale) {
  const preview::PlayFormat f = source.Format();
  preview::OverviewBuilder builder(LayoutOf(f), frames, columns);
  if (!source.Seek(first)) return builder.Result();
  // The largest whole number of frames in 1 MiB, or a single frame if that is larger: 6-byte
  // frames give 1,048,572 bytes.
  std::vector<std::uint8_t> chunk(std::max<std::size_t>(f.FrameBytes(), 1 << 20) / f.FrameBytes() * f.FrameBytes());
  std::uint64_t left = frames;
  // Giving up leaves the columns partly filled. That does no harm to the display, since the same
  // change of generation makes Deliver drop them.
  while (left > 0 && !stale()) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left * f.FrameBytes(), chunk.size()));
    const std::size_t n = source.Read(std::span(chunk).first(want));
    if (n == 0) break;
    builder.Add(std::span(chunk).first(n));
    left -= n / f.FrameBytes();
  }
  return builder.Result();
}

// A spectrum per column of the range, each of the frames centred on it
// (the channels' mean).
Spectrum SpectrumOf(preview::PlaySource& source, std::uint64_t first, std::uint64_t frames, std::uint32_t columns,
                    const Stale& stale) {
  const preview::PlayFormat f = source.Format();
  preview::Spectrogram spectrogram(kSpectrumSize);
  Spectrum out;
  out.Columns = std::min(columns, kMaxSpectrumColumns);
  out.Bins = spectrogram.Bins();
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kSpectrumSize) * f.FrameBytes());
  std::vector<float> samples(kSpectrumSize);
  for (std::uint32_t c = 0; c < out.Columns && !stale(); ++c) {
    // The middle of column c's share of the range: 1,000 frames in 4 columns give centres at 125,
    // 375, 625 and 875.
    const auto centre = static_cast<std::int64_t>(first + (2 * c + 1) * frames / (2 * out.Columns));
    const std::int64_t from = centre - kSpectrumSize / 2;
    // Frames before the start or past the end of the data count as silence; without this they
    // would keep the previous column's samples.
    std::fill(samples.begin(), samples.end(), 0.0f);
    const std::uint64_t start = static_cast<std::uint64_t>(std::max<std::int64_t>(0, from));
    // How many leading samples stay silent. If the window would begin 100 frames before the data,
    // from is -100, start is 0 and lead is 100, which keeps the centre in the middle.
    const std::size_t lead = static_cast<std::size_t>(start - static_cast<std::uint64_t>(std::max<std::int64_t>(from, 0)) + (from < 0 ? -from : 0));
    std::size_t n = 0;
    if (source.Seek(start)) n = source.Read(std::span(bytes).first((kSpectrumSize - lead) * f.FrameBytes()));
    for (std::size_t i = 0; i < n / f.FrameBytes(); ++i) {
      float sum = 0;
      for (std::uint32_t ch = 0; ch < f.Channels; ++ch) {
        sum += preview::SampleValue(&bytes[(i * f.Channels + ch) * (f.Bits / 8)], f.Bits) / 32768.0f;
      }
      samples[lead + i] = sum / static_cast<float>(f.Channels);
    }
    const std::vector<float> column = spectrogram.Compute(samples, 1);
    // Columns are stored one after the other, lowest column first.
    out.Db.insert(out.Db.end(), column.begin(), column.end());
  }
  return out;
}

}  // namespace

// Data positions count from the end of the conversion's skip; SamePlace adds the skip to get a
// byte of the input.
static std::uint64_t DataPositionOf(std::uint64_t frame, const Conversion& c) {
  return preview::FrameDataPosition(c.Format, frame);
}
static std::uint64_t FrameAt(std::uint64_t pos, const Conversion& c) {
  return preview::FrameAtDataPosition(c.Format, pos);
}

// Without an output the views still work, and StartStream and Audition return early. The priority
// jobs are posted before any work and bypass Submit, so they don't count as pending.
PreviewModel::PreviewModel(audio::AudioOutput* out, Poster poster) : output(out), post(std::move(poster)) {
  if (output == nullptr) audioProblem = audio::AudioErrorText(audio::AudioError::noServer);
  // The views yield to the sound: the pulls and the sound server come
  // first; the threads a job starts inherit this.
  for (JobQueue& lane : lanes) lane.Post([] { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10); });
}

PreviewModel::~PreviewModel() {
  alive->store(false);
  liveGeneration.store(~std::uint64_t{0});  // what runs gives up
  // Pull captures this and locks playMutex, so the stream has to end while the members still
  // exist.
  StopStream();
  // The lanes end next: the jobs not begun are dropped.
}

// Every job submitted here must reach Deliver once with endsJob set, even without a result, or
// pendingJobs stays too high.
void PreviewModel::Submit(Lane lane, std::function<void()> work) {
  ++pendingJobs;
  lanes[static_cast<int>(lane)].Post(std::move(work));
}

// generation is compared when results arrive; liveGeneration is the atomic copy that running jobs
// poll to give up early.
void PreviewModel::NewGeneration() {
  ++generation;
  liveGeneration.store(generation);
}

void PreviewModel::Deliver(std::uint64_t gen, std::optional<std::uint64_t> viewGen, std::function<void()> fn,
                           bool endsJob) {
  post([this, flag = alive, gen, viewGen, fn = std::move(fn), endsJob] {
    if (!flag->load()) return;
    // Counted before the generation check, because a job whose result is dropped has ended too.
    if (endsJob) --pendingJobs;
    if (gen != generation || (viewGen && *viewGen != viewGeneration)) {
      ++dropped;
      return;
    }
    fn();
    Notify();
  });
}

// --- The target -----------------------------------------------------------------

void PreviewModel::SetTarget(const PreviewTarget& next) {
  // Being told the same settings again leaves an override standing; different ones end it.
  if (overriding && next == told) return;
  told = next;
  overriding = false;
  Show(next);
}

void PreviewModel::Override(const Conversion& reading) {
  if (!haveTarget) return;
  // told keeps the panel's settings, which EndOverride goes back to.
  overriding = true;
  Show({told.Path, reading});
}

void PreviewModel::EndOverride() {
  if (!overriding) return;
  overriding = false;
  Show(told);
}

void PreviewModel::Show(const PreviewTarget& next) {
  if (haveTarget && next == target) return;
  const bool samePath = haveTarget && next.Path == target.Path;
  // These are read before target and source change, since Frames and HeardFrame depend on them and
  // SamePlace converts from the old conversion.
  const std::uint64_t oldFrames = Frames();
  const bool wasPlaying = Playing() && auditionCell < 0;
  const std::uint64_t heard = wasPlaying ? HeardFrame() : cursor;
  // The audition's cells belong to the sweep that is cleared below; Stop also puts the cursor back
  // where the audition began.
  if (auditionCell >= 0) Stop();
  const Conversion old = target.Describes;
  target = next;
  haveTarget = true;
  NewGeneration();
  problem.clear();
  // The same path keeps its open file and is only read differently. A path that could not be
  // opened has no file and is tried again.
  if (samePath && file) {
    source = OpenSource(*file, target.Describes, problem);
  } else {
    Opened o = OpenFile(target);
    file = o.File;
    source = std::move(o.Source);
    problem = o.Problem;
  }
  overview.reset();
  sweep.clear();
  const std::uint64_t frames = Frames();
  if (samePath && oldFrames > 0) {
    // Both edges are converted, as the frame size may change: frames 1000 to 3000 of 16-bit mono
    // become 500 to 1500 in stereo. The end comes first because it needs the old viewStart.
    const std::uint64_t end = SamePlace(viewStart + viewFrames, old, oldFrames);
    viewStart = SamePlace(viewStart, old, oldFrames);
    viewFrames = std::max(end, viewStart) - viewStart;
    cursor = SamePlace(heard, old, oldFrames);
  } else {
    viewStart = 0;
    // At 44,100 Hz this is 882 frames; at 2,000 Hz the 40 frames are raised to 64, and a shorter
    // file limits it further.
    viewFrames = source ? std::min<std::uint64_t>(frames, std::max<std::uint64_t>(kMinViewFrames, source->Format().Rate / kFirstViewDivisor)) : 0;
    cursor = 0;
  }
  ClampView();
  if (wasPlaying) {
    if (!source) {
      StopStream();
    } else if (stream && stream->Format() == preview::StreamFormatOf(source->Format())) {
      std::string ignored;
      // The sound has a source of its own, because Pull moves its read position independently of
      // source.
      auto replacement = OpenSource(*file, target.Describes, ignored);
      if (replacement) {
        // No flush, so the sound never breaks off: what the server holds
        // beyond a few milliseconds is written over with the new frames
        // from the same place; failing that, it plays out and the new
        // frames follow from where the old ones stopped.
        stream->Replace(kReplaceKeep, [&](std::optional<std::uint64_t> from) {
          std::lock_guard lock(playMutex);
          if (from) {
            // FrameHeardAt relies on the old base and loop range, so it is asked before either
            // changes.
            const std::uint64_t frame = SamePlace(FrameHeardAt(*from, oldFrames), old, oldFrames);
            replacement->Seek(frame);
            baseFrame = frame;
            basePlayed = *from;
          } else {
            // Nothing held was overwritten, so reading goes on from where the old source stopped,
            // and basePlayed stays valid with baseFrame converted.
            const std::uint64_t read = playSource ? playSource->Position() : cursor;
            replacement->Seek(SamePlace(read, old, oldFrames));
            baseFrame = SamePlace(baseFrame, old, oldFrames);
          }
          playSource = std::move(replacement);
          // Replaced after playSource, so the old source is gone before its file can be released.
          playFile = file;
          if (loop) {
            loopStart = viewStart;
            loopEnd = viewStart + viewFrames;
          }
        });
      }
    } else {
      // Another format is another stream: the old one stops where it is
      // heard, and the new one begins at that input byte.
      stream->Stop();
      // Still measured with the old base and frame count. SamePlace can return the frame count
      // itself for the end, which the clamp below brings back to the last frame.
      cursor = SamePlace(FrameHeardAt(stream->FramesPlayed(), oldFrames), old, oldFrames);
      ClampView();
      StopStream();
      StartStream(cursor);
    }
  }
  Recompute(true);
  Notify();
}

// Finds the frame of the present target that holds the same input byte. Frame 100 of 16-bit stereo
// with a skip of 44 is byte 444, which is frame 222 of 16-bit mono without a skip.
std::uint64_t PreviewModel::SamePlace(std::uint64_t frame, const Conversion& old, std::uint64_t oldFrames) const {
  const std::uint64_t frames = Frames();
  if (frames == 0) return 0;
  // The old end maps to the new end, so a view that reached the end still does.
  if (frame >= oldFrames) return frames;
  const std::uint64_t input = old.Skip + DataPositionOf(frame, old);
  const Conversion& now = target.Describes;
  const std::uint64_t pos = input > now.Skip ? input - now.Skip : 0;
  return std::min(FrameAt(pos, now), frames - 1);
}

void PreviewModel::Recompute(bool targetChanged) {
  if (!source || !file) return;
  // The job works on copies, as the members may change while it runs.
  const std::uint64_t gen = generation;
  const Conversion s = target.Describes;
  const std::shared_ptr<preview::ByteSource> f = file;
  if (targetChanged) {
    const std::uint32_t columns = overviewColumns;
    Submit(Lane::overview, [this, gen, s, f, columns] {
      std::string ignored;
      preview::Overview result;
      const bool adpcm = s.Format.Encoding == SampleEncoding::adpcm;
      // Errors are ignored here: Show has already opened the same conversion and set problem.
      auto plain = adpcm ? nullptr : OpenSource(*f, s, ignored);
      if (plain && preview::DrawnAsIs(plain->Format())) {
        result = preview::ComputeOverview(plain->Data(), LayoutOf(plain->Format()), columns);
      } else if (adpcm || plain) {
        // Decoding is the cost: every thread decodes blocks of its own, and
        // a first look from a few blocks per column comes first on a file
        // too large to decode at once. Samples the views cannot take as
        // they are (an overriding reading's) go the same way.
        const preview::SourceOpener open = [f, s] {
          std::string unused;
          return preview::DrawnSource(OpenSource(*f, s, unused));
        };
        const preview::GiveUp stale = [this, gen] { return liveGeneration.load() != gen; };
        if (adpcm && f->Length() >= kFirstLookBytes) {
          if (auto first = preview::ComputeSampledDecodedOverview(open, columns, kFirstLookBlocks, 0, stale)) {
            // The closing false keeps the job counted as pending, since the exact overview is
            // still to come and ends it.
            Deliver(gen, std::nullopt, [this, first = std::move(*first)] {
              overview = first;
              overviewProvisional = true;
            }, false);
          }
        }
        if (auto exact = preview::ComputeDecodedOverview(open, columns, 0, stale)) result = std::move(*exact);
      }
      // Delivered even when result is empty, so that the job is counted as ended.
      Deliver(gen, std::nullopt, [this, result = std::move(result)] {
        overview = result;
        overviewProvisional = false;
      });
    });
  }
  RecomputeView();
}

void PreviewModel::RecomputeView() {
  if (!source || !file) return;
  const std::uint64_t gen = generation;
  // A new number makes a view job still running give up, while the overview, which does not depend
  // on the view, goes on.
  const std::uint64_t viewGen = ++viewGeneration;
  liveViewGeneration.store(viewGen);
  zoom.reset();
  spectrum.reset();
  const Conversion s = target.Describes;
  const std::shared_ptr<preview::ByteSource> f = file;
  const std::uint64_t first = viewStart, frames = viewFrames;
  const std::uint32_t columns = zoomColumns;
  Submit(Lane::view, [this, gen, viewGen, s, f, first, frames, columns] {
    std::string ignored;
    auto src = preview::DrawnSource(OpenSource(*f, s, ignored));
    // Nothing to draw, but the job must still be counted as ended.
    if (!src) return Deliver(gen, viewGen, [] {});
    const Stale stale = [this, gen, viewGen] { return liveGeneration.load() != gen || liveViewGeneration.load() != viewGen; };
    // One source serves both calls, as each seeks before it reads.
    WaveColumns w{first, frames, ColumnsOf(*src, first, frames, columns, stale)};
    Spectrum sp = SpectrumOf(*src, first, frames, columns, stale);
    Deliver(gen, viewGen, [this, w = std::move(w), sp = std::move(sp)] {
      zoom = w;
      spectrum = sp;
    });
  });
  if (!SweepAvailable()) return;
  sweep.clear();
  // Passed as an input byte because a frame number would mean another place under each cell's
  // offset and skip.
  const std::uint64_t inputPos = source->Data().InputPositionOf(DataPositionOf(cursor, s));
  Submit(Lane::view, [this, gen, viewGen, panel = told.Describes, f, inputPos] {
    auto cells = preview::RenderSweep(*f, panel, inputPos, kSweepFrames);
    Deliver(gen, viewGen, [this, cells = std::move(cells)] { sweep = cells; });
  });
}

// --- The view -----------------------------------------------------------------

void PreviewModel::SetColumns(std::uint32_t overviewWidth, std::uint32_t zoomWidth) {
  overviewWidth = std::max(1u, overviewWidth);
  zoomWidth = std::max(1u, zoomWidth);
  if (overviewWidth == overviewColumns && zoomWidth == zoomColumns) return;
  const bool overviewChanged = overviewWidth != overviewColumns;
  overviewColumns = overviewWidth;
  zoomColumns = zoomWidth;
  if (overviewChanged) {
    // The new generation also drops view results on their way, so Recompute does both drawings
    // again; a new zoom width alone needs just the view.
    NewGeneration();  // the overview of the old width is of no use
    overview.reset();
    sweep.clear();
    Recompute(true);
  } else {
    RecomputeView();
  }
}

// Afterwards the cursor is on a frame, the view contains it and ends within the data, and the view
// has at least 64 frames or the whole file if that is shorter.
void PreviewModel::ClampView() {
  const std::uint64_t frames = Frames();
  if (frames == 0) {
    viewStart = viewFrames = cursor = 0;
    return;
  }
  cursor = std::min(cursor, frames - 1);
  viewFrames = std::clamp<std::uint64_t>(viewFrames, std::min(frames, kMinViewFrames), frames);
  // A view the cursor has left is centred on it: cursor 5000 and 882 frames give a start of 4559.
  // With 5,100 frames in all, the next line pulls that back to 4218.
  if (cursor < viewStart || cursor >= viewStart + viewFrames) viewStart = cursor - std::min(cursor, viewFrames / 2);
  viewStart = std::min(viewStart, frames - viewFrames);
}

void PreviewModel::Seek(std::uint64_t frame) {
  if (!source) return;
  cursor = std::min(frame, Frames() == 0 ? 0 : Frames() - 1);
  ClampView();
  if (stream) {
    {
      std::lock_guard lock(playMutex);
      if (playSource) playSource->Seek(cursor);
    }
    // The stream position after the flush now stands for the cursor's frame.
    basePlayed = stream->Flush();
    baseFrame = cursor;
  }
  RecomputeView();
  Notify();
}

void PreviewModel::Zoom(double factor, std::uint64_t anchor) {
  if (!source || factor <= 0) return;
  const std::uint64_t frames = Frames();
  anchor = std::clamp(anchor, viewStart, viewStart + viewFrames);
  // The anchor keeps its relative place. In a view from 1000 to 2000 with the anchor at 1250, a
  // factor of 0.5 gives 500 frames starting at 1125, the anchor a quarter in as before.
  const double share = viewFrames == 0 ? 0.5 : static_cast<double>(anchor - viewStart) / static_cast<double>(viewFrames);
  const auto next = static_cast<std::uint64_t>(std::llround(static_cast<double>(viewFrames) * factor));
  viewFrames = std::clamp<std::uint64_t>(next, std::min(frames, kMinViewFrames), frames);
  const auto before = static_cast<std::uint64_t>(share * static_cast<double>(viewFrames));
  viewStart = anchor - std::min(anchor, before);
  viewStart = std::min(viewStart, frames - viewFrames);
  if (cursor < viewStart || cursor >= viewStart + viewFrames) cursor = std::clamp(anchor, viewStart, viewStart + viewFrames - 1);
  // The loop is the view, so a zoom while looping changes what repeats.
  if (stream && loop && auditionCell < 0) SetLoopRange(true);
  RecomputeView();
  Notify();
}

std::uint64_t PreviewModel::CursorInput() const {
  return source ? source->Data().InputPositionOf(DataPositionOf(cursor, target.Describes)) : 0;
}

HexRow PreviewModel::Bytes() const {
  HexRow row;
  if (!source || !file) return row;
  const std::uint64_t pos = DataPositionOf(cursor, target.Describes);
  // Rows begin at multiples of 16 data bytes: position 37 gives row 32 with the cursor on byte 5.
  row.DataPosition = pos / kHexBytes * kHexBytes;
  row.CursorByte = static_cast<std::uint32_t>(pos - row.DataPosition);
  row.Data.resize(kHexBytes);
  // Cut to what was read, as the last row may be short.
  row.Data.resize(source->Data().Read(row.DataPosition, row.Data));
  // Column by column the input byte each data byte came from: the delay
  // moves the input by the bytes it holds, the byte with most of the data
  // byte's bits; before the skip's first byte, blank columns.
  const std::uint64_t shift = (target.Describes.OffsetBits + 3) / 8;
  const std::uint64_t first = source->Data().InputPositionOf(row.DataPosition);
  const std::uint64_t skip = target.Describes.Skip;
  // With 12 offset bits the shift is 1. The first row then has one blank column and starts at the
  // skip; the second has none and starts one byte before its own position.
  row.InputLead = static_cast<std::uint32_t>(first - skip < shift ? shift - (first - skip) : 0);
  row.InputPosition = first - shift + row.InputLead;
  const std::uint64_t length = file->Length();
  if (row.InputPosition < length && row.InputLead < kHexBytes) {
    row.Input.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kHexBytes - row.InputLead, length - row.InputPosition)));
    if (!file->ReadAt(row.InputPosition, row.Input)) row.Input.clear();
  }
  return row;
}

// --- The sweep ----------------------------------------------------------------

void PreviewModel::ChooseSweepCell(std::size_t index) {
  if (index >= sweep.size() || !Chosen) return;
  EndOverride();
  // A cell differs from the panel in offset and skip alone; the format stays as told.
  Conversion chosen = told.Describes;
  chosen.OffsetBits = sweep[index].OffsetBits;
  chosen.Skip = sweep[index].Skip;
  Chosen(chosen);
}

void PreviewModel::Audition() {
  if (sweep.empty() || !file || output == nullptr) return;
  // A second call while cells are playing ends the audition.
  if (auditionCell >= 0) {
    Stop();
    return;
  }
  EndOverride();
  auditionFrame = cursor;
  if (!stream && !StartStream(cursor)) return;
  if (!StartAuditionCell(0)) Stop();
}

bool PreviewModel::StartAuditionCell(std::size_t index) {
  const preview::SweepCell& cell = sweep[index];
  // The format is unchanged, so the open stream can carry on with another source.
  Conversion s = target.Describes;
  s.OffsetBits = cell.OffsetBits;
  s.Skip = cell.Skip;
  std::string ignored;
  auto src = OpenSource(*file, s, ignored);
  if (!src) return false;
  const std::uint64_t first = cell.FirstFrame;
  {
    std::lock_guard lock(playMutex);
    src->Seek(first);
    // The cell's two seconds, again from its start if its data ends sooner.
    loopStart = first;
    loopEnd = std::min(src->Frames(), first + static_cast<std::uint64_t>(kAuditionSeconds * src->Format().Rate));
    playSource = std::move(src);
  }
  // Drops what is still held of the sound before; Tick measures the cell's time from this
  // position.
  auditionPlayed = stream->Flush();
  auditionCell = static_cast<int>(index);
  Notify();
  return true;
}

// --- Playing ------------------------------------------------------------------

bool PreviewModel::StartStream(std::uint64_t frame) {
  if (output == nullptr || !source || !file) return false;
  std::string ignored;
  auto src = OpenSource(*file, target.Describes, ignored);
  if (!src) return false;
  const preview::PlayFormat f = src->Format();
  src->Seek(frame);
  {
    // Set before the stream is opened, as Pull may be called from then on. A loopEnd of 0 is never
    // above loopStart, which Pull takes as no loop.
    std::lock_guard lock(playMutex);
    playSource = std::move(src);
    playFile = file;
    loopStart = viewStart;
    loopEnd = loop ? viewStart + viewFrames : 0;
  }
  audio::StreamOptions options;
  options.Latency = kStreamLatency;
  options.Reach = kStreamReach;
  options.Name = "Sonalt preview";
  options.Pull = [this](std::span<std::uint8_t> out) {
    std::lock_guard lock(playMutex);
    audio::PullResult r;
    if (!playSource) return audio::PullResult{0, true};
    const std::size_t fb = playSource->Format().FrameBytes();
    int wraps = 0;
    while (r.Bytes < out.size()) {
      std::span<std::uint8_t> room = out.subspan(r.Bytes);
      if (loopEnd > loopStart) {
        if (playSource->Position() >= loopEnd || playSource->Position() < loopStart) playSource->Seek(loopStart);
        // A read stops at the loop's end and the next turn wraps. From the start of an 882-frame
        // loop, 1,000 frames are filled as 882 and then 118.
        room = room.first(std::min<std::size_t>(room.size(), static_cast<std::size_t>(loopEnd - playSource->Position()) * fb));
      }
      const std::size_t n = playSource->Read(room);
      if (n == 0) {
        // A second empty read in a row leaves the outer loop, so a range that yields nothing
        // cannot spin here while holding the lock.
        if (loopEnd > loopStart && ++wraps < 2) {
          playSource->Seek(loopStart);
          continue;
        }
        r.End = loopEnd <= loopStart;
        break;
      }
      wraps = 0;
      r.Bytes += n;
    }
    return r;
  };
  audio::OpenResult opened = output->Open(preview::StreamFormatOf(f), options);
  if (!opened.Stream) {
    audioProblem = audio::AudioErrorText(opened.Failure->Code);
    std::lock_guard lock(playMutex);
    playSource.reset();
    return false;
  }
  audioProblem.clear();
  stream = std::move(opened.Stream);
  baseFrame = frame;
  basePlayed = stream->FramesPlayed();
  return true;
}

void PreviewModel::StopStream() {
  if (!stream) return;
  stream->Stop();
  // Added while the stream still exists, so Underruns keeps its total across streams.
  pastUnderruns += stream->Underruns();
  stream.reset();
  std::lock_guard lock(playMutex);
  playSource.reset();
}

// During an audition the place stays where it began, since the cells' frames belong to other
// conversions.
std::uint64_t PreviewModel::HeardFrame() const {
  if (!stream) return cursor;
  if (auditionCell >= 0) return auditionFrame;
  return FrameHeardAt(stream->FramesPlayed(), Frames());
}

std::uint64_t PreviewModel::FrameHeardAt(std::uint64_t streamFrame, std::uint64_t frames) const {
  // Before basePlayed after a replacement: the frames leading to baseFrame.
  const auto played = static_cast<std::int64_t>(streamFrame) - static_cast<std::int64_t>(basePlayed);
  if (loop && loopEnd > loopStart && baseFrame >= loopStart && baseFrame < loopEnd) {
    const auto length = static_cast<std::int64_t>(loopEnd - loopStart);
    // For a loop from 1000 to 1882 and base 1500, 500 frames played give 1118. At -600 the
    // remainder is -100, as C++ keeps the sign, and adding the length gives 1782.
    const std::int64_t at = (static_cast<std::int64_t>(baseFrame - loopStart) + played) % length;
    return loopStart + static_cast<std::uint64_t>(at < 0 ? at + length : at);
  }
  const std::int64_t at = std::max<std::int64_t>(0, static_cast<std::int64_t>(baseFrame) + played);
  return std::min(static_cast<std::uint64_t>(at), frames == 0 ? 0 : frames - 1);
}

void PreviewModel::Play() {
  if (stream || !source) return;
  // At the last frame there is nothing left to hear, so playing begins again from the start; with
  // a loop, Pull moves into the range itself.
  if (cursor + 1 >= Frames() && !loop) cursor = 0;
  StartStream(cursor);
  Notify();
}

void PreviewModel::Stop() {
  if (!stream) return;
  // Stopped first: the stream then counts exactly the frames heard.
  stream->Stop();
  // Read before StopStream, because without a stream HeardFrame just returns the old cursor.
  if (auditionCell < 0) cursor = HeardFrame();
  else cursor = auditionFrame;
  auditionCell = -1;
  StopStream();
  ClampView();
  Notify();
}

void PreviewModel::SetLoop(bool on) {
  // Without a stream the flag is enough, as StartStream reads it; during an audition the range in
  // use is the cell's and must stay.
  if (!stream || auditionCell >= 0) {
    loop = on;
    return;
  }
  SetLoopRange(on);
  Notify();
}

void PreviewModel::SetLoopRange(bool on) {
  const std::uint64_t frames = Frames();
  // What the output holds beyond a few milliseconds is written over from
  // the frame it would have played there (under the loop it was pulled
  // with), so the new range is heard at once; failing that, what is held
  // plays out and the range holds from there.
  stream->Replace(kReplaceKeep, [&](std::optional<std::uint64_t> from) {
    const std::uint64_t at = from ? *from : stream->FramesPlayed();
    // Worked out under the old loop range, before the lines below replace it.
    std::uint64_t heard = FrameHeardAt(at, frames);
    std::lock_guard lock(playMutex);
    loop = on;
    loopStart = viewStart;
    loopEnd = on ? viewStart + viewFrames : 0;
    if (from) {
      // Outside a new range the loop starts at its beginning.
      if (on && (heard < loopStart || heard >= loopEnd)) heard = loopStart;
      if (playSource) playSource->Seek(heard);
    }
    baseFrame = heard;
    basePlayed = at;
  });
}

void PreviewModel::Tick() {
  if (!stream) return;
  if (const auto failure = stream->Failure()) {
    audioProblem = audio::AudioErrorText(failure->Code);
    Stop();
    return;
  }
  if (auditionCell >= 0) {
    const preview::PlayFormat f = Format();
    const auto cellFrames = static_cast<std::uint64_t>(kAuditionSeconds * f.Rate);
    const std::uint64_t played = stream->FramesPlayed();
    // Tested in this order because the unsigned difference would wrap if played were the smaller.
    if (played < auditionPlayed || played - auditionPlayed < cellFrames) return;
    const auto next = static_cast<std::size_t>(auditionCell + 1);
    if (next >= sweep.size()) {
      Stop();
      return;
    }
    if (!StartAuditionCell(next)) Stop();
    return;
  }
  const std::uint64_t heard = HeardFrame();
  // Polls without waiting. Stop comes last, after the cursor has been brought up to date.
  const bool ended = !loop && stream->WaitDrained(0ms);
  if (heard != cursor) {
    cursor = heard;
    // The view stays still while the cursor crosses it and moves once the cursor leaves.
    if (cursor < viewStart || cursor >= viewStart + viewFrames) {
      ClampView();
      RecomputeView();
    }
    Notify();
  }
  if (ended) Stop();
}

void PreviewModel::NoteAudioProbe(std::string text) {
  // With a stream open, or with no output at all, the message already set says more than a probe.
  if (stream || output == nullptr) return;
  audioProblem = std::move(text);
  Notify();
}

std::uint64_t PreviewModel::Underruns() const { return pastUnderruns + (stream ? stream->Underruns() : 0); }

}  // namespace sonalt
