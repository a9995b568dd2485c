/*
 * Runs sonalt-cli or a shell script in a forked child and gathers what it leaves for the tests.
 * The child changes to the test's folder, points its standard descriptors at files, a terminal or
 * /dev/null, and then execs. Setup steps that fail with a check, and a failed exec, end the child
 * with 127. RunCli and RunShell wait and return a RunResult, while both StartCli forms return a
 * pid that the caller must later pass to WaitCli or WaitCliStatus. CliTest gives each test a
 * folder of its own, and GrowingName finds an output while it is still being written.
 */
#include "cli_test_support.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace sonalt::cli_test {

namespace {

// A file that cannot be opened reads as an empty string, so a child that failed before creating
// its output gives empty text.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return text;  // end, or EIO once the terminal's other side is gone
  }
}

// In the forked child: the source language whatever the caller's locale,
// so the texts the tests expect are the Japanese ones; a test that wants
// another language sets it after this.
void PinSourceLanguage() {
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LC_ALL", "C.UTF-8", 1);
}

// In the forked child: becomes sonalt-cli with args.
[[noreturn]] void ExecCli(const std::vector<std::string>& args) {
  // The pointers aim into program and copy, which must not change or go out of scope before execv.
  // copy is complete before the first pointer into it is taken.
  std::vector<char*> argv;
  std::string program = SONALT_CLI;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  ::execv(program.c_str(), argv.data());
  ::_exit(127);
}

}  // namespace

RunResult RunCli(const std::vector<std::string>& args, const std::string& cwd, bool terminal) {
  const std::string outPath = cwd + "/.cli_stdout";
  const std::string errPath = cwd + "/.cli_stderr";
  int master = -1;
  int slave = -1;
  // Opened before the fork so that both processes hold the pair. On failure the default result
  // goes back with status -1, and no child is started.
  if (terminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return {};

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = terminal ? slave : ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    PinSourceLanguage();
    ExecCli(args);
  }
  RunResult result;
  // The parent's copy of the slave is closed first, since reading the master would not end while
  // any copy stays open. Reading comes before waitpid because a terminal buffers little: a child
  // with much to say would block and never exit.
  if (terminal) {
    ::close(slave);
    result.err = ReadAll(master);
    ::close(master);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Slurp(outPath);
  if (!terminal) result.err = Slurp(errPath);
  // Both files lie in the test's own folder, so they go before a test lists it with Names. With a
  // terminal errPath was never created, and remove accepts a missing path.
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

// Unlike RunCli this leaves the language settings as inherited, so message texts follow the
// caller's locale unless the script sets one.
RunResult RunShell(const std::string& script, const std::string& cwd) {
  const std::string outPath = cwd + "/.sh_stdout";
  const std::string errPath = cwd + "/.sh_stderr";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::setenv("CLI", SONALT_CLI, 1);
    ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  RunResult result;
  int status = 0;
  ::waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = Slurp(outPath);
  result.err = Slurp(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

int StartCli(const std::vector<std::string>& args, const std::string& cwd) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(cwd.c_str()) != 0) ::_exit(127);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    PinSourceLanguage();
    ExecCli(args);
  }
  return pid;
}

// The paths are opened after the chdir, so relative ones count from setup.cwd. The parent's copy
// of stdoutFd stays open, and closing it is up to the caller.
int StartCli(const ChildSetup& setup) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(setup.cwd.c_str()) != 0) ::_exit(127);
    const int out =
        setup.stdoutFd >= 0 ? setup.stdoutFd : ::open(setup.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(setup.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    PinSourceLanguage();
    // Comes after PinSourceLanguage so that an LC_ALL given in env wins. putenv keeps the pointer
    // itself, which holds because the child's copy of setup lives until the exec.
    for (const std::string& e : setup.env) ::putenv(const_cast<char*>(e.c_str()));
    // An ignored signal stays ignored across execv, whereas a handler would be reset to the
    // default.
    for (const int signal : setup.ignoredSignals) ::signal(signal, SIG_IGN);
    ExecCli(setup.args);
  }
  return pid;
}

int WaitCliStatus(int pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// SigCgt is a hexadecimal mask with signal n at bit n - 1: SIGINT, 2, is mask 0x2. The status file
// is opened again on each turn to get the current mask. Without a /proc entry for pid, nothing is
// read and the wait runs its full time.
bool WaitUntilCatching(int pid, int signal) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  const std::uint64_t bit = std::uint64_t{1} << (signal - 1);
  do {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) & bit) != 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

int WaitCli(int pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void CliTest::SetUp() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("sonalt_cli_") + info->test_suite_name() + "_" + info->name() + "_" +
                     std::to_string(::getpid());
  // Names of parameterized tests contain slashes, which would otherwise make nested folders.
  std::replace(name.begin(), name.end(), '/', '_');
  testFolder = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove_all(testFolder);
  std::filesystem::create_directories(testFolder);
}

void CliTest::TearDown() { std::filesystem::remove_all(testFolder); }

std::vector<std::string> CliTest::Names(const std::string& folder) const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string GrowingName(const std::string& path, int pid) {
  const std::filesystem::path p(path);
  const std::string prefix = "." + p.filename().string() + ".";
  std::error_code ec;
  // An unnamed file shows as "<folder>/#<inode> (deleted)".
  const std::string unnamed = std::filesystem::absolute(p.parent_path()).string() + "/#";
  for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    // A descriptor can close between the listing and this read, so a failed link is passed over.
    std::error_code linkError;
    const std::string target = std::filesystem::read_symlink(e.path(), linkError).string();
    if (!linkError && target.starts_with(unnamed) && target.ends_with(" (deleted)")) return e.path().string();
  }
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path(), ec)) {
    const std::string name = e.path().filename().string();
    // For New_a.wav the prefix ".New_a.wav." has 11 characters, so a match has 17.
    if (name.size() == prefix.size() + 6 && name.starts_with(prefix)) return e.path().string();
  }
  return path;
}

std::vector<std::string> Temporaries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".New_")) names.push_back(name);
  }
  return names;
}

void WriteBytes(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Little endian: 2A 00 00 00 gives 42. The caller must make sure at + 3 lies inside b. The top
// byte is widened first, as shifting it as an int could reach the sign bit.
std::uint32_t Dword(const Bytes& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

}  // namespace sonalt::cli_test
