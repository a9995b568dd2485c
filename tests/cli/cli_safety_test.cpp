// sonalt-cli under what a careless or hostile user does: numbers that do
// not fit their fields, standard output that cannot be written, signals,
// a disk too small for the sine text, two runs on one output.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// A sine run the tests stop themselves: at some 25 M numbers a second a
// shorter one (600 s is about a second's work) can end on a loaded machine
// before the test's signal or second run reaches it.
constexpr const char* kLongSineSeconds = "7200";

std::uint64_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : size;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Until path (or the file child pid writes before it takes that name)
// holds at least bytes, or a minute passed. A file that stands under its
// name (the sine text, made at the start) is watched by that name: looking
// through /proc/<pid>/fd would hold the child's closed files, and their
// locks, a moment past its close.
bool WaitForSize(const std::string& path, std::uint64_t bytes, int pid) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (SizeOf(std::filesystem::exists(path) ? path : GrowingName(path, pid)) < bytes) {
    if (std::chrono::steady_clock::now() > end) return false;
    // A child that has ended will not grow the file: say so at once (and
    // leave it to be reaped by the caller).
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      ADD_FAILURE() << "the child ended early: code " << info.si_code << ", status " << info.si_status;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}


// A WAV whose header describes exactly the bytes it holds, as libsndfile
// reads it: its 16-bit samples.
std::vector<short> ValidWavSamples(const std::string& path) {
  const std::uint64_t size = SizeOf(path);
  const Bytes head = [&] {
    Bytes b = ReadBytes(path);
    b.resize(44);
    return b;
  }();
  EXPECT_EQ(Dword(head, 4), size - 8);
  EXPECT_EQ(Dword(head, 40), size - 44);
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
  if (file == nullptr) return {};
  EXPECT_EQ(static_cast<std::uint64_t>(info.frames) * static_cast<std::uint64_t>(info.channels) * 2, size - 44);
  std::vector<short> samples(static_cast<std::size_t>(info.frames * info.channels));
  EXPECT_EQ(sf_read_short(file, samples.data(), static_cast<sf_count_t>(samples.size())),
            static_cast<sf_count_t>(samples.size()));
  sf_close(file);
  return samples;
}

// Sine text cut at a sample: 8 numbers a line, the last line shorter, a
// digit (or a line's CR LF) at the end.
void ExpectWholeSamples(const std::string& text) {
  ASSERT_GT(text.size(), 2u);
  const char last = text.ends_with("\r\n") ? text[text.size() - 3] : text.back();
  EXPECT_TRUE(last >= '0' && last <= '9') << text.substr(text.size() - 10);
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = text.substr(at, end - at);
    ASSERT_EQ(std::count(line.begin(), line.end(), ','), at == 0 ? 7 : 8) << "line at " << at;
  }
}

using NumbersTest = CliTest;

// Each number is one past (or far past) its 32-bit field; wrapped, the
// first two would run with offset 1 and 8000 Hz.
TEST_F(NumbersTest, BeyondThirtyTwoBitsIsRefusedNeverWrapped) {
  WriteBytes(Path("a.bin"), Bytes(1000, 1));
  WriteBytes(Path("a.txt"), Bytes{'1'});
  struct Row {
    std::vector<std::string> args;
    const char* message;
  };
  const Row kRows[] = {
      {{"convert", "--offset-bits", "4294967297", "a.bin"}, "記録用オフセット値が不正です"},
      {{"convert", "--offset-bits", "4294967296", "a.bin"}, "記録用オフセット値が不正です"},
      {{"convert", "--rate", "4294975296", "a.bin"}, "--rate 4294975296 は大きすぎます（最大 4294967295 Hz）"},
      {{"convert", "--rate", "99999999999999999999", "a.bin"}, "--rate 99999999999999999999 は大きすぎます"},
      // Fits, but four times it does not: the derived byte rate is not wrapped into the range.
      {{"convert", "--rate", "1073742074", "a.bin"}, "転送レート 4294967295 が 1000..800000 の範囲外です"},
      {{"convert", "--byte-rate", "4294968296", "a.bin"}, "--byte-rate"},
      {{"convert", "--skip", "18446744073709551617", "a.bin"}, "--skip"},
      {{"text", "--rate", "4294975296", "a.txt"}, "--rate 4294975296 は大きすぎます"},
      {{"text", "--byte-rate", "4294968296", "a.txt"}, "--byte-rate"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = Run(row.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(row.message));
    EXPECT_THAT(Names(testFolder.string()), ElementsAre("a.bin", "a.txt"));
  }
  // The largest values that fit still run.
  const RunResult r = Run({"convert", "--rate", "4294967295", "--byte-rate", "1000", "a.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Dword(ReadBytes(Path("New_a.wav")), 24), 4294967295u);
}

// --- Stop signals ----------------------------------------------------------

enum class Command { convert, text, sine };

struct SignalRow {
  Command command;
  int signal;
};

class StopSignalTest : public CliTest, public testing::WithParamInterface<SignalRow> {};

// Every command stops on SIGINT, SIGTERM and SIGHUP after its chunk or
// sample, leaves a valid shorter file, starts nothing after it and exits 1.
TEST_P(StopSignalTest, LeavesAValidShorterFileAndExitsOne) {
  const SignalRow row = GetParam();
  ChildSetup child;
  child.cwd = testFolder.string();
  child.stderrPath = Path("err.txt");
  child.stdoutPath = Path("out.txt");
  std::string output;
  std::uint64_t progress = 0;
  std::uint64_t whole = 0;
  switch (row.command) {
    case Command::convert:
      WriteBytes(Path("a.bin"), {});
      std::filesystem::resize_file(Path("a.bin"), 1536ull << 20);  // sparse, quick to read
      WriteBytes(Path("b.bin"), Bytes(8, 7));
      child.args = {"convert", "a.bin", "b.bin"};
      output = Path("New_a.wav");
      progress = 8u << 20;
      whole = 44 + (1536ull << 20);
      break;
    case Command::text: {
      // 8 chunks of 5,000,000 bytes, each read slowly; the chunk ends cut
      // numbers, which a stop must not write as samples of their own.
      std::string text;
      for (int i = 0; i < 6'000'000; ++i) text += "12345, ";
      WriteBytes(Path("a.txt"), Bytes(text.begin(), text.end()));
      WriteBytes(Path("b.txt"), Bytes{'7'});
      child.args = {"text", "--channels", "mono", "a.txt", "b.txt"};
      child.env = {std::string("LD_PRELOAD=") + SONALT_READ_PRELOAD, "SONALT_TEST_READ_DELAY_US=150000",
                   std::string("ASAN_OPTIONS=") + (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                       ":verify_asan_link_order=0"};
      output = Path("New_a.wav");
      progress = 44 + 65536;
      whole = 44 + 2 * 6'000'000ull;
      break;
    }
    case Command::sine:
      child.args = {"sine", "--channels", "mono", "--time", kLongSineSeconds, "t.txt"};
      child.env = {"SONALT_TRACE=1"};
      output = Path("t.txt");
      progress = 4u << 20;
      whole = 44100ull * 7200 * 3;  // at least a digit and ", " a number
      break;
  }
  const int pid = StartCli(child);
  ASSERT_TRUE(WaitForSize(output, progress, pid)) << Slurp(Path("err.txt"));
  ::kill(pid, row.signal);
  EXPECT_EQ(WaitCliStatus(pid), 1);
  const std::string err = Slurp(Path("err.txt"));
  const std::uint64_t size = SizeOf(output);
  ASSERT_LT(size, whole) << "the run ended before the signal";
  EXPECT_THAT(Temporaries(testFolder.string()), IsEmpty()) << "the stopped file took its name";
  switch (row.command) {
    case Command::convert:
      EXPECT_EQ(ValidWavSamples(output).size(), (size - 44) / 2);
      EXPECT_THAT(err, HasSubstr("強制終了しました"));
      EXPECT_FALSE(std::filesystem::exists(Path("New_b.wav"))) << "no file starts after a stop";
      EXPECT_THAT(Slurp(Path("out.txt")), IsEmpty()) << "a stopped file is not reported as written";
      break;
    case Command::text: {
      const std::vector<short> samples = ValidWavSamples(output);
      EXPECT_GT(samples.size(), 0u);
      EXPECT_EQ(std::count(samples.begin(), samples.end(), 12345), static_cast<long>(samples.size()))
          << "a number cut by the chunk end was written";
      EXPECT_THAT(err, HasSubstr("※　デコードを中止しました。"));
      EXPECT_FALSE(std::filesystem::exists(Path("New_b.wav"))) << "no file starts after a stop";
      EXPECT_THAT(Slurp(Path("out.txt")), IsEmpty()) << "a stopped file is not reported as written";
      break;
    }
    case Command::sine:
      ExpectWholeSamples(Slurp(output));
      EXPECT_THAT(err, HasSubstr("テキストデータの作成を中止しました\nt.txt"));
      EXPECT_THAT(err, Not(HasSubstr("終了しました")));
      EXPECT_THAT(Slurp(Path("out.txt")), IsEmpty());
      break;
  }
}

std::string SignalRowName(const testing::TestParamInfo<SignalRow>& row) {
  const char* const commands[] = {"convert", "text", "sine"};
  const int s = row.param.signal;
  return std::string(commands[static_cast<int>(row.param.command)]) + "_" +
         (s == SIGINT ? "INT" : s == SIGTERM ? "TERM" : "HUP");
}

constexpr SignalRow kSignalRows[] = {
    {Command::convert, SIGINT}, {Command::convert, SIGTERM}, {Command::convert, SIGHUP},
    {Command::text, SIGINT},    {Command::text, SIGTERM},    {Command::text, SIGHUP},
    {Command::sine, SIGINT},    {Command::sine, SIGTERM},    {Command::sine, SIGHUP},
};
INSTANTIATE_TEST_SUITE_P(EveryCommandEverySignal, StopSignalTest, testing::ValuesIn(kSignalRows), SignalRowName);

using IgnoredSignalTest = CliTest;

// Under nohup a hang-up must not stop the run: an ignored signal stays so.
TEST_F(IgnoredSignalTest, HangUpIgnoredAtStartStaysIgnored) {
  ChildSetup child;
  child.cwd = testFolder.string();
  child.args = {"sine", "--time", kLongSineSeconds, "t.txt"};
  child.ignoredSignals = {SIGHUP};
  const int pid = StartCli(child);
  ASSERT_TRUE(WaitForSize(Path("t.txt"), 1u << 20, pid));
  ::kill(pid, SIGHUP);
  const std::uint64_t before = SizeOf(Path("t.txt"));
  ASSERT_TRUE(WaitForSize(Path("t.txt"), before + (4u << 20), pid)) << "the hang-up stopped the run";
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, WNOHANG), 0);
  ::kill(pid, SIGINT);
  EXPECT_EQ(WaitCliStatus(pid), 1);
}

// --- Read errors ---------------------------------------------------------------

// A bad spot in the input (EIO from there on) fails that file, exit 1,
// and what was read before it stays written: a valid WAV of those bytes,
// or those bytes restored. A disk image is where this happens. An input
// cut short by another program while it is converted ends the same way,
// with the read failure's message. convert writes a file's data from a
// mapping of it, or splices it: there the bad spot is a page the kernel
// cannot copy from, and the cut is the real file cut under the copy. Each
// row runs with each way forced.
struct ReadErrorRow {
  const char* name;
  bool restore;
  bool overExisting;
  bool shrinks;  // else a bad spot
  enum To { namedFile, pipe, standardOutputFile } to;  // -o - into a pipe, or into a file
};

class ReadErrorTest : public CliTest, public testing::WithParamInterface<std::tuple<ReadErrorRow, const char*>> {};

TEST_P(ReadErrorTest, KeepsWhatCameBeforeTheBadSpot) {
  const ReadErrorRow& row = std::get<0>(GetParam());
  Bytes input(12u << 20);
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::uint8_t>(i * 7 + i / 4099);
  WriteBytes(Path("disk.img"), input);
  constexpr std::uint64_t kBadSpot = (6u << 20) + 124;
  std::string failing = "disk.img";
  std::uint64_t failAt = kBadSpot;
  std::vector<std::string> args = {"convert", "disk.img"};
  std::string output = Path("New_disk.wav");
  if (row.restore) {
    ASSERT_EQ(Run({"convert", "disk.img"}).status, 0);
    failing = "New_disk.wav";
    failAt = 44 + kBadSpot;
    args = {"restore", "New_disk.wav"};
    output = Path("New_disk.raw");
  }
  if (row.overExisting) {
    WriteBytes(output, Bytes(100, 9));
    args.insert(args.begin() + 1, {"--on-exists", "overwrite"});
  }
  if (row.to != ReadErrorRow::namedFile) args.insert(args.begin() + 1, {"-o", "-"});
  ChildSetup child;
  child.cwd = testFolder.string();
  child.args = args;
  child.stderrPath = Path("err.txt");
  const std::string kind = row.shrinks ? "SHRINK" : "READ_FAIL";
  child.env = {std::string("LD_PRELOAD=") + SONALT_READ_PRELOAD,
               "SONALT_TEST_" + kind + "_NAME=/" + failing,
               "SONALT_TEST_" + kind + "_AT=" + std::to_string(failAt),
               std::string("SONALT_COPY=") + std::get<1>(GetParam()),
               std::string("ASAN_OPTIONS=") + (std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                   ":verify_asan_link_order=0"};
  int pipeEnds[2] = {-1, -1};
  if (row.to == ReadErrorRow::standardOutputFile) {
    output = Path("out.wav");
    child.stdoutPath = output;
  }
  if (row.to == ReadErrorRow::pipe) {
    ASSERT_EQ(::pipe(pipeEnds), 0);
    child.stdoutFd = pipeEnds[1];
  }
  const int pid = StartCli(child);
  Bytes kept;
  if (row.to == ReadErrorRow::pipe) {
    ::close(pipeEnds[1]);
    std::uint8_t chunk[65536];
    for (ssize_t n; (n = ::read(pipeEnds[0], chunk, sizeof chunk)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      ASSERT_GT(n, 0);
      kept.insert(kept.end(), chunk, chunk + n);
    }
    ::close(pipeEnds[0]);
  }
  EXPECT_EQ(WaitCliStatus(pid), 1);
  const std::string err = Slurp(Path("err.txt"));
  EXPECT_THAT(err, HasSubstr(!row.shrinks ? "予期しないエラーが発生しました\nエラー内容： ハードウェア エラー"
                             : row.restore ? "dataチャンクは途中で切れています"
                                           : "ファイルの読み込みに失敗しました"));
  EXPECT_THAT(Temporaries(testFolder.string()), IsEmpty());
  if (row.to != ReadErrorRow::pipe) kept = ReadBytes(output);
  if (!row.restore) {
    ASSERT_GE(kept.size(), 44u);
    // Into a pipe the header, sent first, says the planned size.
    if (row.to != ReadErrorRow::pipe) {
      EXPECT_EQ(ValidWavSamples(output).size() * 2, kept.size() - 44);
    }
    kept.erase(kept.begin(), kept.begin() + 44);
  }
  ASSERT_GT(kept.size(), 0u) << "what was read before the bad spot was lost";
  if (row.shrinks) {
    EXPECT_EQ(kept.size(), kBadSpot) << "every byte before the cut is kept";
  } else {
    ASSERT_LE(kept.size(), kBadSpot);
  }
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), input.begin())) << "the kept bytes are not the input's";
}

constexpr ReadErrorRow kReadErrorRows[] = {
    {"ConvertToANewName", false, false, false, ReadErrorRow::namedFile},
    {"ConvertOverAnExistingFile", false, true, false, ReadErrorRow::namedFile},
    {"ConvertToStandardOutput", false, false, false, ReadErrorRow::standardOutputFile},
    {"ConvertIntoAPipe", false, false, false, ReadErrorRow::pipe},
    {"Restore", true, false, false, ReadErrorRow::namedFile},
    {"ConvertOfAFileCutShort", false, false, true, ReadErrorRow::namedFile},
    {"ConvertOfAFileCutShortToStandardOutput", false, false, true, ReadErrorRow::standardOutputFile},
    {"ConvertOfAFileCutShortIntoAPipe", false, false, true, ReadErrorRow::pipe},
    {"RestoreOfAFileCutShort", true, false, true, ReadErrorRow::namedFile},
};

INSTANTIATE_TEST_SUITE_P(ConvertAndRestore, ReadErrorTest,
                         testing::Combine(testing::ValuesIn(kReadErrorRows), testing::Values("mapped", "spliced")),
                         [](const testing::TestParamInfo<std::tuple<ReadErrorRow, const char*>>& row) {
                           return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param);
                         });

// The volume of the output fills while the data go out from the input by
// the kernel's copy, each way (root only, a small tmpfs, reached after the
// first chunk): the output's failure, said as such and not as a read error.
TEST_F(CliTest, DiskFullUnderTheOutputIsNoReadError) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string volume = Path("volume");
  std::filesystem::create_directory(volume);
  if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=6m") != 0) GTEST_SKIP() << "no tmpfs here";
  WriteBytes(Path("a.bin"), Bytes(12u << 20, 5));
  for (const char* way : {"mapped", "spliced"}) {
    SCOPED_TRACE(way);
    ChildSetup child;
    child.cwd = testFolder.string();
    child.args = {"convert", "-o", "-", "a.bin"};
    child.env = {std::string("SONALT_COPY=") + way};
    child.stdoutPath = volume + "/out.wav";
    child.stderrPath = Path("err.txt");
    const int status = WaitCliStatus(StartCli(child));
    const std::uint64_t written = SizeOf(volume + "/out.wav");
    std::filesystem::remove(volume + "/out.wav");
    EXPECT_EQ(status, 1);
    const std::string err = Slurp(Path("err.txt"));
    EXPECT_THAT(err, HasSubstr("エラー内容： ディスク フル"));
    EXPECT_THAT(err, Not(HasSubstr("ハードウェア")));
    EXPECT_THAT(err, Not(HasSubstr("ファイルの読み込みに失敗しました")));
    EXPECT_GT(written, 4u << 20) << "the failure came before the copy from the input";
  }
  ::umount(volume.c_str());
}

// --- Standard output --------------------------------------------------------

using StandardOutputTest = CliTest;

// Our own lines on standard output (the names written, help, version) are
// part of the result: a failed write exits 1, with the cause on standard
// error; the files are still written.
TEST_F(StandardOutputTest, FailedWritesExitOne) {
  WriteBytes(Path("a.bin"), Bytes(1000, 1));
  WriteBytes(Path("a.txt"), Bytes{'1'});
  struct Row {
    std::vector<std::string> args;
    const char* written;  // the file the run still writes, or null
    int status;
  };
  const Row kRows[] = {
      {{"convert", "a.bin"}, "New_a.wav", 1},
      {{"text", "a.txt"}, "New_a.wav", 1},
      {{"sine", "--time", "0.01", "t.txt"}, "t.txt", 1},
      {{"--help"}, nullptr, 1},
      {{"--version"}, nullptr, 1},
      {{"sine", "--help"}, nullptr, 1},
      {{"convert", "-q", "a.bin"}, "New_a.wav", 0},  // nothing goes to standard output
      {{"convert", "--bits", "3", "a.bin"}, nullptr, 2},  // a refusal stays one
  };
  for (const bool pipe : {false, true}) {
    for (const Row& row : kRows) {
      SCOPED_TRACE(testing::PrintToString(row.args) + (pipe ? " into a closed pipe" : " into /dev/full"));
      std::filesystem::remove(Path("New_a.wav"));
      std::filesystem::remove(Path("t.txt"));
      ChildSetup child;
      child.cwd = testFolder.string();
      child.args = row.args;
      child.stderrPath = Path("err.txt");
      child.stdoutPath = "/dev/full";
      int ends[2] = {-1, -1};
      if (pipe) {
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);  // nobody reads: a write gets EPIPE, or SIGPIPE
        child.stdoutFd = ends[1];
      }
      const int pid = StartCli(child);
      if (pipe) ::close(ends[1]);
      EXPECT_EQ(WaitCliStatus(pid), row.status) << Slurp(Path("err.txt"));
      if (row.status == 1) {
        EXPECT_THAT(Slurp(Path("err.txt")), HasSubstr(pipe ? "標準出力への書き込みに失敗しました (Broken pipe)"
                                                            : "標準出力への書き込みに失敗しました (No space left on device)"));
      } else {
        EXPECT_THAT(Slurp(Path("err.txt")), Not(HasSubstr("標準出力")));
      }
      if (row.written) {
        EXPECT_GT(SizeOf(Path(row.written)), 0u);
      }
    }
  }
}

// --- The sine run's size and its hold on the output -------------------------

using SineLimitsTest = CliTest;

// About 570 TB of text: refused before anything is created, as the raw run
// refuses a file its folder cannot hold.
TEST_F(SineLimitsTest, TextTheFolderCannotHoldIsRefusedBeforeAnythingIsWritten) {
  const RunResult r = Run({"sine", "--time", "1000000000", "t.txt"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("ディスクの空きがありません。終了します"));
  EXPECT_THAT(Names(testFolder.string()), IsEmpty());
}

// On a small volume (root only): the default 5 s (about 2.2 MB) does not
// fit 1 MB and leaves the volume empty; 0.1 s fits and is written whole.
TEST_F(SineLimitsTest, SmallVolumeRefusesWhatItCannotHold) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  const std::string volume = Path("volume");
  std::filesystem::create_directory(volume);
  if (::mount("tmpfs", volume.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "no tmpfs here";
  const RunResult refused = Run({"sine", volume + "/t.txt"});
  const std::vector<std::string> names = Names(volume);
  const RunResult fits = Run({"sine", "--time", "0.1", volume + "/u.txt"});
  const std::uint64_t size = SizeOf(volume + "/u.txt");
  ::umount(volume.c_str());
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.err, HasSubstr("ディスクの空きがありません。終了します"));
  EXPECT_THAT(names, IsEmpty());
  EXPECT_EQ(fits.status, 0) << fits.err;
  EXPECT_GT(size, 4410u * 2 * 3);
}

// Two runs to one file: the second is refused with its reason and leaves
// the first one's text alone; once the first has ended the file is free.
TEST_F(SineLimitsTest, SecondRunToTheSameFileIsRefused) {
  ChildSetup first;
  first.cwd = testFolder.string();
  first.args = {"sine", "--time", kLongSineSeconds, "t.txt"};
  const int pid = StartCli(first);
  ASSERT_TRUE(WaitForSize(Path("t.txt"), 1u << 20, pid));

  const RunResult second = Run({"sine", "--bits", "16", "--time", "0.01", "t.txt"});
  const std::uint64_t after = SizeOf(Path("t.txt"));
  EXPECT_EQ(second.status, 1);
  EXPECT_THAT(second.err, HasSubstr("テキストデータの作成に失敗しました\nt.txt\n"
                                    "このファイルには他のテキストデータ作成が書き込み中です"));
  EXPECT_THAT(second.out, IsEmpty());
  EXPECT_GE(after, 1u << 20) << "the second run emptied the first one's file";

  ::kill(pid, SIGINT);
  EXPECT_EQ(WaitCliStatus(pid), 1);
  const std::string text = Slurp(Path("t.txt"));
  EXPECT_EQ(text.substr(0, 10), "128, 128, ") << "8-bit stereo throughout, no 16-bit text inside";
  ExpectWholeSamples(text);
  for (std::size_t at = 0; (at = text.find_first_of("-0123456789", at)) != std::string::npos;) {
    const std::size_t end = text.find_first_not_of("-0123456789", at);
    const int value = std::stoi(text.substr(at, end - at));
    ASSERT_TRUE(value >= -127 && value <= 383) << value << ": 16-bit text of the second run got in";
    at = end;
  }

  const RunResult third = Run({"sine", "--time", "0.01", "t.txt"});
  EXPECT_EQ(third.status, 0) << third.err;
}

}  // namespace
}  // namespace sonalt::cli_test
