// What a run leaves at its output names: never the input emptied by its own
// output, never a write through a link, never its own earlier output
// overwritten, and after a SIGKILL at any moment either nothing new under
// the name or a valid WAV that claims no more than it holds.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

Bytes RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(gen());
  return b;
}

// A WAV of ours that libsndfile reads, whose RIFF and data sizes claim no
// more than the file holds. Returns the data size its header gives.
std::uint64_t ExpectHonestWav(const std::string& path) {
  const std::uint64_t size = fs::file_size(path);
  EXPECT_GE(size, 44u);
  if (size < 44) return 0;
  const Bytes b = ReadBytes(path);
  EXPECT_LE(std::uint64_t{Dword(b, 4)}, size - 8);
  EXPECT_LE(std::uint64_t{Dword(b, 40)}, size - 44);
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (file == nullptr) return 0;
  const std::uint64_t bytesPerSample = b[34] / 8u;
  const std::uint64_t data = Dword(b, 40);
  EXPECT_LE(static_cast<std::uint64_t>(info.frames) * static_cast<std::uint64_t>(info.channels) * bytesPerSample, data);
  sf_close(file);
  return data;
}

enum class Command { convert, text };
enum class Stands { hardLinkToInput, linkToInput, linkElsewhere, danglingLink, plainFile };

struct LinkRow {
  const char* label;
  Command command;
  Stands stands;
};

class OutputNameTest : public CliTest, public testing::WithParamInterface<LinkRow> {};

// --on-exists overwrite with each thing standing at the output name.
TEST_P(OutputNameTest, TheInputIsRefusedAndWhatStandsThereIsReplacedNotWrittenThrough) {
  const LinkRow& row = GetParam();
  const bool text = row.command == Command::text;
  const std::string input = Path(text ? "a.txt" : "a.bin");
  const Bytes original = text ? Bytes{'1', ' ', '-', '2', ' ', '3'} : RandomBytes(100000, 1);
  WriteBytes(input, original);
  fs::create_directory(Path("elsewhere"));
  const std::string victim = Path("elsewhere/victim.txt");
  WriteBytes(victim, Bytes{'v'});
  const std::string output = Path("New_a.wav");
  switch (row.stands) {
    case Stands::hardLinkToInput: fs::create_hard_link(input, output); break;
    case Stands::linkToInput: fs::create_symlink(fs::path(input).filename(), output); break;
    case Stands::linkElsewhere: fs::create_symlink("elsewhere/victim.txt", output); break;
    case Stands::danglingLink: fs::create_symlink("elsewhere/nowhere.wav", output); break;
    case Stands::plainFile: WriteBytes(output, Bytes{'o', 'l', 'd'}); break;
  }
  const RunResult r = Run({text ? "text" : "convert", "--on-exists", "overwrite", fs::path(input).filename().string()});

  EXPECT_EQ(ReadBytes(input), original) << "the input is untouched";
  EXPECT_EQ(ReadBytes(victim), Bytes{'v'});
  EXPECT_FALSE(fs::exists(Path("elsewhere/nowhere.wav"))) << "a dangling link created its target";
  EXPECT_THAT(Temporaries(testFolder.string()), IsEmpty());
  const bool refused = row.stands == Stands::hardLinkToInput || row.stands == Stands::linkToInput;
  if (refused) {
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("出力ファイルが入力ファイルと同じファイルです。このファイルは変換しません"));
    EXPECT_THAT(r.err, HasSubstr(output));
    EXPECT_EQ(fs::is_symlink(output), row.stands == Stands::linkToInput) << "what stood there stays";
  } else {
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::is_symlink(output)) << "the link itself is replaced";
    const Bytes wav = ReadBytes(output);
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(ExpectHonestWav(output), wav.size() - 44);
    if (!text) {
      EXPECT_TRUE(std::equal(original.begin(), original.end(), wav.begin() + 44));
    }
  }
}

std::string LinkRowName(const testing::TestParamInfo<LinkRow>& info) { return info.param.label; }

constexpr LinkRow kLinkRows[] = {
    {"convert_hard_link_to_input", Command::convert, Stands::hardLinkToInput},
    {"convert_link_to_input", Command::convert, Stands::linkToInput},
    {"convert_link_elsewhere", Command::convert, Stands::linkElsewhere},
    {"convert_dangling_link", Command::convert, Stands::danglingLink},
    {"convert_plain_file", Command::convert, Stands::plainFile},
    {"text_hard_link_to_input", Command::text, Stands::hardLinkToInput},
    {"text_link_to_input", Command::text, Stands::linkToInput},
    {"text_link_elsewhere", Command::text, Stands::linkElsewhere},
    {"text_dangling_link", Command::text, Stands::danglingLink},
    {"text_plain_file", Command::text, Stands::plainFile},
};
INSTANTIATE_TEST_SUITE_P(EveryKind, OutputNameTest, testing::ValuesIn(kLinkRows), LinkRowName);

// --- A run's own outputs ----------------------------------------------------

struct OwnRow {
  const char* label;
  Command command;
  const char* first;
  const char* second;
};

class OwnOutputTest : public CliTest, public testing::WithParamInterface<OwnRow> {};

// Two inputs with one output name: the second never replaces the first; it
// takes the next serial name, with a warning. A file that was there before
// the run is still overwritten.
TEST_P(OwnOutputTest, TheSecondInputTakesTheNextSerialName) {
  const OwnRow& row = GetParam();
  const bool text = row.command == Command::text;
  fs::create_directories(Path("d1"));
  fs::create_directories(Path("d2"));
  const Bytes one = text ? Bytes{'1', '0', '0'} : RandomBytes(5000, 2);
  const Bytes two = text ? Bytes{'2', '0', '0', ' ', '3'} : RandomBytes(7000, 3);
  WriteBytes(Path(row.first), one);
  WriteBytes(Path(row.second), two);
  WriteBytes(Path("New_x.wav"), Bytes{'o', 'l', 'd'});
  const RunResult r = Run({text ? "text" : "convert", "--on-exists", "overwrite", row.first, row.second});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("sonalt-cli: 警告: " + Path("New_x.wav") + " はこの実行で先に書き出したため残します。"
                               "このファイルは " + Path("New_x(0).wav") + " に書き出します"));
  const Bytes first = ReadBytes(Path("New_x.wav"));
  const Bytes second = ReadBytes(Path("New_x(0).wav"));
  if (text) {
    EXPECT_EQ(first.size(), 44u + 2);
    EXPECT_EQ(second.size(), 44u + 4);
  } else {
    EXPECT_TRUE(first.size() >= 44 + one.size() && std::equal(one.begin(), one.end(), first.begin() + 44));
    EXPECT_TRUE(second.size() >= 44 + two.size() && std::equal(two.begin(), two.end(), second.begin() + 44));
  }
  EXPECT_EQ(ExpectHonestWav(Path("New_x.wav")), first.size() - 44);
  EXPECT_EQ(ExpectHonestWav(Path("New_x(0).wav")), second.size() - 44);
}

std::string OwnRowName(const testing::TestParamInfo<OwnRow>& info) { return info.param.label; }

constexpr OwnRow kOwnRows[] = {
    {"convert_two_folders", Command::convert, "d1/x.bin", "d2/x.bin"},
    {"convert_two_extensions", Command::convert, "x.bin", "x.dat"},
    {"text_two_folders", Command::text, "d1/x.txt", "d2/x.txt"},
    {"text_two_extensions", Command::text, "x.txt", "x.dat"},
};
INSTANTIATE_TEST_SUITE_P(Runs, OwnOutputTest, testing::ValuesIn(kOwnRows), OwnRowName);

// --- An input that the run would write onto ----------------------------------

struct OntoInputRow {
  const char* label;
  const char* script;  // run in the folder that holds in.bin and its WAV w.wav
  const char* victim;  // the file that must keep its bytes
  const char* says;
};

class OntoInputTest : public CliTest, public testing::WithParamInterface<OntoInputRow> {};

// Refused with exit 1 before a byte is written: restore's own input as its
// output, and standard output opened onto the input.
TEST_P(OntoInputTest, TheInputIsRefusedAndKept) {
  const OntoInputRow& row = GetParam();
  WriteBytes(Path("in.bin"), RandomBytes(70'000, 5));
  ASSERT_EQ(Run({"convert", "-q", "-o", ".", "in.bin"}).status, 0);
  fs::rename(Path("New_in.wav"), Path("w.wav"));
  // restore names its output NAME.raw: a WAV called x.raw is its own output.
  ASSERT_EQ(RunShell("$CLI convert -q -o - in.bin > x.raw", testFolder.string()).status, 0);
  const Bytes before = ReadBytes(Path(row.victim));
  const RunResult r = RunShell(row.script, testFolder.string());
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr(row.says));
  EXPECT_TRUE(ReadBytes(Path(row.victim)) == before);
}

std::string OntoInputRowName(const testing::TestParamInfo<OntoInputRow>& info) { return info.param.label; }

constexpr OntoInputRow kOntoInputRows[] = {
    {"restore_overwrite_its_input", "$CLI restore --on-exists overwrite x.raw", "x.raw",
     "出力ファイルが入力ファイルと同じファイルです"},
    {"convert_standard_output_is_the_input", "$CLI convert -o - in.bin 1<>in.bin", "in.bin",
     "標準出力が入力 in.bin そのものです"},
    {"convert_standard_output_is_standard_input", "$CLI convert -o - - <in.bin 1<>in.bin", "in.bin",
     "標準出力が入力 - そのものです"},
    {"convert_standard_output_appends_to_the_input", "$CLI convert -o - in.bin >>in.bin", "in.bin",
     "標準出力が入力 in.bin そのものです"},
    {"restore_standard_output_is_the_input", "$CLI restore -o - w.wav 1<>w.wav", "w.wav",
     "標準出力が入力 w.wav そのものです"},
};
INSTANTIATE_TEST_SUITE_P(Runs, OntoInputTest, testing::ValuesIn(kOntoInputRows), OntoInputRowName);

// Two WAVs of one name restored in one run with --on-exists overwrite: the
// second takes the next serial name, as convert's second input does.
TEST_F(CliTest, RestoreNeverOverwritesItsOwnOutput) {
  fs::create_directories(Path("a"));
  fs::create_directories(Path("b"));
  fs::create_directories(Path("o"));
  const Bytes one = RandomBytes(5000, 2);
  const Bytes two = RandomBytes(7000, 3);
  WriteBytes(Path("a/x.bin"), one);
  WriteBytes(Path("b/x.bin"), two);
  ASSERT_EQ(Run({"convert", "-q", "-o", "a", "a/x.bin"}).status, 0);
  ASSERT_EQ(Run({"convert", "-q", "-o", "b", "b/x.bin"}).status, 0);
  WriteBytes(Path("o/New_x.raw"), Bytes{'o', 'l', 'd'});
  const RunResult r = Run({"restore", "--on-exists", "overwrite", "-o", "o", "a/New_x.wav", "b/New_x.wav"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.err, HasSubstr("sonalt-cli: 警告: o/New_x.raw はこの実行で先に書き出したため残します。"
                               "このファイルは o/New_x(0).raw に書き出します"));
  EXPECT_EQ(r.out, "o/New_x.raw\no/New_x(0).raw\n");
  EXPECT_TRUE(ReadBytes(Path("o/New_x.raw")) == one);
  EXPECT_TRUE(ReadBytes(Path("o/New_x(0).raw")) == two);
}

// --- Sudden death ------------------------------------------------------------

struct KillRow {
  const char* label;
  Command command;
  int afterMs;  // the kill, this long after the start
  bool overwrite;  // a valid WAV stands at the name before the run
};

class KillTest : public CliTest, public testing::WithParamInterface<KillRow> {};

// SIGKILL cannot be handled: what the name holds afterwards is the file
// that stood there, or a whole new one, never one whose header runs ahead
// of its data. A temporary may be left, under a name no run takes for an
// output, and the next run writes its output as if it were not there.
TEST_P(KillTest, TheOutputNameHoldsNothingNewOrAnHonestWav) {
  const KillRow& row = GetParam();
  const bool text = row.command == Command::text;
  ChildSetup child;
  child.cwd = testFolder.string();
  if (text) {
    std::string numbers;
    for (int i = 0; i < 3'000'000; ++i) numbers += "1234 ";
    WriteBytes(Path("a.txt"), Bytes(numbers.begin(), numbers.end()));
    WriteBytes(Path("a.dat"), Bytes{'5'});
    child.args = {"text", "--channels", "mono", "--on-exists", "overwrite", "a.txt"};
  } else {
    WriteBytes(Path("a.bin"), {});
    fs::resize_file(Path("a.bin"), 768ull << 20);  // sparse, quick to read
    WriteBytes(Path("a.dat"), RandomBytes(100, 5));
    child.args = {"convert", "--on-exists", "overwrite", "a.bin"};
  }
  const std::string output = Path("New_a.wav");
  Bytes before;
  if (row.overwrite) {
    WriteBytes(Path("tiny.bin"), RandomBytes(1000, 4));
    ASSERT_EQ(Run({"convert", "tiny.bin"}).status, 0);
    fs::rename(Path("New_tiny.wav"), output);
    before = ReadBytes(output);
  }
  const int pid = StartCli(child);
  std::this_thread::sleep_for(std::chrono::milliseconds(row.afterMs));
  ::kill(pid, SIGKILL);
  const int status = WaitCliStatus(pid);
  EXPECT_TRUE(status == 128 + SIGKILL || status == 0) << status;

  std::error_code ec;
  if (fs::exists(output, ec)) {
    const Bytes now = ReadBytes(output);
    if (now != before) ExpectHonestWav(output);
  } else {
    EXPECT_FALSE(row.overwrite) << "the file that stood there is gone";
  }
  // What a kill may leave beside it is a hidden temporary; the next run
  // does not take it for an output and leaves no other.
  const std::vector<std::string> left = Temporaries(testFolder.string());
  EXPECT_LE(left.size(), 1u);
  for (const std::string& name : left) {
    EXPECT_EQ(name.rfind(".New_a.wav.", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string(".New_a.wav.").size() + 6) << name;
  }
  fs::remove(output);
  std::vector<std::string> rerun = {text ? "text" : "convert", "a.dat"};  // New_a.wav too
  if (text) rerun.insert(rerun.begin() + 1, {"--channels", "mono"});
  const RunResult again = Run(rerun);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(fs::exists(output)) << "the leftover was taken for the output";
  EXPECT_EQ(Temporaries(testFolder.string()), left) << "the rerun left one of its own or removed the old one";
}

std::string KillRowName(const testing::TestParamInfo<KillRow>& info) { return info.param.label; }

constexpr KillRow kKillRows[] = {
    {"convert_at_start", Command::convert, 0, false},
    {"convert_after_3ms", Command::convert, 3, false},
    {"convert_after_30ms", Command::convert, 30, false},
    {"convert_after_150ms", Command::convert, 150, true},
    {"convert_after_400ms", Command::convert, 400, true},
    {"text_at_start", Command::text, 0, false},
    {"text_after_5ms", Command::text, 5, true},
    {"text_after_40ms", Command::text, 40, false},
    {"text_after_120ms", Command::text, 120, true},
};
INSTANTIATE_TEST_SUITE_P(Moments, KillTest, testing::ValuesIn(kKillRows), KillRowName);

}  // namespace
}  // namespace sonalt::cli_test
