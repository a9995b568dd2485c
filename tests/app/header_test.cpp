// SetHeaderFromPanel: the header fields it fills from the panel and its
// three refusals.

#include <string>
#include <vector>

#include "tests/app/dialog_fixture.h"

namespace sonalt::testing {
namespace {

// One panel state and the header expected from it. In the plain rows blockAlign is channels *
// bitsPerSample / 8 and byteRate is sampleRate * blockAlign: stereo16 gives 2 * 16 / 8 = 4 and
// 44100 * 4 = 176400.
struct FieldsRow {
  const char* name;
  std::vector<int> clicks;  // from the fresh mono 16 bit at 44100
  const char* frequency;    // "" keeps 44100
  const char* offset;
  std::uint16_t formatTag, channels, bitsPerSample, blockAlign;
  std::uint32_t sampleRate, byteRate;
  std::uint8_t offsetBits;
};

TEST_F(MainDialogTest, HeaderFieldsFollowThePanel) {
  // clang-format off
  const FieldsRow rows[] = {
      {"mono16", {}, "", "0", 1, 1, 16, 2, 44100, 88200, 0},
      {"stereo16", {kRadioStereoId}, "", "16", 1, 2, 16, 4, 44100, 176400, 16},
      {"stereo8", {kRadioStereoId, kRadio8BitId}, "", "08", 1, 2, 8, 2, 44100, 88200, 8},
      {"mono8", {kRadio8BitId}, "", "1", 1, 1, 8, 1, 44100, 44100, 1},
      {"adpcm", {kRadioAdpcmId}, "", "0", 2, 2, 4, 1, 44100, 44100, 0},
      // 800 is written as it stands, while the rate took 8000 for it.
      {"short_frequency", {}, "800", "0", 1, 1, 16, 2, 800, 16000, 0},
      {"leading_zero", {}, "044100", "0", 1, 1, 16, 2, 44100, 88200, 0},
      {"zero", {}, "0", "0", 1, 1, 16, 2, 0, 16000, 0},
  };
  // clang-format on
  for (const FieldsRow& row : rows) {
    SCOPED_TRACE(row.name);
    Open();
    for (int id : row.clicks) dialog->UserClick(id);
    if (*row.frequency) dialog->UserSetText(kFrequencyComboId, row.frequency);
    dialog->UserSetText(kOffsetComboId, row.offset);
    ASSERT_TRUE(dialog->SetHeaderFromPanel());
    const CWaveHeader& h = dialog->WaveHeader;
    EXPECT_EQ(h.FormatTag, row.formatTag);
    EXPECT_EQ(h.Channels, row.channels);
    EXPECT_EQ(h.BitsPerSample, row.bitsPerSample);
    EXPECT_EQ(h.BlockAlign, row.blockAlign);
    EXPECT_EQ(h.SampleRate, row.sampleRate);
    EXPECT_EQ(h.ByteRate, row.byteRate);
    // The run's one description says the same.
    const Conversion run = dialog->PanelConversion(dialog->InsertOffSet);
    EXPECT_EQ(run.OffsetBits, row.offsetBits);
    EXPECT_EQ(run.Format.Encoding, row.formatTag == 1 ? SampleEncoding::pcm : SampleEncoding::adpcm);
    EXPECT_EQ(run.Format.Channels, row.channels);
    EXPECT_EQ(run.Format.Bits, row.bitsPerSample);
    EXPECT_EQ(run.Format.SampleRate, row.sampleRate);
    EXPECT_EQ(run.Format.ByteRate, row.byteRate);
    EXPECT_TRUE(host.Messages().empty());
    Destroy();
  }
}

// The list starts with 12 items, and the whole text is compared. This differs from the Add button,
// which takes 4410 as present because 44100 begins with it.
TEST_F(MainDialogTest, TypedFrequenciesNotListedJoinTheListWhole) {
  Open();
  dialog->UserSetText(kFrequencyComboId, "044100");
  ASSERT_TRUE(dialog->SetHeaderFromPanel());
  EXPECT_EQ(Frequency().GetCount(), 13) << "044100 is not 44100";
  ASSERT_TRUE(dialog->SetHeaderFromPanel());
  EXPECT_EQ(Frequency().GetCount(), 13) << "listed now";
  dialog->UserSetText(kFrequencyComboId, "4410");
  ASSERT_TRUE(dialog->SetHeaderFromPanel());
  EXPECT_EQ(Frequency().GetCount(), 14) << "a prefix of an item is not the item";
}

// The number of messages also tells the kind of refusal: two for the frequency, one for the
// offset. insertOffSet is compared in the offset rows only.
struct RefusalRow {
  const char* name;
  const char* frequency;
  const char* offset;
  std::vector<std::string> messages;
  std::uint32_t insertOffSet;
};

TEST_F(MainDialogTest, HeaderRefusals) {
  const RefusalRow rows[] = {
      {"empty_frequency", "", "0", {"文字列からDWORDへの変換に失敗", "Frequency input Error"}, 0},
      {"letter_in_frequency", "44a00", "0", {"文字列からDWORDへの変換に失敗", "Frequency input Error"}, 0},
      {"empty_offset", "44100", "", {"記録用オフセット値が不正です"}, 0},
      {"letter_in_offset", "44100", "1a", {"記録用オフセット値が不正です"}, 0},
      {"offset_17", "44100", "17", {"記録用オフセット値が不正です [17]\n"}, 17},
      // Beyond 32 bits: refused, where wrapped they would read as 8000 and 1.
      {"frequency_beyond_32_bits", "4294975296", "0", {"文字列からDWORDへの変換に失敗", "Frequency input Error"}, 0},
      {"offset_beyond_32_bits", "44100", "4294967297", {"記録用オフセット値が不正です"}, 0},
  };
  for (const RefusalRow& row : rows) {
    SCOPED_TRACE(row.name);
    Open();
    dialog->UserClick(kRadioStereoId);  // stereo 16 bit
    // Set without the edit-change handler, whose rate from a text such as
    // 44a00 would fail the range check first.
    Frequency().SetWindowText(row.frequency);
    dialog->UserSetText(kOffsetComboId, row.offset);
    dialog->InsertOffSet = 99;
    const int listed = Frequency().GetCount();
    for (const std::string& text : row.messages) host.AnswerMessageBox(IDOK, text);
    EXPECT_FALSE(dialog->SetHeaderFromPanel());
    EXPECT_EQ(host.MessageTexts(), row.messages);
    // Channels and bits are set before the checks; nothing after them is.
    EXPECT_EQ(dialog->WaveHeader.Channels, 2);
    EXPECT_EQ(dialog->WaveHeader.BitsPerSample, 16);
    EXPECT_EQ(Frequency().GetCount(), listed) << "a refused frequency is not listed";
    if (row.messages.size() == 2) {
      EXPECT_EQ(dialog->WaveHeader.SampleRate, 0u);
    } else {
      EXPECT_EQ(dialog->InsertOffSet, row.insertOffSet);
    }
    host.ClearMessages();
    Destroy();
  }
}

}  // namespace
}  // namespace sonalt::testing
