/*
 * Checks the convert command from outside: each test writes inputs into its own folder, runs
 * sonalt-cli there and compares exit status, messages, folder listing and output bytes. The cases
 * share three exit codes: 0 when the run did all its work, 1 when it began but some output was not
 * written in full, and 2 when it was refused before anything was written. Most runs go through
 * CliTest::Run, which waits for the end. The interrupt test instead starts the child, watches its
 * output grow and signals it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

using ConvertTest = CliTest;

TEST_F(ConvertTest, VersionAndHelp) {
  RunResult r = Run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "sonalt-cli 3.37\n");
  EXPECT_EQ(Run({"-V"}).out, r.out);

  r = Run({"convert", "--help"});
  EXPECT_EQ(r.status, 0);
  // Each text is looked for by itself, so the order and layout of the help may change. Those
  // starting with an equals sign are the defaults shown beside the options.
  for (const char* text : {"--channels", "=stereo", "--bits", "=16", "--rate", "=44100", "--byte-rate",
                           "算出", "-o,--out-dir", "カレントフォルダ", "--on-exists", "=serial",
                           "overwrite", "skip", "--offset-bits", "=0", "--skip", "-q"}) {
    EXPECT_THAT(r.out, HasSubstr(text));
  }
  EXPECT_THAT(Names(testFolder.string()), IsEmpty());
}

TEST_F(ConvertTest, WorkedExampleByteForByte) {
  WriteBytes(Path("a.bin"), {0x12, 0x34, 0x56});
  const RunResult r = Run({"convert", "--bits", "8", "--offset-bits", "12", "a.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Without -o the printed name is the full path in the current folder, though the input was given
  // as a relative name.
  EXPECT_EQ(r.out, Path("New_a.wav") + "\n");
  EXPECT_THAT(r.err, HasSubstr("a.bin を処理中"));
  EXPECT_THAT(r.err, HasSubstr("実行完了しました"));
  EXPECT_THAT(r.err, Not(HasSubstr("\r"))) << "no progress bar without a terminal";
  // The offset moves the input up by 12 bits in little-endian order: 12 34 56 is 0x563412, and
  // shifted it is 0x563412000, stored as 00 20 41 63 05. Those five bytes get one pad byte, and
  // the data size of 6 counts it. The RIFF size is 36 + 6 = 42, and the byte rate 44100 x 2
  // channels x 1 byte = 88200.
  const Bytes expected = {
      0x52, 0x49, 0x46, 0x46, 0x2A, 0x00, 0x00, 0x00, 0x57, 0x41, 0x56, 0x45,  // RIFF 42 WAVE
      0x66, 0x6D, 0x74, 0x20, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00,  // fmt 16, PCM, 2 ch
      0x44, 0xAC, 0x00, 0x00, 0x88, 0x58, 0x01, 0x00, 0x02, 0x00, 0x08, 0x00,  // 44100, 88200, 2, 8
      0x64, 0x61, 0x74, 0x61, 0x06, 0x00, 0x00, 0x00,                          // data 6
      0x00, 0x20, 0x41, 0x63, 0x05, 0x00};                                     // data, tail, pad
  EXPECT_EQ(ReadBytes(Path("New_a.wav")), expected);
}

TEST_F(ConvertTest, SettingsAsThePanelDerivesThem) {
  struct Row {
    std::vector<std::string> options;
    std::uint16_t formatTag;
    std::uint16_t channels;
    std::uint32_t sampleRate;
    std::uint32_t byteRate;
    std::uint16_t blockAlign;  // file offset 32; the ADPCM tail's 1024 there
    std::uint16_t bits;
  };
  // Unless given, the byte rate is rate x channels x bits / 8: 44100 x 2 x 16 / 8 = 176400, and
  // with 4 bits 44100. An explicit --byte-rate changes that field alone, and a leading zero in the
  // rate makes no difference.
  const Row kRows[] = {
      {{}, 1, 2, 44100, 176400, 4, 16},
      {{"--bits", "4"}, 2, 2, 44100, 44100, 1024, 4},
      {{"--channels", "mono", "--bits", "16", "--rate", "48000"}, 1, 1, 48000, 96000, 2, 16},
      {{"--channels", "mono", "--bits", "8"}, 1, 1, 44100, 44100, 1, 8},
      {{"--rate", "800"}, 1, 2, 800, 32000, 4, 16},     // short text: 8000 for the byte rate
      {{"--rate", "044100"}, 1, 2, 44100, 176400, 4, 16},
      {{"--byte-rate", "1000"}, 1, 2, 44100, 1000, 4, 16},
  };
  WriteBytes(Path("a.bin"), Bytes(100, 0x80));
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.options));
    // Every row writes New_a.wav. With the default serial mode the second row would go to
    // New_a(0).wav, and the checks below would read the first row's header again.
    std::vector<std::string> args = {"convert", "--on-exists", "overwrite"};
    args.insert(args.end(), row.options.begin(), row.options.end());
    args.push_back("a.bin");
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes f = ReadBytes(Path("New_a.wav"));
    // An assertion rather than an expectation, because the reads below index into the 44-byte
    // header and a shorter file would be read past its end.
    ASSERT_GE(f.size(), 44u);
    EXPECT_EQ(f[20] | (f[21] << 8), row.formatTag);
    EXPECT_EQ(f[22] | (f[23] << 8), row.channels);
    EXPECT_EQ(Dword(f, 24), row.sampleRate);
    EXPECT_EQ(Dword(f, 28), row.byteRate);
    EXPECT_EQ(f[32] | (f[33] << 8), row.blockAlign);
    EXPECT_EQ(f[34] | (f[35] << 8), row.bits);
  }
}

// Every refusal before the run: exit 2, its message, and not one file written.
TEST_F(ConvertTest, RefusedRunsWriteNothing) {
  // The sizes matter to the --skip rows: skipping 10 bytes leaves something of b.bin but nothing
  // of a.bin.
  WriteBytes(Path("a.bin"), Bytes(10, 1));
  WriteBytes(Path("b.bin"), Bytes(20, 2));
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  // Several rows name the good b.bin before the bad file. The refusal must still come before b.bin
  // is converted, which shows that all inputs are checked ahead of the first output.
  const Row kRows[] = {
      {{"convert", "--bogus", "a.bin"}, "--bogus"},
      {{"convert", "--bits", "12", "a.bin"}, "--bits"},
      {{"convert", "--channels", "left", "a.bin"}, "--channels"},
      {{"convert", "--on-exists", "ask", "a.bin"}, "--on-exists"},
      {{"convert", "--byte-rate", "999", "a.bin"}, "--byte-rate"},
      {{"convert", "--skip", "2147483647", "a.bin"}, "先頭削除サイズ以下の大きさのファイルがあります"},
      {{"frobnicate"}, "不明なオプションか余分な引数があります: frobnicate"},
      {{}, "コマンドを指定してください"},
      {{"convert"}, "操作対象ファイルを選択してください"},
      {{"convert", "--channels", "mono", "--bits", "4", "a.bin"}, "stereo"},
      {{"convert", "--offset-bits", "17", "a.bin"}, "記録用オフセット値が不正です [17]"},
      {{"convert", "--offset-bits", "1a", "a.bin"}, "記録用オフセット値が不正です"},
      {{"convert", "--offset-bits", "", "a.bin"}, "記録用オフセット値が不正です"},
      {{"convert", "--rate", "44a00", "a.bin"}, "文字列からDWORDへの変換に失敗\nFrequency input Error"},
      {{"convert", "--rate", "", "a.bin"}, "Frequency input Error"},
      {{"convert", "--rate", "250000", "a.bin"}, "1000000"},  // 4 x 250000 is above the field's range
      {{"convert", "--skip", "10", "b.bin", "a.bin"}, "先頭削除サイズ以下の大きさのファイルがあります"},
      {{"convert", "b.bin", "missing.bin"}, "sonalt-cli: missing.bin: ファイルをオープンできません\nファイル未定義"},
      {{"convert", "b.bin", "."}, "sonalt-cli: .: ファイルをオープンできません\nフォルダです（ファイルではありません）"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = Run(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(row.message));
    // The listing must be exactly the two inputs, so a leftover temporary would fail the row just
    // as a finished WAV would.
    EXPECT_THAT(Names(testFolder.string()), ElementsAre("a.bin", "b.bin"));
  }
}

TEST_F(ConvertTest, FileTooLargeForAWavRefusesTheWholeRun) {
  WriteBytes(Path("a.bin"), Bytes(10, 1));
  WriteBytes(Path("big.bin"), {});
  // 4 GiB is 4294967296 bytes, one more than a 32-bit size field can hold even before the header
  // is counted. --rf64 never is passed below so that the size is refused, and a.bin, though small
  // and first, is not converted either.
  std::filesystem::resize_file(Path("big.bin"), 4ull << 30);  // sparse
  const RunResult r = Run({"convert", "--rf64", "never", "a.bin", "big.bin"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("WAVファイルにできない大きさのファイルがあります"));
  EXPECT_THAT(Names(testFolder.string()), ElementsAre("a.bin", "big.bin"));
}

TEST_F(ConvertTest, NamesInTheOrderGivenIntoTheOutputFolder) {
  std::filesystem::create_directory(Path("out"));
  for (const char* name : {"data.text", "a.bin", "noext", ".profile"}) WriteBytes(Path(name), Bytes(8, 7));
  // Of these names only a.bin loses its extension; data.text keeps its own inside the new name.
  // The input given as a full path also lands in out, and the slash after out is not doubled in
  // the printed names.
  const RunResult r = Run({"convert", "-o", "out/", "data.text", "a.bin", "noext", Path(".profile")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "out/New_data.text.wav\nout/New_a.wav\nout/New_noext.wav\nout/New_.profile.wav\n");
  // Names sorts, so this order differs from the printed one above, which follows the arguments.
  EXPECT_THAT(Names(Path("out")), ElementsAre("New_.profile.wav", "New_a.wav", "New_data.text.wav", "New_noext.wav"));
}

TEST_F(ConvertTest, ClashModes) {
  for (const char* name : {"a.bin", "b.bin", "c.bin"}) WriteBytes(Path(name), Bytes(8, 7));
  const Bytes old = {1, 2, 3};
  struct Row {
    const char* mode;
    int status;
    std::vector<std::string> names;  // besides the inputs
    bool oldKept;
  };
  // Only b.bin meets an existing output. Serial writes beside it as New_b(0).wav, overwrite
  // replaces it, and skip leaves it and turns the exit status into 1.
  const Row kRows[] = {
      {"serial", 0, {"New_a.wav", "New_b(0).wav", "New_b.wav", "New_c.wav"}, true},
      {"overwrite", 0, {"New_a.wav", "New_b.wav", "New_c.wav"}, false},
      {"skip", 1, {"New_a.wav", "New_b.wav", "New_c.wav"}, true},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.mode);
    // Clears the outputs of the previous mode, which would otherwise clash for a.bin and c.bin
    // too. The inputs stay.
    for (const auto& e : std::filesystem::directory_iterator(testFolder)) {
      if (e.path().extension() == ".wav") std::filesystem::remove(e.path());
    }
    WriteBytes(Path("New_b.wav"), old);
    const RunResult r = Run({"convert", "--on-exists", row.mode, "a.bin", "b.bin", "c.bin"});
    EXPECT_EQ(r.status, row.status) << r.err;
    std::vector<std::string> expected = {"a.bin", "b.bin", "c.bin"};
    expected.insert(expected.end(), row.names.begin(), row.names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(testFolder.string()), expected);
    // The old file holds 3 bytes, which no converted WAV can equal, so this tells whether it was
    // replaced.
    EXPECT_EQ(ReadBytes(Path("New_b.wav")) == old, row.oldKept);
    EXPECT_EQ(ReadBytes(Path("New_c.wav")).size(), 44u + 8u) << "the files after it still follow";
  }
}

TEST_F(ConvertTest, NoFreeSerialNameSkipsTheFile) {
  WriteBytes(Path("a.bin"), Bytes(8, 7));
  WriteBytes(Path("New_a.wav"), {});
  // Together with New_a.wav this takes the plain name and all serial names from (0) to (999),
  // leaving no name to try.
  for (int n = 0; n <= 999; ++n) WriteBytes(Path("New_a(" + std::to_string(n) + ").wav"), {});
  const RunResult r = Run({"convert", "a.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("※　連番ファイル名が作成できませんでした。\n " + Path("New_a.wav")));
  EXPECT_THAT(r.err, HasSubstr("実行を終えました。書き出せなかったファイルがあります"));
  // A run that left a file out closes with its own message, so the one for a complete run must be
  // absent.
  EXPECT_THAT(r.err, testing::Not(HasSubstr("実行完了しました")));
}

TEST_F(ConvertTest, OutputThatCannotBeOpenedEndsTheRun) {
  WriteBytes(Path("a.bin"), Bytes(8, 7));
  WriteBytes(Path("b.bin"), Bytes(8, 7));
  // The output folder does not exist. Unlike a skipped name, which lets later files go on, this
  // ends the run at the first file, so b.bin is never announced.
  const RunResult r = Run({"convert", "-o", Path("missing"), "a.bin", "b.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("ファイルをオープンできません\nファイル未定義"));
  EXPECT_THAT(r.err, HasSubstr("強制終了しました"));
  EXPECT_THAT(r.err, HasSubstr("a.bin を処理中"));
  EXPECT_THAT(r.err, Not(HasSubstr("b.bin を処理中")));
}

TEST_F(ConvertTest, QuietKeepsOnlyErrors) {
  WriteBytes(Path("a.bin"), Bytes(8, 7));
  RunResult r = Run({"convert", "-q", "a.bin"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
  // A refusal must be reported even with -q, since the status alone would not say what was wrong.
  r = Run({"convert", "-q", "--offset-bits", "99", "a.bin"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("記録用オフセット値が不正です [99]"));
}

TEST_F(ConvertTest, ProgressBarOnATerminal) {
  // 9 MiB is more than two of the 4 MiB steps that the interrupt test below counts in, so the bar
  // has progress to show before it reaches 100%.
  WriteBytes(Path("a.bin"), Bytes(9u << 20, 7));
  const RunResult r = Run({"convert", "a.bin"}, /*terminal=*/true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("\r"));
  EXPECT_THAT(r.err, HasSubstr("a.bin を処理中 ["));
  EXPECT_THAT(r.err, HasSubstr("100%"));
}

// Ctrl-C stops the copy after its chunk, as closing the dialog does, and
// the output is mended to a valid WAV of what was written.
TEST_F(ConvertTest, InterruptLeavesAValidShorterWav) {
  WriteBytes(Path("a.bin"), {});
  std::filesystem::resize_file(Path("a.bin"), 1536ull << 20);  // sparse, quick to read
  WriteBytes(Path("b.bin"), Bytes(8, 7));
  const int pid = StartCli({"convert", "a.bin", "b.bin"}, testFolder.string());
  const std::string out = Path("New_a.wav");
  // Waits for 8 MiB of output so that the signal arrives in the middle of the copy. GrowingName is
  // asked again on every turn, as the output may not exist yet or may change its place, and a
  // failed size query just means another try.
  for (int i = 0; i < 120000; ++i) {  // up to a minute for a slow start
    std::error_code ec;
    const auto size = std::filesystem::file_size(GrowingName(out, pid), ec);
    if (!ec && size >= (8u << 20)) break;
    ::usleep(500);
  }
  ::kill(pid, SIGINT);
  // WaitCli gives -1 for a child killed by a signal, so 1 proves that the program handled SIGINT
  // and exited by itself.
  EXPECT_EQ(WaitCli(pid), 1);
  const Bytes head = [&] {
    Bytes b = ReadBytes(out);
    b.resize(44);
    return b;
  }();
  const std::uint64_t length = std::filesystem::file_size(out);
  // A file of full length would mean the signal came too late, and the checks below would then
  // prove nothing about interruption.
  ASSERT_LT(length, 44 + (1536ull << 20)) << "the conversion ended before the interrupt";
  // Both size fields must match the shortened file. Stopped after 12 MiB, it has 12582956 bytes, a
  // data size of 12582912 and a RIFF size of 12582948.
  EXPECT_EQ(Dword(head, 40), length - 44);
  EXPECT_EQ(Dword(head, 4), length - 8);
  // Only whole 4 MiB chunks are written, so a remainder would mean the copy was cut inside one.
  EXPECT_EQ((length - 44) % (4u << 20), 0u);
  EXPECT_FALSE(std::filesystem::exists(Path("New_b.wav"))) << "no file starts after an interrupt";
}

// The free-space check before each file, on a small tmpfs (root only).
TEST_F(ConvertTest, TooLittleFreeSpaceEndsTheRunBeforeTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string volume = Path("volume");
  std::filesystem::create_directory(volume);
  if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs here";
  WriteBytes(Path("small.bin"), Bytes(1000, 1));
  WriteBytes(Path("big.bin"), Bytes(2u << 20, 2));
  // The volume holds 1 MiB: the first small.bin fits and the 2 MiB file does not. Were the run to
  // go on, the second small.bin would appear as New_small(0).wav.
  const RunResult r = Run({"convert", "-o", volume, "small.bin", "big.bin", "small.bin"});
  // Listed before the unmount, which takes the files away with the volume. The unmount must come
  // before TearDown, as a folder in use as a mount point cannot be removed.
  const std::vector<std::string> names = Names(volume);
  ::umount(volume.c_str());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("ディスクの空きがありません。終了します"));
  EXPECT_THAT(names, ElementsAre("New_small.wav")) << "the file before it stays, nothing after it runs";
}

}  // namespace
}  // namespace sonalt::cli_test
