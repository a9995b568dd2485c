/*
 * Runs two background jobs on the file the model was told of: one ranks readings of the bytes from
 * the cursor on, the other splits the whole file into regions. Follow drives both: it compares the
 * model's path and cursor with those last used and starts what is out of date. A job carries the
 * generation it began under and hands its result to post; the posted step drops it if the file has
 * changed since, and otherwise stores it and calls Changed. ChooseRow and ChooseRegion send the
 * user's pick back to the model.
 */
#include "app/preview_guess.h"

#include <algorithm>

#include "app/app_messages.h"
#include "core/preview/sweep.h"
#include "core/text/messages.h"
#include "core/text/shell_word.h"

namespace sonalt {

namespace {

// The scan reads this much at a time (whole pairs of blocks, as
// ClassifyBlocks wants them).
constexpr std::size_t kScanWindow = std::size_t{1} << 20;
static_assert(kScanWindow % (2 * kScanBlockBytes) == 0);

// Thrown by the source once the scan's result would be dropped: the
// regions' guesses give way to the next file, or to the window closing.
struct GivenUp {};

// Feeds BuildRegions from the file. A return of 0 means past the end or a failed read, so a stale
// scan has to leave by throwing GivenUp, which StartScan catches.
class FileScan final : public ScanSource {
 public:
  FileScan(const preview::FileByteSource& f, std::function<bool()> givenUp) : file(f), stale(std::move(givenUp)) {}
  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) override {
    if (stale()) throw GivenUp{};
    if (offset >= file.Length()) return 0;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(dest.size(), file.Length() - offset));
    return file.ReadAt(offset, dest.first(n)) ? n : 0;
  }

 private:
  const preview::FileByteSource& file;
  std::function<bool()> stale;
};

// [start, start + bytes) of the file, the cursor's byte at or near its
// start, never past the end.
Guess GuessAt(const preview::FileByteSource& file, std::uint64_t at, std::uint64_t range) {
  const std::uint64_t size = file.Length();
  const std::uint64_t bytes = std::min(range, size);
  // Near the end the range slides back instead of shrinking: in a 100,000-byte file with the
  // cursor at 90,000 and a range of 65,536, it starts at 34,464.
  const std::uint64_t start = std::min(at, size - bytes);
  std::vector<std::vector<std::uint8_t>> held;
  const std::vector<ByteWindow> where = GuessWindows(bytes);
  for (const ByteWindow& w : where) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(w.Length));
    // One unreadable window gives up the whole guess, which leaves the list empty.
    if (!file.ReadAt(start + w.Offset, data)) return {};
    held.push_back(std::move(data));
  }
  const std::vector<std::span<const std::uint8_t>> windows(held.begin(), held.end());
  return GuessReadings(where, windows, start, PreviewGuess::kRows);
}

}  // namespace

// The sign is named for PCM alone, and the byte order where a sample takes more than one byte.
std::string ReadingText(const Reading& r) {
  std::string text;
  switch (r.Encoding) {
    case SampleEncoding::pcm: text = "PCM"; break;
    case SampleEncoding::adpcm: text = "ADPCM"; break;
    case SampleEncoding::ulaw: text = "u-law"; break;
    case SampleEncoding::alaw: text = "A-law"; break;
    case SampleEncoding::ieeeFloat: text = Text(AppMessageId::guessFloat); break;
  }
  text += " " + FormatText(Text(AppMessageId::guessBits), {std::to_string(r.Bits)});
  if (r.Encoding == SampleEncoding::pcm) text += " " + std::string(Text(r.Signed ? AppMessageId::guessSigned : AppMessageId::guessUnsigned));
  if (SampleBytes(r) > 1) text += " " + std::string(Text(r.Order == ByteOrder::little ? AppMessageId::guessLittle : AppMessageId::guessBig));
  return text + " " + FormatText(Text(AppMessageId::guessChannels), {std::to_string(r.Channels)});
}

std::string ConvertCommand(const Conversion& c, const std::string& path) {
  std::string out = "sonalt-cli convert";
  for (const std::string& w : ReadingOptions(ReadingOfConversion(c))) out += " " + w;
  return out + " --rate " + std::to_string(c.Format.SampleRate) + " " + ShellWord(path);
}

PreviewGuess::PreviewGuess(PreviewModel& m, Poster poster) : model(m), post(std::move(poster)) {}

PreviewGuess::~PreviewGuess() {
  // Posted steps share this flag and return before touching members that may be gone. The
  // generation set next matches no job's, so what still runs gives up early.
  alive->store(false);
  liveGeneration.store(~std::uint64_t{0});
}

void PreviewGuess::Follow() {
  const PreviewTarget& told = model.Told();
  if (told.Path != path) {
    path = told.Path;
    liveGeneration.store(++generation);
    found = {};
    rows.clear();
    regions.clear();
    audio = false;
    scannedSize = 0;
    guessedAt.reset();
    if (!path.empty()) StartScan();
    if (Changed) Changed();
  }
  if (path.empty() || model.Frames() == 0) return;
  const std::uint64_t at = model.CursorInput();
  // Measured from the last guessed position, not the last cursor, so small steps add up to a new
  // guess. Subtracting the smaller from the larger keeps the unsigned difference from wrapping.
  const bool moved = !guessedAt || (at > *guessedAt ? at - *guessedAt : *guessedAt - at) >= kScanBlockBytes;
  if (moved) {
    StartGuess();
  } else if (told.Describes != rowsPanel && !found.Ranked.empty()) {
    // The rows' conversions take the panel's rate and stay near its skip.
    BuildRows();
    if (Changed) Changed();
  }
}

void PreviewGuess::BuildRows() {
  rowsPanel = model.Told().Describes;
  rows.clear();
  for (const Hypothesis& h : found.Ranked) {
    GuessRow row{h, std::nullopt, ConversionOfReading(h.Reading, rowsPanel), ReadingText(h.Reading)};
    // Taken from Converts rather than h.Reading, so the panel's settings describe the conversion
    // this row shows. Without a value, ChooseRow overrides the preview instead.
    row.Panel = PanelOfReading(ReadingOfConversion(row.Converts), rowsPanel.Format.SampleRate);
    rows.push_back(std::move(row));
  }
  audio = found.Audio;
}

void PreviewGuess::StartGuess() {
  // A request during a running job is only noted. When the result arrives, Follow guesses from
  // wherever the cursor is by then, so positions in between are skipped.
  if (guessRunning) {
    guessAgain = true;
    return;
  }
  guessRunning = true;
  guessAgain = false;
  const std::uint64_t at = model.CursorInput();
  guessedAt = at;
  const std::uint64_t gen = generation;
  guessLane.Post([this, flag = alive, gen, at, p = path] {
    Guess g;
    if (liveGeneration.load() == gen) {
      const preview::FileByteSource file(p);
      if (file.IsOpen()) g = GuessAt(file, at, kGuessRange);
    }
    post([this, flag, gen, g = std::move(g)]() mutable {
      if (!flag->load()) return;
      guessRunning = false;
      // The path change cleared guessedAt, so Follow starts the guess for the new file;
      // guessRunning must be false by now or it would merely be noted again.
      if (gen != generation) return Follow();
      found = std::move(g);
      BuildRows();
      if (Changed) Changed();
      if (guessAgain) {
        guessAgain = false;
        guessedAt.reset();
        Follow();
      }
    });
  });
}

void PreviewGuess::StartScan() {
  if (scanRunning) {
    scanAgain = true;
    return;
  }
  scanRunning = true;
  scanAgain = false;
  const std::uint64_t gen = generation;
  scanLane.Post([this, flag = alive, gen, p = path] {
    std::vector<Region> split;
    std::uint64_t size = 0;
    const preview::FileByteSource file(p);
    if (file.IsOpen() && file.Length() > 0) {
      size = file.Length();
      RegionBuilder builder;
      std::vector<std::uint8_t> window;
      std::vector<BlockLook> looks;
      bool whole = true;
      for (std::uint64_t at = 0; at < size && whole; at += kScanWindow) {
        if (liveGeneration.load() != gen) {
          whole = false;
          break;
        }
        window.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kScanWindow, size - at)));
        // A failed read ends the loop and leaves split empty; the size is still reported.
        whole = file.ReadAt(at, window);
        looks.clear();
        if (whole) ClassifyBlocks(window, looks);
        builder.Add(looks);
      }
      if (whole) {
        FileScan source(file, [this, gen] { return liveGeneration.load() != gen; });
        try {
          // The minimum shrinks with a small file: 5,000 bytes give a minimum of 5,000.
          split = BuildRegions(builder, size, source, std::min(kMinRegion, size));
        } catch (const GivenUp&) {
          // The result is still posted below, because that step clears scanRunning.
          split.clear();
        }
      }
    }
    post([this, flag, gen, size, split = std::move(split)]() mutable {
      if (!flag->load()) return;
      scanRunning = false;
      if (gen != generation || scanAgain) {
        scanAgain = false;
        if (!path.empty()) StartScan();
        return;
      }
      regions = std::move(split);
      scannedSize = size;
      if (Changed) Changed();
    });
  });
}

void PreviewGuess::ChooseRow(std::size_t index) {
  if (index >= rows.size()) return;
  const GuessRow& row = rows[index];
  if (!row.Panel) {
    model.Override(row.Converts);
    return;
  }
  // SetTarget ignores the told target while an override stands, so a row equal to the panel's
  // present settings would otherwise leave the override showing.
  model.EndOverride();
  if (!model.Chosen) return;
  Conversion chosen;
  chosen.Format = FormatOfPanel(row.Panel->State, model.Told().Describes.Format.SampleRate);
  chosen.OffsetBits = row.Panel->OffsetBits;
  chosen.Skip = row.Panel->Skip;
  model.Chosen(chosen);
}

// Found by comparing conversions, not by a stored index, so it holds after BuildRows has replaced
// the rows.
int PreviewGuess::OverridingRow() const {
  if (!model.Overriding()) return -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].Converts == model.Target().Describes) return static_cast<int>(i);
  }
  return -1;
}

std::string PreviewGuess::Command() const {
  return model.Overriding() ? ConvertCommand(model.Target().Describes, model.Told().Path) : std::string();
}

void PreviewGuess::ChooseRegion(std::size_t index) {
  if (index >= regions.size() || regions[index].Kind != RegionKind::audio) return;
  const Region& r = regions[index];
  // The samples may start after the region does. With the region at 4096, its best skip at 4100
  // and a shown skip of 44, the data position is 4056: frame 1014 of 16-bit stereo.
  const std::uint64_t input = r.Best ? std::max(r.Best->Skip, r.Start) : r.Start;
  const Conversion& shown = model.Target().Describes;
  const std::uint64_t pos = input > shown.Skip ? input - shown.Skip : 0;
  model.Seek(preview::FrameAtDataPosition(shown.Format, pos));
}

}  // namespace sonalt
