/*
 * Checks the way from the panel's settings to a file header. Channel mode, bits and rate give a
 * consistent PanelState or nothing, and the text of the frequency field gives a rate.
 * FormatOfPanel then turns a state and a rate into a format, which goes through PlanWave and
 * WriteWaveHeader. The resulting bytes are compared with those CWaveHeader builds from the same
 * state, so the two ways of writing a header have to agree.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>
#include <string_view>

#include "core/wave/panel_state.h"
#include "core/wave/wave_header.h"
#include "core/wave/wave_layout.h"

namespace sonalt {
namespace {

using namespace std::string_view_literals;

TEST(ConsistentPanelStateTest, TheFiveStatesAndTheRefusals) {
  constexpr std::uint32_t f = 44100;
  struct Row {
    ChannelMode channels;
    int bits;
    std::optional<PanelState> expected;
  };
  // The last field is the transfer rate, the block size times the sample rate: 16-bit stereo gives
  // 4 x 44100 = 176400. Four bits mean ADPCM and exist in stereo only, with a block size of 1;
  // mono with 4 bits has no state.
  const Row kRows[] = {
      {ChannelMode::stereo, 4, PanelState{kDataTypeAdpcm, kChannelStereo, kBlockSize1, kResolution4, f}},
      {ChannelMode::stereo, 8, PanelState{kDataTypePcm, kChannelStereo, kBlockSize2, kResolution8, 2 * f}},
      {ChannelMode::stereo, 16, PanelState{kDataTypePcm, kChannelStereo, kBlockSize4, kResolution16, 4 * f}},
      {ChannelMode::mono, 8, PanelState{kDataTypePcm, kChannelMono, kBlockSize1, kResolution8, f}},
      {ChannelMode::mono, 16, PanelState{kDataTypePcm, kChannelMono, kBlockSize2, kResolution16, 2 * f}},
      {ChannelMode::mono, 4, std::nullopt},
      {ChannelMode::stereo, 12, std::nullopt},
      {ChannelMode::stereo, 0, std::nullopt},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << (row.channels == ChannelMode::stereo ? "stereo " : "mono ") << row.bits);
    EXPECT_EQ(ConsistentPanelState(row.channels, row.bits, f), row.expected);
  }
}

TEST(ConsistentPanelStateTest, ARateBeyondThirtyTwoBitsIsNeverWrapped) {
  // Wrapped, 4 x 1073742074 would be 1000, inside the field's range.
  EXPECT_EQ(ConsistentPanelState(ChannelMode::stereo, 16, 1073742074u)->TransRate, 4294967295u);
  // 2 x 2147483648 is exactly 2^32 and would wrap to 0.
  EXPECT_EQ(ConsistentPanelState(ChannelMode::stereo, 8, 2147483648u)->TransRate, 4294967295u);
  // The largest doubled rate that still fits: it must come out exact, not as the limit.
  EXPECT_EQ(ConsistentPanelState(ChannelMode::mono, 16, 2147483647u)->TransRate, 4294967294u);
}

TEST(FrequencyFieldValueTest, ShortTextsGiveEightThousand) {
  struct Row {
    std::string_view text;
    std::uint32_t value;
  };
  // Length, not value, selects the default: fewer than four bytes give 8000, so "800" becomes 8000
  // while "1000" stays 1000. From four bytes on, the leading digits count up to the first other
  // character, and none at all give 0. "4294975296x" is 2^32 + 8000 and would look like a
  // plausible 8000 if it wrapped.
  constexpr Row kRows[] = {
      {""sv, 8000},        {"0"sv, 8000},          {"800"sv, 8000},   {"8000"sv, 8000},
      {"1000"sv, 1000},    {"44100"sv, 44100},     {"044100"sv, 44100}, {"192000"sv, 192000},
      {"4294967295"sv, 4294967295u},
      {"4294967296"sv, 4294967295u},  // beyond 32 bits: the largest value, never wrapped to 0
      {"4294975296x"sv, 4294967295u},
      // Characters counted in Shift-JIS bytes: half-width katakana one,
      // full-width characters two.
      {"12ｱ"sv, 8000},     {"ｱ1"sv, 8000},         {"ｱｲｳｴ"sv, 0},      {"１２"sv, 0},
      {"12日"sv, 12},       {"１"sv, 8000},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(FrequencyFieldValue(row.text), row.value);
  }
}

TEST(BlockAlignOfBlockSizeTest, OneTwoFour) {
  EXPECT_EQ(BlockAlignOfBlockSize(kBlockSize1), 1);
  EXPECT_EQ(BlockAlignOfBlockSize(kBlockSize2), 2);
  EXPECT_EQ(BlockAlignOfBlockSize(kBlockSize4), 4);
}

// The format the panel gives must declare what the panel's own header
// record has always declared for the state: the same bytes, byte rate and
// block align included, also with a transfer rate typed by hand.
TEST(FormatOfPanelTest, DeclaresTheHeaderOfEachState) {
  struct Row {
    ChannelMode channels;
    int bits;
  };
  // Only combinations that have a consistent state may stand here, since the result is
  // dereferenced below without a check.
  constexpr Row kStates[] = {{ChannelMode::stereo, 4}, {ChannelMode::stereo, 8}, {ChannelMode::stereo, 16},
                             {ChannelMode::mono, 8}, {ChannelMode::mono, 16}};
  for (const Row& row : kStates) {
    for (const std::uint32_t rate : {44100u, 8000u}) {
      for (const std::optional<std::uint32_t> typed : {std::optional<std::uint32_t>{}, std::optional<std::uint32_t>{1000u}}) {
        PanelState panel = *ConsistentPanelState(row.channels, row.bits, rate);
        if (typed) panel.TransRate = *typed;
        SCOPED_TRACE(testing::Message() << row.bits << " bit, " << (panel.ChannelType == kChannelStereo ? "stereo" : "mono")
                                        << ", rate " << rate << ", transfer rate " << panel.TransRate);
        WaveRequest request;
        request.Format = FormatOfPanel(panel, rate);
        request.OffsetBits = 3;
        // 4001 is no multiple of 2 or 4, so the planned data size can differ from the request. The
        // header built for comparison therefore takes its size from the plan.
        request.DataLength = 4001;
        const WavePlan plan = PlanWave(request);
        ASSERT_EQ(plan.Refusal, PlanRefusal::none) << plan.Reason;
        std::array<std::uint8_t, kMaxWaveHeaderBytes> fresh{};
        const std::size_t n = WriteWaveHeader(plan.Layout, fresh);

        const bool adpcm = panel.DataType == kDataTypeAdpcm;
        const int base = adpcm ? kAdpcmBaseSize : kPcmBaseSize;
        CWaveHeader h;
        h.FormatTag = adpcm ? 2 : 1;
        h.Channels = panel.ChannelType == kChannelStereo ? 2 : 1;
        h.BitsPerSample = static_cast<std::uint16_t>(row.bits);
        h.SampleRate = rate;
        // Taken from the panel, not worked out from the rate: with 1000 typed, both headers must
        // declare 1000 even where 16-bit stereo at 44100 Hz would give 176400.
        h.ByteRate = panel.TransRate;
        h.BlockAlign = static_cast<std::uint16_t>(std::max(1, h.Channels * row.bits / 8));
        h.DataSize = static_cast<std::uint32_t>(plan.Sizes->DataSize);
        // The fields have to be filled in before this call, and the block align is adjusted after
        // it, before the bytes are copied out.
        h.BuildHeader(base);
        h.SetAdpcmBlockAlign(h.Channels == 2);
        std::array<std::uint8_t, kAdpcmHeaderBytes> old{};
        const std::size_t m = h.CopyFileHeader(old, base);
        // Only the bytes written are compared, and vectors of different length are unequal, so
        // this checks the header's size as well.
        EXPECT_EQ(std::vector<std::uint8_t>(fresh.begin(), fresh.begin() + static_cast<std::ptrdiff_t>(n)),
                  std::vector<std::uint8_t>(old.begin(), old.begin() + static_cast<std::ptrdiff_t>(m)));
      }
    }
  }
}

}  // namespace
}  // namespace sonalt
