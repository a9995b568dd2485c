/*
 * Runs a throwaway pulseaudio child and records what its null sink plays. A Recorder takes the
 * server address, monitor name and sample format from a PrivatePulse it holds by reference, so
 * Start must have succeeded before Begin, and the server must outlive the Recorder. The recording
 * thread alone appends to samples and publishes their number through received; the vector is
 * handed over only after that thread is joined.
 */
#include "tests/platform/audio/private_pulse.h"

#include <fcntl.h>
#include <pulse/error.h>
#include <pulse/simple.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace sonalt::test {

namespace {

using Clock = std::chrono::steady_clock;

// A connect that succeeds shows that something listens, which the socket file's existence would
// not. The zeroed address and the size minus one keep the copied path terminated.
bool SocketAnswers(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string PrivatePulse::Program() {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const std::string candidate = dir + "/pulseaudio";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Stop comes first, so a second Start replaces the earlier server. Once folder is set, a failure
// leaves it for Stop to remove, either here or from the destructor.
bool PrivatePulse::Start(const NullSink& s, std::string& error) {
  Stop();
  sink = s;
  const std::string program = Program();
  if (program.empty()) {
    error = "pulseaudio is not installed";
    return false;
  }
  char templ[] = "/tmp/sonalt-pulse-XXXXXX";
  if (!::mkdtemp(templ)) {
    error = "no temporary folder";
    return false;
  }
  folder = templ;
  const std::string socket = folder + "/native";
  server = "unix:" + socket;
  {
    // The inner scope closes the script, and so flushes it, before the child can read it.
    std::ofstream script(folder + "/server.pa");
    script << "load-module module-null-sink sink_name=" << kSinkName << " rate=" << sink.Rate
           << " channels=" << sink.Channels << " format=s16le norewinds=1\n"
           << "load-module module-native-protocol-unix socket=" << socket << " auth-anonymous=1\n"
           << "set-default-sink " << kSinkName << "\n";
  }
  std::filesystem::create_directories(folder + "/runtime");
  std::filesystem::create_directories(folder + "/state");

  const auto began = Clock::now();
  const pid_t parent = ::getpid();
  pid = ::fork();
  if (pid < 0) {
    error = "fork failed";
    return false;
  }
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    // If the parent died before prctl took effect, no death signal would come; the changed parent
    // id shows that case.
    if (::getppid() != parent) ::_exit(127);
    const int log = ::open((folder + "/server.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (log >= 0) {
      ::dup2(log, 1);
      ::dup2(log, 2);
    }
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder + "/runtime").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder + "/state").c_str(), 1);
    ::setenv("PULSE_RUNTIME_PATH", (folder + "/runtime").c_str(), 1);
    ::setenv("PULSE_STATE_PATH", (folder + "/state").c_str(), 1);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::unsetenv("PULSE_SERVER");
    const std::string script = folder + "/server.pa";
    ::execl(program.c_str(), "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--system=no", "--disallow-exit=yes", "--disable-shm=yes", "--realtime=no", "--high-priority=no",
            "--log-target=stderr", "--log-level=notice", "-F", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(pid, pid);
  const auto deadline = began + std::chrono::seconds(10);
  while (Clock::now() < deadline) {
    int status = 0;
    // WNOHANG keeps the poll going while the server lives. An exit is reaped here, so pid is
    // cleared to keep Stop from signalling a number that may be reused, and the log is read before
    // Stop deletes its folder.
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      pid = -1;
      error = "pulseaudio exited: " + ReadAll(folder + "/server.log");
      Stop();
      return false;
    }
    if (SocketAnswers(socket)) {
      startMillis = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
      return true;
    }
    ::usleep(5000);
  }
  error = "pulseaudio did not answer within 10 s: " + ReadAll(folder + "/server.log");
  Stop();
  return false;
}

// Can be called repeatedly: pid and folder are reset once dealt with. Signals go to the group, for
// helpers the server started, and to the pid itself in case the group is not there.
void PrivatePulse::Stop() {
  if (pid > 0) {
    ::kill(-pid, SIGTERM);
    ::kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    bool gone = false;
    while (!gone && Clock::now() < deadline) {
      int status = 0;
      gone = ::waitpid(pid, &status, WNOHANG) == pid;
      if (!gone) ::usleep(5000);
    }
    // SIGKILL cannot be caught, so the wait after it may block.
    if (!gone) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      int status = 0;
      ::waitpid(pid, &status, 0);
    }
    pid = -1;
  }
  if (!folder.empty()) {
    // The error code keeps a failed removal from throwing, which matters as the destructor calls
    // Stop.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    folder.clear();
  }
}

Recorder::Recorder(const PrivatePulse& p) : pulse(p) {}

bool Recorder::Begin(std::string& error) {
  pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, pulse.Sink().Rate, static_cast<std::uint8_t>(pulse.Sink().Channels)};
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  // At 48000 Hz stereo this is 480 * 2 * 2 = 1920 bytes, so each read fills 960 samples.
  attr.fragsize = pulse.Sink().Rate / 100 * pulse.Sink().Channels * 2;  // 10 ms
  attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
  int e = 0;
  const std::string monitor = pulse.Monitor();
  pa_simple* s = pa_simple_new(pulse.Server().c_str(), "sonalt-test", PA_STREAM_RECORD, monitor.c_str(), "monitor",
                               &sampleFormat, nullptr, &attr, &e);
  if (!s) {
    error = std::string("no record stream: ") + pa_strerror(e);
    return false;
  }
  simple = s;
  // The size is captured by value because attr ends with Begin, while the thread runs on. A read
  // error ends the loop quietly; the waiting side sees received stop growing.
  reader = std::thread([this, bytes = attr.fragsize] {
    std::vector<std::int16_t> chunk(bytes / 2);
    while (!stop.load()) {
      int err = 0;
      if (pa_simple_read(static_cast<pa_simple*>(simple), chunk.data(), chunk.size() * 2, &err) < 0) break;
      samples.insert(samples.end(), chunk.begin(), chunk.end());
      received.store(samples.size());
    }
  });
  // The monitor sends from now on: what is played next is recorded whole.
  if (!WaitForSamples(1)) {
    StopRecording();
    error = "the monitor sent nothing within 5 s";
    return false;
  }
  return true;
}

bool Recorder::WaitForSamples(std::size_t count) {
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (received.load() < count && Clock::now() < deadline) ::usleep(1000);
  return received.load() >= count;
}

// The count waited for is in samples: 9600 more for 48000 Hz stereo. A second call, such as the
// destructor's, finds simple null and returns an empty recording.
std::vector<std::int16_t> Recorder::StopRecording() {
  // The monitor delivers in order and never stops (silence once nothing
  // plays): a tenth of a second more brings in all that was played so far,
  // however late a loaded server delivers it.
  if (simple && !stop.load()) WaitForSamples(received.load() + pulse.Sink().Rate / 10 * pulse.Sink().Channels);
  stop.store(true);
  // The thread uses simple until it is joined, so the stream is freed only after that.
  if (reader.joinable()) reader.join();
  if (simple) pa_simple_free(static_cast<pa_simple*>(simple));
  simple = nullptr;
  return std::move(samples);
}

}  // namespace sonalt::test
