// The dialog's raw run and `sonalt-cli convert` write the same files: for
// each of the panel's five states, every offset, leading bytes dropped,
// frequency texts shorter than four characters, lengths around the
// frame, the chunk and the copy ways' thresholds, and an RF64 file past
// 4 GiB, the dialog's outputs (driven headless, as a user clicks) and the
// command line's are compared byte for byte.

#include <fstream>
#include <string>
#include <vector>

// Before the dialog's fixture, whose sonalt::testing would hide ::testing.
#include "tests/cli/cli_test_support.h"
#include "tests/app/run_fixture.h"

namespace sonalt::testing {
namespace {

struct State {
  const char* label;
  int channelRadio;  // kRadioStereoId or kRadioMonoId
  int bitsRadio;     // kRadio4BitId ...
  const char* channels;
  const char* bits;
};

constexpr State kStates[] = {{"stereo 4 bit", kRadioStereoId, kRadio4BitId, "stereo", "4"},
                             {"stereo 8 bit", kRadioStereoId, kRadio8BitId, "stereo", "8"},
                             {"stereo 16 bit", kRadioStereoId, kRadio16BitId, "stereo", "16"},
                             {"mono 8 bit", kRadioMonoId, kRadio8BitId, "mono", "8"},
                             {"mono 16 bit", kRadioMonoId, kRadio16BitId, "mono", "16"}};

// Bytes that show a misplaced bit or byte: no two neighbours alike.
std::string Pattern(std::size_t n, unsigned seed) {
  std::string s(n, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 23);
  }
  return s;
}

class EngineDifferentialTest : public RunTest {
 protected:
  // The panel as a user sets it, then one run of every input into folder.
  void RunDialog(const State& state, const std::string& rate, unsigned offset, unsigned skip,
                 const std::vector<fs::path>& inputs, const fs::path& into) {
    fs::create_directories(into);
    host.AnswerFolder(into.string());
    ASSERT_TRUE(dialog->UserClick(kSelectFolderButtonId));
    ASSERT_TRUE(dialog->UserClick(state.channelRadio));
    ASSERT_TRUE(dialog->UserClick(state.bitsRadio));
    ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, rate));
    ASSERT_TRUE(dialog->UserSetText(kOffsetComboId, std::to_string(offset)));
    ASSERT_TRUE(dialog->UserSetText(kTopDeleteEditId, std::to_string(skip)));
    Choose(inputs);
    host.AnswerMessageBox(IDOK, "実行完了しました");
    ASSERT_TRUE(dialog->UserClick(kExecuteButtonId));
    DriveRun();
    EXPECT_EQ(host.MessageTexts(), std::vector<std::string>{"実行完了しました"});
    host.ClearMessages();
  }

  static void RunCli(const State& state, const std::string& rate, unsigned offset, unsigned skip,
                     const std::vector<fs::path>& inputs, const fs::path& into) {
    fs::create_directories(into);
    std::vector<std::string> args = {"convert", "--channels", state.channels, "--bits", state.bits, "--rate", rate,
                                     "--offset-bits", std::to_string(offset), "--skip", std::to_string(skip),
                                     "-q", "-o", into.string()};
    for (const fs::path& p : inputs) args.push_back(p.string());
    const cli_test::RunResult r = cli_test::RunCli(args, into.string());
    ASSERT_EQ(r.status, 0) << r.err;
  }
};

TEST_F(EngineDifferentialTest, TheDialogAndTheCommandLineWriteTheSameFiles) {
  OpenForRun();
  const std::vector<std::size_t> kLengths = {1, 2, 3, 4, 5, 7, 4001, (256u << 10) + 3, (4u << 20) + 5};
  int row = 0;
  for (const State& state : kStates) {
    for (unsigned offset = 0; offset <= 16; ++offset, ++row) {
      const unsigned skip = offset % 3 == 0 ? 0 : offset % 3 == 1 ? 1 : 4096 + offset;
      const std::string rate = offset % 4 == 3 ? "800" : offset % 2 == 0 ? "44100" : "22050";
      SCOPED_TRACE(::testing::Message() << state.label << ", offset " << offset << ", skip " << skip << ", rate "
                                        << rate);
      // The largest inputs only now and then: they bring the chunk and the
      // copy ways, and their cost.
      std::vector<fs::path> inputs;
      for (const std::size_t length : kLengths) {
        if (length > 4001 && offset % 4 != 0) continue;
        inputs.push_back(Input(std::to_string(row) + "_" + std::to_string(length) + ".bin",
                               Pattern(skip + length, static_cast<unsigned>(row) + static_cast<unsigned>(length))));
      }
      const fs::path byDialog = folder / ("dialog" + std::to_string(row));
      const fs::path byCli = folder / ("cli" + std::to_string(row));
      RunDialog(state, rate, offset, skip, inputs, byDialog);
      RunCli(state, rate, offset, skip, inputs, byCli);
      for (const fs::path& input : inputs) {
        const std::string name = "New_" + input.stem().string() + ".wav";
        const std::string fromDialog = ReadBytes(byDialog / name);
        ASSERT_GT(fromDialog.size(), 44u) << name;
        ASSERT_TRUE(fromDialog == ReadBytes(byCli / name)) << name;
      }
      fs::remove_all(byDialog);
      fs::remove_all(byCli);
    }
  }
}

// Compares two large files piece by piece.
bool SameFiles(const fs::path& a, const fs::path& b) {
  if (fs::file_size(a) != fs::file_size(b)) return false;
  std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
  std::vector<char> p(1 << 20), q(1 << 20);
  while (x && y) {
    x.read(p.data(), static_cast<std::streamsize>(p.size()));
    y.read(q.data(), static_cast<std::streamsize>(q.size()));
    if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
  }
  return true;
}

TEST_F(EngineDifferentialTest, APastFourGiBIsTheSameRf64) {
  OpenForRun();
  // Sparse, with its own bytes at both ends: 4 GiB and 5 bytes after 2
  // dropped, so the data and the delay's tail pass the RIFF limit.
  const fs::path big = Input("big.bin", Pattern(3 << 20, 9));
  fs::resize_file(big, (4ull << 30) + 7);
  {
    std::fstream f(big, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>((4ull << 30) - 1000));
    f << Pattern(1007, 10);
  }
  RunDialog(kStates[2], "44100", 5, 2, {big}, folder / "dialog");
  RunCli(kStates[2], "44100", 5, 2, {big}, folder / "cli");
  const fs::path a = folder / "dialog" / "New_big.wav";
  std::string id(4, '\0');
  std::ifstream(a, std::ios::binary).read(id.data(), 4);
  EXPECT_EQ(id, "RF64");
  EXPECT_TRUE(SameFiles(a, folder / "cli" / "New_big.wav"));
}

}  // namespace
}  // namespace sonalt::testing
