#pragma once
// Runs sonalt-cli as a child process and collects what it leaves: exit
// status, standard output and standard error; optionally on a pseudo
// terminal. Also a temporary folder and file helpers.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sonalt::cli_test {

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// Runs the program with args in folder cwd. With terminal set, standard
// error is a pseudo terminal (its text lands in err).
RunResult RunCli(const std::vector<std::string>& args, const std::string& cwd, bool terminal = false);

// Runs a shell command line in folder cwd with $CLI naming the program (for
// pipes: "cat a | $CLI convert -o - - | cat > b"); its exit status is the
// shell's, its standard output and error are collected.
RunResult RunShell(const std::string& script, const std::string& cwd);

// Starts the program with args in folder cwd, its output discarded;
// returns the child's pid.
int StartCli(const std::vector<std::string>& args, const std::string& cwd);
// Waits for the child; its exit status, or -1.
int WaitCli(int pid);

// A child started with more of its surroundings chosen.
struct ChildSetup {
  std::vector<std::string> args;
  std::string cwd;
  std::string stdoutPath = "/dev/null";  // opened for writing
  std::string stderrPath = "/dev/null";
  int stdoutFd = -1;                     // used instead of stdoutPath when set
  std::vector<std::string> env;          // NAME=VALUE added to the environment
  std::vector<int> ignoredSignals;       // ignored before the exec, as nohup does
};
int StartCli(const ChildSetup& setup);
// Waits for the child; its exit status, or 128 + the signal that ended it.
int WaitCliStatus(int pid);
// Until child pid catches signal (its handler is installed, as
// /proc/<pid>/status tells), or ten seconds passed; false then.
bool WaitUntilCatching(int pid, int signal);

class CliTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return (testFolder / name).string(); }
  RunResult Run(const std::vector<std::string>& args, bool terminal = false) const {
    return RunCli(args, testFolder.string(), terminal);
  }
  // Names in the folder, sorted.
  std::vector<std::string> Names(const std::string& folder) const;

  std::filesystem::path testFolder;
};

// Where an output of that path grows while child pid writes it: its
// unnamed file in that folder (as /proc/<pid>/fd/N), or its temporary beside
// it (".<name>.XXXXXX"), else path itself.
std::string GrowingName(const std::string& path, int pid);
// The temporaries of outputs in folder (names ".New_....XXXXXX").
std::vector<std::string> Temporaries(const std::string& folder);

void WriteBytes(const std::string& path, const Bytes& b);
Bytes ReadBytes(const std::string& path);
std::uint32_t Dword(const Bytes& b, std::size_t at);

}  // namespace sonalt::cli_test
