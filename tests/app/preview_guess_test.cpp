// The preview's guess list and scan strip without a window: which readings
// the panel can say, the rows for a file with a known piece of sound in it,
// a click on a row the panel can say going back to the dialog, one it
// cannot say shown and played in the panel's place, and a click on an
// audio region moving the cursor there.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "app/preview_guess.h"
#include "platform/audio/fake_audio_output.h"

namespace sonalt {
namespace {

using namespace std::chrono_literals;

Reading R(SampleEncoding e, std::uint16_t bits, bool isSigned, ByteOrder order, std::uint16_t channels,
          std::uint64_t skip = 0, unsigned offsetBits = 0) {
  return {e, bits, isSigned, order, channels, skip, offsetBits};
}

constexpr auto pcm = SampleEncoding::pcm;
constexpr auto le = ByteOrder::little;
constexpr auto be = ByteOrder::big;

TEST(ReadingPanelTest, ThePanelSaysItsFiveStatesWithAnyOffsetAndSkipInItsFieldsAndNothingElse) {
  struct Case {
    Reading In;
    std::optional<PanelState> State;
  };
  const std::uint32_t f = 22050;
  const Case cases[] = {
      {R(pcm, 16, true, le, 1, 7, 3), ConsistentPanelState(ChannelMode::mono, 16, f)},
      {R(pcm, 16, true, le, 2), ConsistentPanelState(ChannelMode::stereo, 16, f)},
      {R(pcm, 8, false, le, 1, 1, 16), ConsistentPanelState(ChannelMode::mono, 8, f)},
      {R(pcm, 8, false, be, 2), ConsistentPanelState(ChannelMode::stereo, 8, f)},  // one byte: no order
      {R(SampleEncoding::adpcm, 4, true, le, 2), ConsistentPanelState(ChannelMode::stereo, 4, f)},
      {R(SampleEncoding::adpcm, 4, true, le, 1), std::nullopt},
      {R(pcm, 16, true, be, 2), std::nullopt},
      {R(pcm, 8, true, le, 1), std::nullopt},
      {R(pcm, 24, true, le, 2), std::nullopt},
      {R(pcm, 32, true, le, 1), std::nullopt},
      {R(SampleEncoding::ieeeFloat, 32, true, le, 1), std::nullopt},
      {R(SampleEncoding::ulaw, 8, true, le, 1), std::nullopt},
      {R(SampleEncoding::alaw, 8, true, le, 2), std::nullopt},
      {R(pcm, 16, true, le, 3), std::nullopt},
      {R(pcm, 16, true, le, 1, kMaxPanelSkip + 1), std::nullopt},
      {R(pcm, 16, true, le, 1, 0, 17), std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<PanelReading> got = PanelOfReading(c.In, f);
    ASSERT_EQ(got.has_value(), c.State.has_value()) << ReadingText(c.In);
    if (!got) continue;
    EXPECT_EQ(got->State, *c.State) << ReadingText(c.In);
    EXPECT_EQ(got->OffsetBits, c.In.OffsetBits);
    EXPECT_EQ(got->Skip, c.In.Skip);
    // The inverse of the panel's own mapping.
    const WaveFormat back = FormatOfPanel(got->State, f);
    EXPECT_EQ(back.Channels, c.In.Channels);
    EXPECT_EQ(back.Bits, c.In.Bits);
  }
}

TEST(ReadingPanelTest, AReadingsConversionKeepsItsAlignmentNearThePanelsSkipAndTakesAiffWhereWavCannotSayIt) {
  struct Case {
    Reading In;
    std::uint64_t PanelSkip;
    std::uint64_t Skip;
    FileType Type;
  };
  const Case cases[] = {
      {R(pcm, 16, true, le, 2, 100003), 0, 3, FileType::wav},          // frame of 4: 100003 % 4
      {R(pcm, 24, true, be, 2, 100003), 0, 100003 % 6, FileType::aiff},
      {R(pcm, 16, true, le, 2, 100003), 44, 47, FileType::wav},        // at or after the panel's skip
      {R(pcm, 16, true, le, 2, 100001), 46, 49, FileType::wav},        // 45 would come before it
      {R(pcm, 16, true, le, 1, 10), 20, 10, FileType::wav},            // before the panel's skip: as it is
      {R(pcm, 8, true, le, 1, 5000), 0, 0, FileType::aiff},
      {R(SampleEncoding::ieeeFloat, 32, true, le, 1, 4099), 0, 3, FileType::wav},
      {R(SampleEncoding::adpcm, 4, true, le, 2, 3000), 0, 3000, FileType::wav},  // blocks stay put
  };
  for (const Case& c : cases) {
    Conversion panel;
    panel.Skip = c.PanelSkip;
    panel.Format.SampleRate = 16000;
    const Conversion got = ConversionOfReading(c.In, panel);
    EXPECT_EQ(got.Skip, c.Skip) << ReadingText(c.In) << " from " << c.In.Skip;
    EXPECT_EQ(got.Type, c.Type) << ReadingText(c.In);
    EXPECT_EQ(got.Format.SampleRate, 16000u);
    Reading same = c.In;
    same.Skip = c.Skip;
    EXPECT_EQ(ReadingOfConversion(got), same) << ReadingText(c.In);
  }
}

// A piece that sounds like a signal: a few partials under a slow envelope.
std::vector<std::int32_t> Signal(std::size_t samples, unsigned channels, double fullScale) {
  std::vector<std::int32_t> out(samples * channels);
  for (std::size_t i = 0; i < samples; ++i) {
    for (unsigned ch = 0; ch < channels; ++ch) {
      const double t = static_cast<double>(i) / 8000.0 + ch * 0.37;
      const double v = 0.5 * std::sin(2 * M_PI * 220 * t) + 0.25 * std::sin(2 * M_PI * 331 * t + ch) +
                       0.12 * std::sin(2 * M_PI * 887 * t);
      out[i * channels + ch] = static_cast<std::int32_t>(std::lround(v * (0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t)) * fullScale));
    }
  }
  return out;
}

void Put(std::vector<std::uint8_t>& bytes, std::size_t at, std::int32_t v, unsigned width, ByteOrder order) {
  for (unsigned b = 0; b < width; ++b) {
    const auto byte = static_cast<std::uint8_t>((static_cast<std::uint32_t>(v) >> (8 * b)) & 0xFF);
    bytes[at + (order == le ? b : width - 1 - b)] = byte;
  }
}

// The UI thread's queue, drained by the test.
class Queue {
 public:
  PreviewModel::Poster Poster() {
    return [this](std::function<void()> fn) {
      std::lock_guard lock(mutex);
      items.push_back(std::move(fn));
    };
  }
  // Runs what was posted until done() (at most 30 s).
  bool DrainUntil(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!done() && std::chrono::steady_clock::now() < until) {
      std::function<void()> fn;
      {
        std::lock_guard lock(mutex);
        if (!items.empty()) {
          fn = std::move(items.front());
          items.pop_front();
        }
      }
      if (fn) fn();
      else std::this_thread::sleep_for(1ms);
    }
    return done();
  }

 private:
  std::mutex mutex;
  std::deque<std::function<void()>> items;
};

class PreviewGuessTest : public testing::Test {
 protected:
  // Random bytes, zeros, then the piece at pieceAt, then random bytes.
  void Write(const Reading& piece, std::size_t frames) {
    std::mt19937 random(7);
    const unsigned width = SampleBytes(piece);
    bytes.assign(kPieceAt + frames * FrameBytes(piece) + 200000, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (i < 60000 || i >= kPieceAt + frames * FrameBytes(piece)) bytes[i] = static_cast<std::uint8_t>(random());
    }
    const auto samples = Signal(frames, piece.Channels, std::ldexp(1.0, 8 * static_cast<int>(width) - 1) - 1);
    for (std::size_t i = 0; i < samples.size(); ++i) Put(bytes, kPieceAt + i * width, samples[i], width, piece.Order);
    path = TempPath("input");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // Of this test alone: ctest runs the tests at once.
  static std::string TempPath(const char* what) {
    const std::string test = testing::UnitTest::GetInstance()->current_test_info()->name();
    return (std::filesystem::path(testing::TempDir()) / ("preview_guess_" + test + "_" + what + ".bin")).string();
  }
  // The panel's mono 16-bit state at 8000 Hz, nothing skipped.
  PreviewTarget Panel(std::uint64_t skip = 0) const {
    Conversion c;
    c.Format = FormatOfPanel(*ConsistentPanelState(ChannelMode::mono, 16, 8000), 8000);
    c.Skip = skip;
    return {path, c};
  }
  // Points the model at the panel, the cursor into the piece, and waits for the rows.
  void GuessInsidePiece() {
    model.SetTarget(Panel());
    guess.Follow();
    ASSERT_TRUE(queue.DrainUntil([&] { return !guess.Busy() && !model.Busy(); }));
    model.Seek((kPieceAt + 40000) / 2);
    guess.Follow();
    ASSERT_TRUE(queue.DrainUntil([&] { return !guess.Busy() && !model.Busy(); }));
    ASSERT_FALSE(guess.Rows().empty());
  }

  static constexpr std::size_t kPieceAt = 100003;
  std::vector<std::uint8_t> bytes;
  std::string path;
  Queue queue;
  audio::FakeAudioOutput output;
  PreviewModel model{&output, queue.Poster()};
  PreviewGuess guess{model, queue.Poster()};
};

TEST_F(PreviewGuessTest, ARowThePanelCanSayGoesBackToTheDialogAsASweepCellDoes) {
  const Reading piece = R(pcm, 16, true, le, 2);
  Write(piece, 40000);
  std::optional<Conversion> chosen;
  model.Chosen = [&](const Conversion& c) { chosen = c; };
  GuessInsidePiece();
  const GuessRow top = guess.Rows().front();
  EXPECT_TRUE(guess.Audio());
  EXPECT_LE(guess.Rows().size(), PreviewGuess::kRows);
  EXPECT_EQ(top.Found.Reading.Channels, 2);
  EXPECT_EQ(top.Found.Reading.Bits, 16);
  EXPECT_EQ(top.Found.Reading.Order, le);
  EXPECT_EQ(top.Found.Reading.OffsetBits, 0u);
  EXPECT_EQ(top.Found.Reading.Skip % 2, kPieceAt % 2);  // a stereo reading one sample off counts
  for (std::size_t i = 1; i < guess.Rows().size(); ++i) EXPECT_GE(top.Found.Score, guess.Rows()[i].Found.Score);
  ASSERT_TRUE(top.Panel);

  guess.ChooseRow(0);
  ASSERT_TRUE(chosen);
  EXPECT_FALSE(model.Overriding());
  EXPECT_EQ(chosen->Format, FormatOfPanel(*ConsistentPanelState(ChannelMode::stereo, 16, 8000), 8000));
  EXPECT_EQ(chosen->OffsetBits, 0u);
  EXPECT_EQ(chosen->Skip, top.Converts.Skip);
  EXPECT_EQ(chosen->Skip % 2, kPieceAt % 2);
  EXPECT_LT(chosen->Skip, 4u);  // the whole file stays in view

  // A panel with another skip: the rows stay near it, on the piece's bytes.
  model.SetTarget(Panel(1000));
  guess.Follow();
  ASSERT_FALSE(guess.Rows().empty());
  EXPECT_EQ(guess.Rows().front().Found.Reading, top.Found.Reading);
  EXPECT_GE(guess.Rows().front().Converts.Skip, 1000u);
  EXPECT_LT(guess.Rows().front().Converts.Skip, 1004u);
  EXPECT_EQ(guess.Rows().front().Converts.Skip % 2, kPieceAt % 2);
}

TEST_F(PreviewGuessTest, ARowThePanelCannotSayIsShownAndPlayedInItsPlaceUntilThePanelChanges) {
  const Reading piece = R(pcm, 24, true, be, 2);
  Write(piece, 40000);
  int told = 0;
  model.Chosen = [&](const Conversion&) { ++told; };
  GuessInsidePiece();
  const GuessRow top = guess.Rows().front();
  EXPECT_EQ(top.Found.Reading.Bits, 24);
  EXPECT_EQ(top.Found.Reading.Order, be);
  EXPECT_EQ(top.Found.Reading.Channels, 2);
  EXPECT_EQ(top.Found.Reading.Skip % 3, kPieceAt % 3);
  ASSERT_FALSE(top.Panel);

  guess.ChooseRow(0);
  EXPECT_EQ(told, 0);  // nothing the panel could take
  ASSERT_TRUE(model.Overriding());
  EXPECT_EQ(model.Target().Describes, top.Converts);
  EXPECT_EQ(model.Told(), Panel());
  EXPECT_EQ(guess.OverridingRow(), 0);
  EXPECT_EQ(guess.Command(), "sonalt-cli convert --encoding pcm --bits 24 --channels 2 --container aiff --skip " +
                                 std::to_string(top.Converts.Skip) + " --rate 8000 " + path);
  EXPECT_EQ(model.Format().Bits, 24u);
  EXPECT_EQ(model.Format().Order, be);
  ASSERT_TRUE(queue.DrainUntil([&] { return !model.Busy(); }));
  ASSERT_TRUE(model.OverviewResult());
  ASSERT_TRUE(model.ZoomResult());
  // Drawn with its own format: each column of the zoomed view holds the
  // top 16 bits of its big-endian 24-bit samples.
  const WaveColumns& zoom = *model.ZoomResult();
  ASSERT_GT(zoom.Columns.Columns, 10u);
  for (std::uint32_t c : {0u, zoom.Columns.Columns / 2}) {
    const std::uint64_t first = zoom.FirstFrame + preview::ColumnStart(zoom.Frames, zoom.Columns.Columns, c);
    const std::uint64_t end = zoom.FirstFrame + preview::ColumnStart(zoom.Frames, zoom.Columns.Columns, c + 1);
    for (unsigned ch = 0; ch < 2; ++ch) {
      preview::MinMax want;
      for (std::uint64_t f = first; f < end; ++f) {
        const std::size_t at = top.Converts.Skip + f * 6 + ch * 3;
        const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]));
        want.Min = std::min(want.Min, v);
        want.Max = std::max(want.Max, v);
      }
      EXPECT_EQ(zoom.Columns.At(c, ch), want) << "column " << c << " channel " << ch;
    }
  }
  // Played with it: the server gets the bytes as they stand, big-endian.
  model.Play();
  ASSERT_NE(output.Current(), nullptr);
  EXPECT_EQ(output.Current()->Format().Format, audio::SampleFormat::s24be);
  output.Current()->Advance(1000);
  const std::vector<std::uint8_t>& played = output.Current()->Played();
  ASSERT_EQ(played.size(), 6000u);
  const std::uint64_t at = top.Converts.Skip;
  const auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end(), played.begin(), played.end());
  EXPECT_EQ((it - bytes.begin() - static_cast<std::ptrdiff_t>(at)) % 6, 0);
  EXPECT_NE(it, bytes.end());
  model.Stop();

  // The same panel told again keeps it; a changed panel ends it.
  model.SetTarget(Panel());
  EXPECT_TRUE(model.Overriding());
  model.SetTarget(Panel(2));
  EXPECT_FALSE(model.Overriding());
  EXPECT_EQ(model.Target(), Panel(2));
  EXPECT_EQ(guess.Command(), "");
}

TEST_F(PreviewGuessTest, TheScanFindsThePieceAndAClickOnItMovesTheCursorToItsStart) {
  const Reading piece = R(pcm, 16, true, le, 1);
  Write(piece, 40000);
  model.SetTarget(Panel());
  guess.Follow();
  ASSERT_TRUE(queue.DrainUntil([&] { return !guess.Busy() && !model.Busy(); }));
  EXPECT_EQ(guess.ScannedSize(), bytes.size());
  const auto& regions = guess.Regions();
  ASSERT_FALSE(regions.empty());
  EXPECT_EQ(regions.front().Start, 0u);
  EXPECT_EQ(regions.back().End, bytes.size());
  std::size_t audio = regions.size();
  for (std::size_t i = 0; i < regions.size(); ++i) {
    if (regions[i].Kind == RegionKind::audio) audio = i;
    if (i > 0) {
      EXPECT_EQ(regions[i].Start, regions[i - 1].End);
    }
  }
  ASSERT_LT(audio, regions.size());
  const Region& found = regions[audio];
  EXPECT_LE(found.Start, kPieceAt + 4096);
  EXPECT_GE(found.Start + 4096, kPieceAt);
  // Elsewhere nothing moves; on the audio the cursor goes to its first sample.
  const std::uint64_t before = model.Cursor();
  guess.ChooseRegion(audio == 0 ? 1 : 0);
  EXPECT_EQ(model.Cursor(), before);
  guess.ChooseRegion(audio);
  const std::uint64_t start = found.Best ? found.Best->Skip : found.Start;
  EXPECT_EQ(model.Cursor(), start / 2);
  EXPECT_LE(model.CursorInput(), start);
  EXPECT_GT(model.CursorInput() + 2, start);
}

TEST_F(PreviewGuessTest, AnotherFileDropsTheRowsAndRegionsOfTheOld) {
  Write(R(pcm, 16, true, le, 1), 16000);
  GuessInsidePiece();
  ASSERT_FALSE(guess.Regions().empty());
  const std::string old = path;
  path = TempPath("other");
  std::ofstream(path, std::ios::binary).write("\0\0\0\0", 4);
  model.SetTarget(Panel());
  guess.Follow();
  EXPECT_TRUE(guess.Rows().empty());
  EXPECT_TRUE(guess.Regions().empty());
  ASSERT_TRUE(queue.DrainUntil([&] { return !guess.Busy() && !model.Busy(); }));
  EXPECT_TRUE(guess.Rows().empty());  // too short to guess
  ASSERT_EQ(guess.Regions().size(), 1u);
  EXPECT_EQ(guess.Regions().front().Kind, RegionKind::zeros);
}

}  // namespace
}  // namespace sonalt
