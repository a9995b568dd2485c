// The wave panel driven by clicks, list choices and typing, from every one of
// the five consistent states and from states only typing reaches.

#include <string>
#include <vector>

#include "tests/app/dialog_fixture.h"

namespace sonalt::testing {
namespace {

// The five consistent states at 44100 Hz, as the rule table gives them.
const PanelView S4{1, 0, 0, 0, "44100"};    // stereo 4 bit: ADPCM, 1byte, f
const PanelView S8{0, 0, 1, 1, "88200"};    // stereo 8 bit: PCM, 2byte, 2f
const PanelView S16{0, 0, 2, 2, "176400"};  // stereo 16 bit: PCM, 4byte, 4f
const PanelView M8{0, 1, 0, 1, "44100"};    // mono 8 bit: PCM, 1byte, f
const PanelView M16{0, 1, 1, 2, "88200"};   // mono 16 bit: PCM, 2byte, 2f

PanelView Rate(PanelView v, std::string rate) {
  v.TransRate = std::move(rate);
  return v;
}

enum class Start { s4, s8, s16, m8, m16 };
enum class Act { click, selectItem, typeFrequency, typeOffset };

struct Step {
  Act act;
  int id = 0;  // control clicked, or item index chosen
  const char* text = "";
};

struct Row {
  const char* name;
  Start start;
  const char* typedRate;  // typed into edit 1002 before the step; "" for none
  const char* typedFrequency;
  Step step;
  PanelView expected;
  std::vector<std::string> messages;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

Step Click(int id) { return {Act::click, id}; }
constexpr int k48000 = 7;  // list position of "48000" in the default list

// clang-format off
const std::vector<Row> kRows = {
    // "ステレオ"
    {"s4_stereo", Start::s4, "", "", Click(kRadioStereoId), S4, {}},
    {"s8_stereo", Start::s8, "", "", Click(kRadioStereoId), S8, {}},
    {"s16_stereo", Start::s16, "", "", Click(kRadioStereoId), S16, {}},
    {"m8_stereo", Start::m8, "", "", Click(kRadioStereoId), S8, {}},
    {"m16_stereo", Start::m16, "", "", Click(kRadioStereoId), S16, {}},
    // "モノラル": refused for 4 bit
    {"s4_mono", Start::s4, "", "", Click(kRadioMonoId), S4, {}},
    {"s8_mono", Start::s8, "", "", Click(kRadioMonoId), M8, {}},
    {"s16_mono", Start::s16, "", "", Click(kRadioMonoId), M16, {}},
    {"m8_mono", Start::m8, "", "", Click(kRadioMonoId), M8, {}},
    {"m16_mono", Start::m16, "", "", Click(kRadioMonoId), M16, {}},
    // "PCM": only 4 bit moves (to stereo 8 bit)
    {"s4_pcm", Start::s4, "", "", Click(kRadioPcmId), S8, {}},
    {"s8_pcm", Start::s8, "", "", Click(kRadioPcmId), S8, {}},
    {"s16_pcm", Start::s16, "", "", Click(kRadioPcmId), S16, {}},
    {"m8_pcm", Start::m8, "", "", Click(kRadioPcmId), M8, {}},
    {"m16_pcm", Start::m16, "", "", Click(kRadioPcmId), M16, {}},
    // "ADPCM": always stereo 4 bit at f
    {"s4_adpcm", Start::s4, "", "", Click(kRadioAdpcmId), S4, {}},
    {"s8_adpcm", Start::s8, "", "", Click(kRadioAdpcmId), S4, {}},
    {"s16_adpcm", Start::s16, "", "", Click(kRadioAdpcmId), S4, {}},
    {"m8_adpcm", Start::m8, "", "", Click(kRadioAdpcmId), S4, {}},
    {"m16_adpcm", Start::m16, "", "", Click(kRadioAdpcmId), S4, {}},
    // "1byte"
    {"s4_1byte", Start::s4, "", "", Click(kRadio1ByteId), S4, {}},
    {"s8_1byte", Start::s8, "", "", Click(kRadio1ByteId), S4, {}},
    {"s16_1byte", Start::s16, "", "", Click(kRadio1ByteId), S4, {}},
    {"m8_1byte", Start::m8, "", "", Click(kRadio1ByteId), M8, {}},
    {"m16_1byte", Start::m16, "", "", Click(kRadio1ByteId), M8, {}},
    // "2byte"
    {"s4_2byte", Start::s4, "", "", Click(kRadio2ByteId), S8, {}},
    {"s8_2byte", Start::s8, "", "", Click(kRadio2ByteId), S8, {}},
    {"s16_2byte", Start::s16, "", "", Click(kRadio2ByteId), S8, {}},
    {"m8_2byte", Start::m8, "", "", Click(kRadio2ByteId), M16, {}},
    {"m16_2byte", Start::m16, "", "", Click(kRadio2ByteId), M16, {}},
    // "4byte": always stereo 16 bit
    {"s4_4byte", Start::s4, "", "", Click(kRadio4ByteId), S16, {}},
    {"s8_4byte", Start::s8, "", "", Click(kRadio4ByteId), S16, {}},
    {"s16_4byte", Start::s16, "", "", Click(kRadio4ByteId), S16, {}},
    {"m8_4byte", Start::m8, "", "", Click(kRadio4ByteId), S16, {}},
    {"m16_4byte", Start::m16, "", "", Click(kRadio4ByteId), S16, {}},
    // "4bit": ADPCM stereo 1byte, the transfer rate left as it was
    {"s4_4bit", Start::s4, "", "", Click(kRadio4BitId), S4, {}},
    {"s8_4bit", Start::s8, "", "", Click(kRadio4BitId), Rate(S4, "88200"), {}},
    {"s16_4bit", Start::s16, "", "", Click(kRadio4BitId), Rate(S4, "176400"), {}},
    {"m8_4bit", Start::m8, "", "", Click(kRadio4BitId), S4, {}},
    {"m16_4bit", Start::m16, "", "", Click(kRadio4BitId), Rate(S4, "88200"), {}},
    // "8bit"
    {"s4_8bit", Start::s4, "", "", Click(kRadio8BitId), S8, {}},
    {"s8_8bit", Start::s8, "", "", Click(kRadio8BitId), S8, {}},
    {"s16_8bit", Start::s16, "", "", Click(kRadio8BitId), S8, {}},
    {"m8_8bit", Start::m8, "", "", Click(kRadio8BitId), M8, {}},
    {"m16_8bit", Start::m16, "", "", Click(kRadio8BitId), M8, {}},
    // "16bit"
    {"s4_16bit", Start::s4, "", "", Click(kRadio16BitId), S16, {}},
    {"s8_16bit", Start::s8, "", "", Click(kRadio16BitId), S16, {}},
    {"s16_16bit", Start::s16, "", "", Click(kRadio16BitId), S16, {}},
    {"m8_16bit", Start::m8, "", "", Click(kRadio16BitId), M16, {}},
    {"m16_16bit", Start::m16, "", "", Click(kRadio16BitId), M16, {}},
    // choosing "48000": block align times the item's value
    {"s4_select", Start::s4, "", "", {Act::selectItem, k48000}, Rate(S4, "48000"), {}},
    {"s8_select", Start::s8, "", "", {Act::selectItem, k48000}, Rate(S8, "96000"), {}},
    {"s16_select", Start::s16, "", "", {Act::selectItem, k48000}, Rate(S16, "192000"), {}},
    {"m8_select", Start::m8, "", "", {Act::selectItem, k48000}, Rate(M8, "48000"), {}},
    {"m16_select", Start::m16, "", "", {Act::selectItem, k48000}, Rate(M16, "96000"), {}},
    // typing "22050" into the frequency field
    {"s4_type", Start::s4, "", "", {Act::typeFrequency, 0, "22050"}, Rate(S4, "22050"), {}},
    {"s8_type", Start::s8, "", "", {Act::typeFrequency, 0, "22050"}, Rate(S8, "44100"), {}},
    {"s16_type", Start::s16, "", "", {Act::typeFrequency, 0, "22050"}, Rate(S16, "88200"), {}},
    {"m8_type", Start::m8, "", "", {Act::typeFrequency, 0, "22050"}, Rate(M8, "22050"), {}},
    {"m16_type", Start::m16, "", "", {Act::typeFrequency, 0, "22050"}, Rate(M16, "44100"), {}},
    // A rate beyond 32 bits shows the largest value, which the range check
    // refuses; wrapped, it would be 1000, inside the range.
    {"s16_type_beyond_32_bits", Start::s16, "", "", {Act::typeFrequency, 0, "1073742074"},
     Rate(S16, "4294967295"), {}},
    // typing in the offset field changes nothing
    {"s4_type_offset", Start::s4, "", "", {Act::typeOffset, 0, "12"}, S4, {}},
    {"s8_type_offset", Start::s8, "", "", {Act::typeOffset, 0, "12"}, S8, {}},
    {"s16_type_offset", Start::s16, "", "", {Act::typeOffset, 0, "12"}, S16, {}},
    {"m8_type_offset", Start::m8, "", "", {Act::typeOffset, 0, "12"}, M8, {}},
    {"m16_type_offset", Start::m16, "", "", {Act::typeOffset, 0, "12"}, M16, {}},

    // States only typing reaches. A typed rate survives the handlers that
    // leave the rate alone and gives way to those that derive it.
    {"typed_rate_s16_4bit", Start::s16, "50000", "", Click(kRadio4BitId), Rate(S4, "50000"), {}},
    {"typed_rate_s8_pcm", Start::s8, "50000", "", Click(kRadioPcmId), Rate(S8, "50000"), {}},
    {"typed_rate_m16_stereo", Start::m16, "50000", "", Click(kRadioStereoId), S16, {}},
    // Fewer than 4 characters count as 8000 Hz for the rate.
    {"short_frequency_m16_1byte", Start::m16, "", "800", Click(kRadio1ByteId), Rate(M8, "8000"), {}},
    {"short_frequency_s8_4byte", Start::s8, "", "800", Click(kRadio4ByteId), Rate(S16, "32000"), {}},
    // A rate out of range: the first reading shows the range message and
    // keeps the previous members, so the click on 8bit is undone on screen
    // before the handler goes on with 16 bit; the next readings succeed.
    {"out_of_range_rate_s16_8bit", Start::s16, "999", "", Click(kRadio8BitId), S8,
     {"1000 から 800000 までの整数を入力してください。"}},
};
// clang-format on

class PanelRuleTest : public MainDialogTest, public ::testing::WithParamInterface<Row> {
 protected:
  void Reach(Start start) {
    switch (start) {
      case Start::m16:
        break;
      case Start::m8:
        dialog->UserClick(kRadio8BitId);
        break;
      case Start::s16:
        dialog->UserClick(kRadioStereoId);
        break;
      case Start::s8:
        dialog->UserClick(kRadioStereoId);
        dialog->UserClick(kRadio8BitId);
        break;
      case Start::s4:
        dialog->UserClick(kRadioAdpcmId);
        break;
    }
  }
};

TEST_P(PanelRuleTest, StepLeavesTheRuleTablesState) {
  const Row& row = GetParam();
  Open();
  Reach(row.start);
  const PanelView starts[] = {S4, S8, S16, M8, M16};
  ASSERT_EQ(Panel(), starts[static_cast<int>(row.start)]) << "the start state itself";
  ASSERT_TRUE(host.Messages().empty());

  if (*row.typedFrequency) {
    ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, row.typedFrequency));
  }
  if (*row.typedRate) {
    ASSERT_TRUE(dialog->UserSetText(kTransRateEditId, row.typedRate));
  }
  for (const std::string& text : row.messages) host.AnswerMessageBox(IDOK, text);

  switch (row.step.act) {
    case Act::click:
      ASSERT_TRUE(dialog->UserClick(row.step.id));
      break;
    case Act::selectItem:
      ASSERT_TRUE(dialog->UserSelectComboItem(kFrequencyComboId, row.step.id));
      break;
    case Act::typeFrequency:
      ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, row.step.text));
      break;
    case Act::typeOffset:
      ASSERT_TRUE(dialog->UserSetText(kOffsetComboId, row.step.text));
      break;
  }

  EXPECT_EQ(Panel(), row.expected);
  EXPECT_EQ(host.MessageTexts(), row.messages);
  // The members agree with what is shown.
  EXPECT_EQ(std::to_string(dialog->TransRate), row.expected.TransRate);
  EXPECT_EQ(dialog->Resolution, row.expected.Resolution);
  EXPECT_EQ(dialog->BlockSize, row.expected.BlockSize);
}

INSTANTIATE_TEST_SUITE_P(Rules, PanelRuleTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return std::string(row.param.name); });

// A bits index the radios cannot show. A settings file no longer gives
// one (a stored index outside its group reads as the default), so it is
// set on the member and shown.
class PanelWithoutBitsTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    Open();
    dialog->Resolution = 5;
    dialog->UpdateData(false);
  }
};

TEST_F(PanelWithoutBitsTest, TheGroupShowsNoRadio) {
  EXPECT_EQ(Panel(), (PanelView{0, 1, 1, -1, "88200"}));
  EXPECT_TRUE(host.Messages().empty());
}

TEST_F(PanelWithoutBitsTest, AdpcmShowsResolutionErrorAndStillSwitches) {
  host.AnswerMessageBox(IDOK, "Resolution Error");
  dialog->UserClick(kRadioAdpcmId);
  EXPECT_EQ(Panel(), (PanelView{1, 0, 0, -1, "44100"}));
  EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"Resolution Error"});
}

TEST_F(PanelWithoutBitsTest, QueriesGiveOneAndForce1Byte) {
  host.AnswerMessageBox(IDOK, "Resolution Error");
  EXPECT_EQ(dialog->GetResolutionBits(), 1);
  host.AnswerMessageBox(IDOK, "Resolution Error");
  EXPECT_EQ(dialog->GetBlockAlign(), 1);
  EXPECT_EQ(dialog->BlockSize, 0);
  EXPECT_EQ(dialog->GetCheckedRadioIndex(kRadio1ByteId), 0);
  EXPECT_EQ(host.MessageTexts().size(), 2u);
}

TEST_F(MainDialogTest, QueriesFollowThePanel) {
  struct Case {
    int click;  // from the fresh mono 16 bit
    int bits, channels, blockAlign;
  };
  constexpr Case cases[] = {
      {0, 16, 1, 2}, {kRadio8BitId, 8, 1, 1}, {kRadioStereoId, 16, 2, 4}, {kRadioAdpcmId, 4, 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.click);
    Open();
    if (c.click != 0) dialog->UserClick(c.click);
    EXPECT_EQ(dialog->GetResolutionBits(), c.bits);
    EXPECT_EQ(dialog->GetChannelCount(), c.channels);
    EXPECT_EQ(dialog->GetBlockAlign(), c.blockAlign);
    Destroy();
  }
}

TEST_F(MainDialogTest, SamplingFrequencyOfTheFieldText) {
  struct Case {
    const char* text;
    int value;
  };
  constexpr Case cases[] = {{"44100", 44100}, {"800", 8000}, {"", 8000}, {"0800", 800}, {"192000", 192000}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Frequency().SetWindowText(c.text);
    EXPECT_EQ(dialog->GetSamplingFrequency(), c.value);
  }
}

}  // namespace
}  // namespace sonalt::testing
