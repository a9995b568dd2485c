// The dialog tells the preview what its panel describes: for every panel
// state, offset and skip the model is told the conversion whose bytes are
// the file 実行 writes; a burst of control changes is told once, after the
// burst, and nothing between; a panel that gives nothing keeps the last
// target and says why; a conversion chosen in the preview goes into the
// panel through ApplyToPanel.
#include <deque>
#include <functional>
#include <string>

#include "app/preview_model.h"
#include "app/preview_panel.h"
#include "core/preview/data_view.h"
#include "tests/app/run_fixture.h"

namespace sonalt::testing {
namespace {

class PreviewLinkTest : public RunTest {
 protected:
  // The link's posts, run when the test says (the UI thread's later turn).
  PreviewLink::Poster LinkPoster() {
    return [this](std::function<void()> fn) { posted.push_back(std::move(fn)); };
  }
  int RunPosted() {
    int n = 0;
    while (!posted.empty()) {
      auto fn = std::move(posted.front());
      posted.pop_front();
      fn();
      ++n;
    }
    return n;
  }
  // The model's results are never delivered here: Changed counts the
  // targets told.
  PreviewModel::Poster Dropped() {
    return [](std::function<void()>) {};
  }

  std::deque<std::function<void()>> posted;
};

// The file 実行 writes, against the header and data chunk of the
// conversion the preview was told, for each of the five states.
TEST_F(PreviewLinkTest, WhatThePreviewIsToldIsWhatExecuteWrites) {
  OpenForRun();
  SetAutoSerial(false);
  const std::string bytes = "The quick brown fox jumps over the lazy dog, 0123456789 times.";
  const fs::path input = Input("in.bin", bytes);
  Choose({input});
  PreviewModel model(nullptr, Dropped());
  PreviewLink link(*dialog, model, LinkPoster());
  struct Row {
    const char* Name;
    int Channel, Bits;
    const char* Rate;
    const char* Offset;
    const char* Skip;
  };
  for (const Row& row : {Row{"stereo 4 bit", kRadioStereoId, kRadio4BitId, "22050", "3", "1"},
                         Row{"stereo 8 bit", kRadioStereoId, kRadio8BitId, "8000", "0", "2"},
                         Row{"stereo 16 bit", kRadioStereoId, kRadio16BitId, "44100", "13", "0"},
                         Row{"mono 8 bit", kRadioMonoId, kRadio8BitId, "11025", "16", "5"},
                         Row{"mono 16 bit", kRadioMonoId, kRadio16BitId, "48000", "8", "3"}}) {
    SCOPED_TRACE(row.Name);
    ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, row.Rate));
    ASSERT_TRUE(dialog->UserClick(row.Channel));
    ASSERT_TRUE(dialog->UserClick(row.Bits));
    ASSERT_TRUE(dialog->UserSetText(kOffsetComboId, row.Offset));
    ASSERT_TRUE(dialog->UserSetText(kTopDeleteEditId, row.Skip));
    RunPosted();
    ASSERT_TRUE(link.Problem().empty()) << link.Problem();
    ASSERT_EQ(model.Target().Path, input.string());
    const Conversion told = model.Target().Describes;

    fs::remove(out / "New_in.wav");
    host.AnswerMessageBox(IDOK, "実行完了しました");
    ASSERT_TRUE(dialog->UserClick(kExecuteButtonId));
    DriveRun();
    const std::string written = ReadBytes(out / "New_in.wav");

    const ConversionPlan plan = PlanConversion(told, bytes.size());
    ASSERT_EQ(plan.Refusal, ConversionRefusal::none) << plan.Reason;
    const preview::MemoryByteSource source(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    const preview::DataView view(source, told, plan);
    std::array<std::uint8_t, kMaxWaveHeaderBytes> header{};
    const std::size_t headerBytes = WriteWaveHeader(plan.Wave.Layout, header);
    std::string expected(reinterpret_cast<const char*>(header.data()), headerBytes);
    std::string data(view.DataSize(), '\0');
    ASSERT_EQ(view.Read(0, std::span(reinterpret_cast<std::uint8_t*>(data.data()), data.size())), data.size());
    EXPECT_EQ(written, expected + data);
  }
}

TEST_F(PreviewLinkTest, ABurstOfChangesIsToldOnceAfterItAndAProblemKeepsTheLastTarget) {
  OpenForRun();
  const fs::path input = Input("in.bin", std::string(5000, 'x'));
  Choose({input});
  PreviewModel model(nullptr, Dropped());
  int told = 0;
  model.Changed = [&] { ++told; };
  PreviewLink link(*dialog, model, LinkPoster());
  EXPECT_EQ(told, 1) << "told once as it is made";
  const Conversion first = model.Target().Describes;

  // A chosen cell sets two fields: one word to the model, after both.
  Conversion chosen = first;
  chosen.OffsetBits = 11;
  chosen.Skip = 6;
  model.Chosen(chosen);
  EXPECT_EQ(model.Target().Describes, first) << "nothing is told before the dialog's turn ends";
  EXPECT_EQ(RunPosted(), 1);
  EXPECT_EQ(told, 2);
  EXPECT_EQ(model.Target().Describes, chosen);
  EXPECT_EQ(Text(kOffsetComboId), "11");
  EXPECT_EQ(Text(kTopDeleteEditId), "6");

  // A change of nothing the preview reads tells nothing.
  ASSERT_TRUE(dialog->UserClick(kAutoSerialCheckId));
  EXPECT_EQ(RunPosted(), 0);

  // A half-typed offset: the window says why, the model keeps what it had.
  int shown = 0;
  link.Changed = [&] { ++shown; };
  ASSERT_TRUE(dialog->UserSetText(kOffsetComboId, "1x"));
  RunPosted();
  EXPECT_FALSE(link.Problem().empty());
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(model.Target().Describes, chosen);
  ASSERT_TRUE(dialog->UserSetText(kOffsetComboId, "12"));
  RunPosted();
  EXPECT_TRUE(link.Problem().empty());
  EXPECT_EQ(model.Target().Describes.OffsetBits, 12u);

  // Another list: the first file of it.
  const fs::path other = Input("other.bin", std::string(100, 'y'));
  Choose({other});
  RunPosted();
  EXPECT_EQ(link.Files(), std::vector<std::string>{other.string()});
  EXPECT_EQ(model.Target().Path, other.string());
}

// A guess would choose a format as well: the panel takes it through its
// own rules, so it stands in one of its five states.
TEST_F(PreviewLinkTest, AChosenFormatOfThePanelsStatesGoesIntoThePanel) {
  OpenForRun();
  Choose({Input("in.bin", std::string(5000, 'x'))});
  Conversion chosen;
  chosen.Format.Channels = 1;
  chosen.Format.Bits = 8;
  chosen.Format.SampleRate = 22050;
  chosen.OffsetBits = 4;
  chosen.Skip = 9;
  ApplyToPanel(*dialog, chosen);
  const PanelDescription now = DescribePanel(*dialog);
  ASSERT_TRUE(now.Describes) << now.Problem;
  chosen.Format.ByteRate = 22050;  // the panel's transfer rate, as it derives it
  EXPECT_EQ(*now.Describes, chosen);
  EXPECT_TRUE(Checked(kRadioMonoId));
  EXPECT_TRUE(Checked(kRadio8BitId));
  EXPECT_TRUE(Checked(kRadio1ByteId));
}

}  // namespace
}  // namespace sonalt::testing
