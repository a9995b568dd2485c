// sonalt-cli text and sine, run as a user runs them: exit status, messages
// and the files they leave.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// AsText and FromText copy byte for byte, with no newline or encoding conversion, so a CRLF or a
// missing final newline in a test's text is exactly what the program reads or wrote.
std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }
Bytes FromText(std::string_view s) { return Bytes(s.begin(), s.end()); }
// Holds only for a WAV with the plain 44-byte header and at least that many bytes; a shorter file
// would put the start iterator past the end, and a longer header would leak into the data.
Bytes Data(const Bytes& wav) { return Bytes(wav.begin() + 44, wav.end()); }

using TextCliTest = CliTest;
using SineCliTest = CliTest;

// A minus sign after a number belongs to the next one, even across files: "5-" gives 5, and the
// pending sign turns the "3," of the following file into -3. The order of the arguments therefore
// matters.
TEST_F(TextCliTest, FilesOfOneRunShareTheSign) {
  WriteBytes(Path("a.txt"), FromText("1,2,3\r\n"));
  WriteBytes(Path("b.txt"), FromText("5-"));
  WriteBytes(Path("c.txt"), FromText("3,"));
  const RunResult r = Run({"text", "--channels", "mono", "a.txt", "b.txt", "c.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Path("New_a.wav") + "\n" + Path("New_b.wav") + "\n" + Path("New_c.wav") + "\n");
  EXPECT_THAT(r.err, HasSubstr("[ a.txt ] -> [ New_a.wav ]"));
  EXPECT_THAT(r.err, HasSubstr("◎ 3 個のファイルをデコード処理しました。"));
  // Counted over the whole run: 3 + 1 + 1 numbers.
  EXPECT_THAT(r.err, HasSubstr("終了しました。\n　[5]個のデータを変換しました。"));
  const Bytes expected = {
      0x52, 0x49, 0x46, 0x46, 0x2A, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,  // RIFF 42 WAVE
      0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00,  // fmt 16, PCM, mono
      0x44, 0xAC, 0x00, 0x00, 0x88, 0x58, 0x01, 0x00, 0x02, 0x00, 0x10, 0x00,  // 44100, 88200, 2, 16
      0x64, 0x61, 0x74, 0x61, 0x06, 0x00, 0x00, 0x00,                          // data 6
      0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
  EXPECT_EQ(ReadBytes(Path("New_a.wav")), expected);
  EXPECT_EQ(Data(ReadBytes(Path("New_b.wav"))), (Bytes{0x05, 0x00}));
  // -3 as a little-endian 16-bit sample.
  EXPECT_EQ(Data(ReadBytes(Path("New_c.wav"))), (Bytes{0xFD, 0xFF}));
}

// Numbers are clamped to one unsigned byte: 1 stays 1, 300 becomes 255 and -5 becomes 0. The
// header describes 8-bit stereo, so 8000 frames of 2 bytes make 16000 bytes per second. Three
// numbers end inside a frame, and no padding follows: 44 + 3 = 47 bytes.
TEST_F(TextCliTest, FourBitWritesOneBytePerNumberAndSaysSo) {
  WriteBytes(Path("a.txt"), FromText("1 300 -5"));
  const RunResult r = Run({"text", "--bits", "4", "--rate", "8000", "a.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const Bytes wav = ReadBytes(Path("New_a.wav"));
  ASSERT_EQ(wav.size(), 47u);
  EXPECT_EQ(wav[20], 1);              // PCM
  EXPECT_EQ(wav[22], 2);              // stereo
  EXPECT_EQ(Dword(wav, 28), 16000u);  // two bytes per frame
  EXPECT_EQ(wav[32], 2);
  EXPECT_EQ(wav[34], 8);
  EXPECT_EQ(Dword(wav, 40), 3u);
  EXPECT_EQ(Data(wav), (Bytes{0x01, 0xFF, 0x00}));
}

// The three runs build on one another: skip and the default serial name must both leave the "old"
// file intact before overwrite replaces it.
TEST_F(TextCliTest, ClashModes) {
  WriteBytes(Path("a.txt"), FromText("9"));
  WriteBytes(Path("New_a.wav"), FromText("old"));

  RunResult r = Run({"text", "--on-exists", "skip", "a.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(AsText(ReadBytes(Path("New_a.wav"))), "old");

  r = Run({"text", "a.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Path("New_a(0).wav") + "\n");
  EXPECT_EQ(AsText(ReadBytes(Path("New_a.wav"))), "old");

  r = Run({"text", "--on-exists", "overwrite", "a.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One 16-bit sample after the header, 44 + 2, in place of the three bytes of "old".
  EXPECT_EQ(ReadBytes(Path("New_a.wav")).size(), 46u);
}

// The missing file comes first, so the output of a.txt shows that one failure does not stop the
// rest of the run. The exit status is still 1.
TEST_F(TextCliTest, UnreadableInputFailsAndCreatesNothing) {
  WriteBytes(Path("a.txt"), FromText("1"));
  const RunResult r = Run({"text", "gone.txt", "a.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, Path("New_a.wav") + "\n");
  EXPECT_THAT(r.err, HasSubstr("※　1 個のファイルのデコードに失敗しました。"));
  EXPECT_THAT(r.err, HasSubstr("ファイルをオープンできません\nファイル未定義 [ gone.txt ]"));
  EXPECT_FALSE(std::filesystem::exists(Path("New_gone.wav")));
}

// The input exists and is valid, so a missing New_a.wav can only come from the refusal. Refused
// settings exit with 2, unlike the 1 of a file that fails during the run.
TEST_F(TextCliTest, RefusedSettingsWriteNothing) {
  WriteBytes(Path("a.txt"), FromText("1"));
  const std::vector<std::vector<std::string>> rows = {
      {"text", "--channels", "mono", "--bits", "4", "a.txt"},
      {"text", "--rate", "44a00", "a.txt"},
      {"text", "--byte-rate", "999", "a.txt"},
      {"text"},
  };
  for (const auto& args : rows) {
    // The row holding only the subcommand has no third element, hence the size check before
    // indexing.
    SCOPED_TRACE(args.size() > 2 ? args[2] : "no file");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(std::filesystem::exists(Path("New_a.wav")));
  }
  EXPECT_THAT(Run({"text", "--rate", "44a00", "a.txt"}).err, HasSubstr("Frequency input Error"));
}

TEST_F(TextCliTest, HelpNamesTheOptions) {
  const RunResult r = Run({"text", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* text : {"--channels", "--bits", "--rate", "--byte-rate", "--out-dir", "--on-exists", "-q"})
    EXPECT_THAT(r.out, HasSubstr(text));
}

// Stereo repeats each value once per channel, so eight numbers cover four frames. They take 38
// characters with their separators, and the CRLF makes 40.
TEST_F(SineCliTest, DefaultsAreTheDialogs) {
  const RunResult r = Run({"sine", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "t.txt\n");
  EXPECT_THAT(r.err, HasSubstr("テキストデータの作成が終了しました"));
  const std::string text = AsText(ReadBytes(Path("t.txt")));
  EXPECT_EQ(text.substr(0, 40), "128, 128, 144, 144, 160, 160, 176, 176\r\n");
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
}

TEST_F(SineCliTest, OptionsReachTheGenerator) {
  const RunResult r = Run({"sine", "--bits", "16", "--channels", "mono", "--rate", "8000", "--freq", "1000",
                           "--time", "0.001", "--phase", "-30", "--volume", "50", "t.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Volume 50 of 32767, from -30 degrees on in steps of 45.
  EXPECT_EQ(AsText(ReadBytes(Path("t.txt"))), "-8191, 4241, 14189, 15826, 8192, -4240, -14188, -15825\r\n");
}

// Each row changes one option and leaves the others at their defaults, so the message can only
// come from that option.
TEST_F(SineCliTest, ChecksRefuseWithTheDialogsMessages) {
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row rows[] = {
      {{"--volume", "101"}, "0 から 100 までの整数を入力してください。"},
      {{"--volume", "x"}, "正の整数を入力してください。"},
      {{"--freq", "1234567"}, "出力周波数が高すぎます。\n6桁以内で設定してください"},
      {{"--freq", "12.5.1"}, "数字以外の文字が入力されています"},
      {{"--phase", "4-5"}, "数字以外の文字が入力されています"},
      {{"--time", ""}, "※　出力時間が無効です。"},
      {{"--time", "1e3"}, "数字以外の文字が入力されています"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.args[0] + " " + row.args[1]);
    std::vector<std::string> args = {"sine"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back("t.txt");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(row.message));
    EXPECT_FALSE(std::filesystem::exists(Path("t.txt")));
  }
  EXPECT_EQ(Run({"sine", "--rate", "12345", "t.txt"}).status, 2);
}

// The settings are valid but the folder does not exist, so this fails while writing and exits with
// 1, not 2. The success message contains the text searched for here, and standard output must stay
// empty so that a caller reading paths from it gets none.
TEST_F(SineCliTest, FailureIsNotReportedAsSuccess) {
  const RunResult r = Run({"sine", "no/such/t.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("テキストデータの作成に失敗しました\nno/such/t.txt"));
  EXPECT_THAT(r.err, Not(HasSubstr("終了しました")));
  EXPECT_THAT(r.out, IsEmpty());
}

TEST_F(SineCliTest, ProgressBarOnATerminalOnly) {
  RunResult r = Run({"sine", "--time", "2", "t.txt"}, /*terminal=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr("100%"));
  // The second run finds t.txt already there and must still succeed; -q silences standard error
  // completely, even on a terminal.
  r = Run({"sine", "--time", "2", "-q", "t.txt"}, /*terminal=*/true);
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, IsEmpty());
}

}  // namespace
}  // namespace sonalt::cli_test
