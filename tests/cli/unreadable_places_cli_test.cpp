// sonalt-cli convert and text pointed at places that are no plain input or
// no usable folder: a pipe, a device, a socket or a folder as input, and a
// current folder that was removed or whose path is too long to be had. Each
// is refused with its message, nothing is written, and nothing is waited on.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::HasSubstr;

using UnreadablePlacesTest = CliTest;

constexpr const char* kNoPlainFile = "ファイルをオープンできません\n通常のファイルではありません";
constexpr const char* kFolder = "ファイルをオープンできません\nフォルダです（ファイルではありません）";

TEST_F(UnreadablePlacesTest, InputsThatAreNoPlainFileAreRefused) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(Path("folder"));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(Path("sock").size(), sizeof addr.sun_path);
  Path("sock").copy(addr.sun_path, Path("sock").size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  struct Row {
    const char* command;
    const char* input;
    int status;  // convert refuses the whole run; text counts the file as failed
    const char* message;
  };
  constexpr Row kRows[] = {
      {"convert", "fifo", 2, kNoPlainFile},      {"text", "fifo", 1, kNoPlainFile},
      {"convert", "/dev/zero", 2, kNoPlainFile}, {"text", "/dev/zero", 1, kNoPlainFile},
      {"convert", "sock", 2, kNoPlainFile},      {"text", "sock", 1, kNoPlainFile},
      {"convert", "folder", 2, kFolder},         {"text", "folder", 1, kFolder},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.command) + " " + row.input);
    const RunResult r = Run({row.command, row.input});
    EXPECT_EQ(r.status, row.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(row.message));
    EXPECT_EQ(Names(testFolder.string()), (std::vector<std::string>{"fifo", "folder", "sock"}));
  }
  ::close(sock);
}

enum class Cwd { removed, tooLong };

// Runs sonalt-cli in a current folder made unreadable the row's way; the
// child does the moving so the test's own current folder stays.
RunResult RunInUnreadableFolder(const std::vector<std::string>& args, const std::string& top, Cwd how,
                                const std::string& errPath) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (err < 0 || ::dup2(err, STDERR_FILENO) < 0 || ::mkdir(top.c_str(), 0700) != 0 || ::chdir(top.c_str()) != 0)
      ::_exit(127);
    if (how == Cwd::removed && ::rmdir(top.c_str()) != 0) ::_exit(127);
    if (how == Cwd::tooLong) {
      const std::string level(200, 'd');
      for (std::size_t length = top.size(); length <= 4200; length += level.size() + 1) {
        if (::mkdir(level.c_str(), 0700) != 0 || ::chdir(level.c_str()) != 0) ::_exit(127);
      }
    }
    std::vector<std::string> copy = args;
    std::string program = SONALT_CLI;
    std::vector<char*> argv{program.data()};
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  RunResult result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errPath, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(in), {});
  return result;
}

// Removes the chain of 200-character folders one relative step at a time:
// its full path is too long for a single call.
void RemoveDeepChain(const std::string& top) {
  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (home < 0 || ::chdir(top.c_str()) != 0) return;
  const std::string level(200, 'd');
  int depth = 0;
  while (::chdir(level.c_str()) == 0) ++depth;
  for (; depth > 0; --depth) {
    if (::chdir("..") != 0 || ::rmdir(level.c_str()) != 0) break;
  }
  if (::fchdir(home) != 0) ADD_FAILURE() << "cannot return to the test's folder";
  ::close(home);
  ::rmdir(top.c_str());
}

// An output folder the user may not write to: the message names the file
// that could not be made and why, and the run never says it completed. As
// root (who may write anywhere) the program runs as nobody.
TEST_F(UnreadablePlacesTest, AnOutputFolderThatMayNotBeWrittenIsNamedWithItsCause) {
  WriteBytes(Path("a.bin"), Bytes(5000, 3));
  ASSERT_EQ(Run({"convert", "-q", "a.bin"}).status, 0);
  std::filesystem::create_directories(Path("ro"));
  std::filesystem::permissions(testFolder, std::filesystem::perms::all);
  std::filesystem::permissions(Path("ro"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                               std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                               std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  const std::string as = ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  struct Row {
    const char* command;
    const char* output;
  };
  for (const Row& row : {Row{"convert -o ro a.bin", "ro/New_a.wav"}, Row{"restore -o ro New_a.wav", "ro/New_a.raw"}}) {
    SCOPED_TRACE(row.command);
    const RunResult r = RunShell(as + "$CLI " + row.command, testFolder.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr(std::string("sonalt-cli: ") + row.output + ": ファイルをオープンできません\nファイル アクセス禁止"));
    EXPECT_THAT(r.err, testing::Not(HasSubstr("実行完了しました")));
    EXPECT_TRUE(std::filesystem::is_empty(Path("ro")));
  }
}

TEST_F(UnreadablePlacesTest, ACurrentFolderThatCannotBeReadIsAnErrorAndNothingIsWritten) {
  WriteBytes(Path("in.bin"), Bytes(4000, 0x11));
  WriteBytes(Path("in.txt"), {'1', ',', '2', '\n'});
  struct Row {
    const char* command;
    const char* input;
    Cwd how;
  };
  constexpr Row kRows[] = {
      {"convert", "in.bin", Cwd::removed},
      {"text", "in.txt", Cwd::removed},
      {"convert", "in.bin", Cwd::tooLong},
      {"text", "in.txt", Cwd::tooLong},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string(row.command) + (row.how == Cwd::removed ? " removed" : " too long"));
    const std::string top = Path("cwd");
    const RunResult r = RunInUnreadableFolder({row.command, Path(row.input)}, top, row.how, Path("err"));
    if (row.how == Cwd::tooLong) RemoveDeepChain(top);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr("カレントフォルダを読めません"));
    EXPECT_EQ(Names(testFolder.string()), (std::vector<std::string>{"err", "in.bin", "in.txt"}));
    const std::string inRoot = std::string("/New_") + std::filesystem::path(row.input).stem().string() + ".wav";
    EXPECT_FALSE(std::filesystem::exists(inRoot)) << inRoot;
    std::filesystem::remove(Path("err"));
  }
}

}  // namespace
}  // namespace sonalt::cli_test
