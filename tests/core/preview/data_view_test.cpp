// The data chunk read at any position equals what sonalt-cli convert
// writes, for the five panel states, bit offsets and leading-delete counts,
// and, for every format the header can declare, what the one producer
// writes in one pass.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/wave/wave_layout.h"
#include "core/preview/data_view.h"
#include "tests/cli/cli_test_support.h"
#include "tests/core/preview/converted.h"

namespace sonalt::preview {
namespace {

TEST(DataViewTest, EveryWindowOfTheDataIsWhatConvertWrites) {
  test::Converted converted;
  // 1001 bytes: an odd length, so states pad differently per skip.
  const test::Bytes input = test::TestBytes(1001, 7);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  for (const test::PanelCase& state : test::kPanelStates) {
    // The offsets stand on both sides of the byte bounds at 8 and 16, where whole-byte shifts and
    // bit shifts meet.
    for (std::uint32_t bits : {0u, 1u, 7u, 8u, 9u, 15u, 16u}) {
      for (std::uint32_t skip : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(testing::Message() << state.Name << ", offset " << bits << ", skip " << skip);
        const test::Bytes& expected = converted.Data(state, bits, skip);
        // Only the frame size is handed over, so the ADPCM state is viewed as 1-byte frames: its
        // data chunk is compared as bytes, not as sound.
        const DataView view(source, test::FrameConversion(skip, bits, state.BlockAlign));
        ASSERT_EQ(view.DataSize(), expected.size());
        // Nine bytes too many, so Read has to stop at the data's end and return the shorter count.
        // The spare bytes are cut off before the comparison.
        test::Bytes all(expected.size() + 9, 0xAA);
        ASSERT_EQ(view.Read(0, all), expected.size()) << "clipped to the data size";
        all.resize(expected.size());
        EXPECT_EQ(all, expected);
        // Windows that start at 0, 1, 2 (the delay's look-back), inside,
        // and in the pushed-out bits and padding at the end.
        const std::uint64_t n = expected.size();
        // The last three windows end exactly at n, so their full length must come back with
        // nothing clipped.
        for (const auto& [pos, len] : {std::pair<std::uint64_t, std::size_t>{1, 5}, {2, 64}, {333, 100},
                                       {n - 7, 7}, {n - 3, 3}, {n - 1, 1}}) {
          test::Bytes window(len);
          ASSERT_EQ(view.Read(pos, window), len) << "at " << pos;
          EXPECT_TRUE(std::equal(window.begin(), window.end(), expected.begin() + static_cast<std::ptrdiff_t>(pos)))
              << "window at " << pos << " of " << len;
        }
        // Starting right at the end is no error but an empty read.
        test::Bytes none(4);
        EXPECT_EQ(view.Read(n, none), 0u);
      }
    }
  }
}

// Formats by their frame: each pads to its own size (ADPCM to bytes).
struct FormatCase {
  const char* Name;
  WaveFormat Format;
};
// WideFormatsReadAsConvertWritesThem picks rows 3, 7, 8, 11 and 12 by index to go with its command
// lines, so new rows belong at the end.
const FormatCase kFormats[] = {
    {"stereo 4 bit ADPCM", {SampleEncoding::adpcm, 4, 2, 8000, {}}},
    {"stereo 8 bit", {SampleEncoding::pcm, 8, 2, 8000, {}}},
    {"stereo 16 bit", {SampleEncoding::pcm, 16, 2, 8000, {}}},
    {"mono 24 bit", {SampleEncoding::pcm, 24, 1, 8000, {}}},
    {"stereo 24 bit", {SampleEncoding::pcm, 24, 2, 8000, {}}},
    {"stereo 32 bit", {SampleEncoding::pcm, 32, 2, 8000, {}}},
    {"mono float", {SampleEncoding::ieeeFloat, 32, 1, 8000, {}}},
    {"stereo double", {SampleEncoding::ieeeFloat, 64, 2, 8000, {}}},
    {"stereo u-law", {SampleEncoding::ulaw, 8, 2, 8000, {}}},
    {"mono A-law", {SampleEncoding::alaw, 8, 1, 8000, {}}},
    {"6 channels 16 bit", {SampleEncoding::pcm, 16, 6, 8000, {}}},
    {"5 channels 24 bit", {SampleEncoding::pcm, 24, 5, 8000, {}}},
    {"16 channels double", {SampleEncoding::ieeeFloat, 64, 16, 8000, {}}},
};

// The data chunk as the producer writes it in one pass from the start.
class WholeSource final : public sonalt::ByteSource {
 public:
  // Holds a reference, so the bytes must outlive the source.
  explicit WholeSource(const test::Bytes& b) : bytes(b) {}
  // Gives what is left when dest is larger, then 0 once the bytes are used up. The position only
  // moves forward, so each pass needs a new source.
  std::size_t Read(std::span<std::uint8_t> dest) override {
    const std::size_t n = std::min(dest.size(), bytes.size() - at);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), n, dest.begin());
    at += n;
    return n;
  }

 private:
  const test::Bytes& bytes;
  std::size_t at = 0;
};

// Drains a fresh producer in pieces of at most 37 bytes, an odd size that does not line up with
// the frames, until it returns 0. What remains after the header is cut off is the data with its
// padding.
test::Bytes ProducedData(const test::Bytes& input, const Conversion& c, const ConversionPlan& plan) {
  WholeSource whole(input);
  ConversionProducer producer(c, plan, whole);
  // The 1024 spare bytes take the header and padding. The subspan below needs 37 bytes of room
  // even for the last, empty call, so what comes on top of the input's size may be 987 bytes at
  // most.
  test::Bytes out(input.size() + 1024);
  std::size_t n = 0;
  while (const std::size_t got = producer.Produce(std::span(out).subspan(n, 37))) n += got;
  out.resize(n);
  out.erase(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(producer.FirstHeader().size()));
  return out;
}

// The expected bytes come from a single front-to-back run of the producer, the view's from
// separate reads at each position. Both use the same plan, so a difference lies in how the view
// puts its bytes together.
TEST(DataViewTest, AnyPieceOfAnyFormatIsWhatTheProducerWritesInOnePass) {
  // 301 bytes: odd, prime, so the frames end at every remainder.
  const test::Bytes input = test::TestBytes(301, 5);
  const MemoryByteSource source(input);
  for (const FormatCase& f : kFormats) {
    for (unsigned bits = 0; bits <= kMaxOffsetBits; ++bits) {
      // Skip 300 leaves a single byte of the 301, so nearly the whole frame is padding in the wide
      // formats.
      for (std::uint64_t skip : {0u, 1u, 2u, 5u, 300u}) {
        // No length means all that is left. With skip 300 a length of 97 asks for more than there
        // is, and the plan must accept that too.
        for (std::optional<std::uint64_t> length : {std::optional<std::uint64_t>{}, std::optional<std::uint64_t>{97}}) {
          SCOPED_TRACE(testing::Message() << f.Name << ", offset " << bits << ", skip " << skip << ", length "
                                          << (length ? std::to_string(*length) : "all"));
          Conversion c{f.Format, bits, skip, length, ContainerChoice::automatic};
          const ConversionPlan plan = PlanConversion(c, input.size());
          ASSERT_EQ(plan.Refusal, ConversionRefusal::none) << plan.Reason;
          const test::Bytes expected = ProducedData(input, c, plan);
          const DataView view(source, c, plan);
          ASSERT_EQ(view.DataSize(), expected.size());
          EXPECT_EQ(view.Frames(), expected.size() / PadAlign(f.Format));
          // The input position depends on the skip alone, not on the bit offset, and is plain
          // addition even past the input's end: skip 300 gives 303.
          EXPECT_EQ(view.InputPositionOf(3), skip + 3);
          for (std::uint64_t pos = 0; pos < expected.size(); ++pos) {
            // 130 bytes is more than the widest frame here, 16 channels of 8 bytes or 128, so a
            // window can span a whole frame and its neighbours.
            for (std::size_t len : {1u, 3u, 130u}) {
              test::Bytes window(len, 0xAA);
              // Near the end the window is clipped: 4 bytes before it, a window of 130 must return
              // 4.
              const std::size_t want = std::min<std::size_t>(len, expected.size() - pos);
              ASSERT_EQ(view.Read(pos, window), want) << "at " << pos << " of " << len;
              ASSERT_TRUE(std::equal(window.begin(), window.begin() + static_cast<std::ptrdiff_t>(want),
                                     expected.begin() + static_cast<std::ptrdiff_t>(pos)))
                  << "window at " << pos << " of " << len;
            }
          }
        }
      }
    }
  }
}

TEST(DataViewTest, LongReadsFromAnywhereAreWhatTheProducerWrites) {
  // Reads beyond the small ones that share one input read with the bytes
  // before them, as the overview's.
  const test::Bytes input = test::TestBytes(70001, 8);
  const MemoryByteSource source(input);
  for (const FormatCase& f : kFormats) {
    for (unsigned bits : {0u, 5u, 16u}) {
      SCOPED_TRACE(testing::Message() << f.Name << ", offset " << bits);
      const Conversion c{f.Format, bits, 1, {}, ContainerChoice::automatic};
      const ConversionPlan plan = PlanConversion(c, input.size());
      const test::Bytes expected = ProducedData(input, c, plan);
      const DataView view(source, c, plan);
      // Each read runs from pos to the end, so even the last start leaves some 30000 bytes to
      // fetch in one call.
      for (std::uint64_t pos : {1u, 2u, 3u, 4097u, 39999u}) {
        test::Bytes got(expected.size() - pos);
        ASSERT_EQ(view.Read(pos, got), got.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + static_cast<std::ptrdiff_t>(pos))) << "from " << pos;
      }
    }
  }
}

TEST(DataViewTest, WideFormatsReadAsConvertWritesThem) {
  test::Converted converted;  // its folder and input file
  const test::Bytes input = test::TestBytes(1001, 9);
  converted.SetInput(input);
  const MemoryByteSource source(input);
  const auto dir = std::filesystem::path(converted.InputPath()).parent_path();
  struct Row {
    std::vector<std::string> Args;
    // A reference into kFormats, which lives as long as the program, so the rows copy no format.
    const FormatCase& Format;
  };
  // Each row's arguments must describe the same format as the kFormats entry beside them; the rate
  // of 8000 is added for all below.
  for (const Row& r : {Row{{"--encoding", "pcm", "--bits", "24", "--channels", "mono"}, kFormats[3]},
                       Row{{"--encoding", "float", "--bits", "64", "--channels", "stereo"}, kFormats[7]},
                       Row{{"--encoding", "ulaw", "--channels", "stereo"}, kFormats[8]},
                       Row{{"--encoding", "pcm", "--bits", "24", "--channels", "5"}, kFormats[11]},
                       Row{{"--encoding", "float", "--bits", "64", "--channels", "16"}, kFormats[12]}}) {
    // Offset, skip and length: nothing changed, a shift beyond one byte, a cut length with two
    // whole bytes of shift, and a skip that leaves one byte of the 1001.
    for (const auto& [bits, skip, length] : {std::tuple<unsigned, std::uint64_t, std::optional<std::uint64_t>>{0, 0, {}},
                                             {9, 5, {}}, {16, 2, 333}, {3, 1000, {}}}) {
      SCOPED_TRACE(testing::Message() << r.Format.Name << ", offset " << bits << ", skip " << skip);
      std::vector<std::string> args = {"convert", "-q", "--rate", "8000", "--offset-bits", std::to_string(bits),
                                       "--skip", std::to_string(skip), "--on-exists", "overwrite", "-o",
                                       (dir / "out").string()};
      if (length) args.insert(args.end(), {"--length", std::to_string(*length)});
      args.insert(args.end(), r.Args.begin(), r.Args.end());
      args.push_back(converted.InputPath());
      const auto run = cli_test::RunCli(args, dir.string());
      ASSERT_EQ(run.status, 0) << run.err;
      const test::Bytes wav = cli_test::ReadBytes((dir / "out" / "New_in.wav").string());
      const Conversion c{r.Format.Format, bits, skip, length, ContainerChoice::automatic};
      const DataView view(source, c, PlanConversion(c, input.size()));
      // Guards the next line, which counts back from the end of the file and would otherwise start
      // before its beginning.
      ASSERT_LE(view.DataSize(), wav.size());
      // Takes the data chunk to be the last thing in the file, so its bytes are the final
      // DataSize() ones and no chunk walk is needed.
      const test::Bytes expected(wav.end() - static_cast<std::ptrdiff_t>(view.DataSize()), wav.end());
      // The four bytes before the data must hold its size. A view with a wrong size would start at
      // the wrong place, and this check would show it.
      EXPECT_EQ(cli_test::Dword(wav, wav.size() - expected.size() - 4), expected.size()) << "the data chunk's size";
      for (std::uint64_t pos : {std::uint64_t{0}, std::uint64_t{1}, expected.size() / 2, expected.size() - 1}) {
        test::Bytes got(expected.size() - pos);
        ASSERT_EQ(view.Read(pos, got), got.size());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), expected.begin() + static_cast<std::ptrdiff_t>(pos))) << "from " << pos;
      }
    }
  }
}

TEST(DataViewTest, AFileReadsTheSameAsMemoryAndAShortFileIsAFailure) {
  test::Converted converted;
  const test::Bytes input = test::TestBytes(3000, 3);
  converted.SetInput(input);
  FileByteSource file(converted.InputPath());
  ASSERT_TRUE(file.IsOpen());
  EXPECT_EQ(file.Length(), input.size());
  // The same settings as Data gets below, in another order: skip 4, offset 11, and the 4-byte
  // frame of stereo 16 bit, which is entry 2 of kPanelStates.
  const DataView view(file, test::FrameConversion(4, 11, 4));
  // Runs the converter on the input file, so it has to come before the file is cut short below.
  const test::Bytes& expected = converted.Data(test::kPanelStates[2], 11, 4);
  test::Bytes got(expected.size());
  ASSERT_EQ(view.Read(0, got), got.size());
  EXPECT_EQ(got, expected);

  // The file shrinks under the view: the read fails instead of inventing bytes.
  std::filesystem::resize_file(converted.InputPath(), 100);
  test::Bytes window(64);
  // Position 500 is within the data the view was made for but past the 100 bytes now in the file.
  EXPECT_EQ(view.Read(500, window), 0u);
  EXPECT_FALSE(FileByteSource("/nonexistent/sonalt/input").IsOpen());

  // A leading-delete count that leaves nothing gives an empty view, not a
  // wrapped size.
  const MemoryByteSource memory(input);
  // The first skip equals the input's 3000 bytes, the second passes it, where 3000 - 4000 in
  // unsigned numbers would wrap. The offset of 5 bits must not bring back a byte for pushed-out
  // bits either.
  for (const Conversion& c : {test::FrameConversion(3000, 0, 4), test::FrameConversion(4000, 5, 2)}) {
    const DataView empty(memory, c);
    EXPECT_EQ(empty.DataSize(), 0u);
    EXPECT_EQ(empty.Read(0, window), 0u);
  }
}

}  // namespace
}  // namespace sonalt::preview
