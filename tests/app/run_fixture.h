#pragma once
// The main dialog with real files for the runs: inputs in <folder>/in,
// outputs in <folder>/out (chosen with the folder button as a user would),
// the trace captured from every thread, and the timer ticks and the
// worker's requests driven by the test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/trace.h"
#include "tests/app/dialog_fixture.h"

namespace sonalt::testing {

using namespace std::chrono_literals;

// Every trace line, from any thread.
class TraceCapture {
 public:
  TraceCapture() {
    Lines().clear();
    previous = SetTraceSink(&Capture);
  }
  ~TraceCapture() { SetTraceSink(previous); }
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  static bool Contains(std::string_view part) {
    std::lock_guard lock(Mutex());
    for (const std::string& line : Lines()) {
      if (line.find(part) != std::string::npos) return true;
    }
    return false;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Capture(std::string_view text) {
    std::lock_guard lock(Mutex());
    Lines().emplace_back(text);
  }
  TraceSink previous = nullptr;
};

inline void WriteBytes(const fs::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Little-endian fields for expected headers, written out by hand.
inline std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
}
inline std::string Le16(std::uint16_t v) { return {static_cast<char>(v), static_cast<char>(v >> 8)}; }

// The 44-byte PCM header of a file with dataSize bytes of data.
inline std::string PcmHeader(std::uint16_t channels, std::uint32_t rate, std::uint32_t byteRate,
                             std::uint16_t blockAlign, std::uint16_t bits, std::uint32_t dataSize) {
  return "RIFF" + Le32(dataSize + 36) + "WAVE" + "fmt " + Le32(16) + Le16(1) + Le16(channels) + Le32(rate) +
         Le32(byteRate) + Le16(blockAlign) + Le16(bits) + "data" + Le32(dataSize);
}

// What may stand at a run's output name before the run: the input itself
// through a hard or symbolic link, a link elsewhere, a link to nothing.
enum class Stands { hardLinkToInput, linkToInput, linkElsewhere, danglingLink };

struct StandsRow {
  const char* label;
  Stands stands;
};

inline constexpr StandsRow kStandsRows[] = {{"hard link to the input", Stands::hardLinkToInput},
                                            {"link to the input", Stands::linkToInput},
                                            {"link elsewhere", Stands::linkElsewhere},
                                            {"dangling link", Stands::danglingLink}};

inline bool IsTheInput(Stands stands) { return stands == Stands::hardLinkToInput || stands == Stands::linkToInput; }

// Lays out one row afresh: output gone, victim holding "victim", nowhere
// absent, then what stands at output.
inline void PlaceAtOutput(Stands stands, const std::filesystem::path& input, const std::filesystem::path& victim,
                          const std::filesystem::path& nowhere, const std::filesystem::path& output) {
  namespace fs = std::filesystem;
  fs::remove(output);
  std::ofstream(victim, std::ios::binary) << "victim";
  fs::remove(nowhere);
  switch (stands) {
    case Stands::hardLinkToInput: fs::create_hard_link(input, output); break;
    case Stands::linkToInput: fs::create_symlink(input, output); break;
    case Stands::linkElsewhere: fs::create_symlink(victim, output); break;
    case Stands::danglingLink: fs::create_symlink(nowhere, output); break;
  }
}

class RunTest : public MainDialogTest {
 protected:
  void SetUp() override {
    MainDialogTest::SetUp();
    in = folder / "in";
    out = folder / "out";
    fs::create_directories(in);
    fs::create_directories(out);
  }

  // Opens the dialog with its outputs going to out.
  CConvertDlg& OpenForRun() {
    Open();
    host.AnswerFolder(out.string());
    EXPECT_TRUE(dialog->UserClick(kSelectFolderButtonId));
    return *dialog;
  }

  fs::path Input(const std::string& name, std::string_view bytes) {
    const fs::path path = in / name;
    WriteBytes(path, bytes);
    return path;
  }

  // Chooses files with "参照" in the order the file dialog returns them.
  void Choose(const std::vector<fs::path>& paths) {
    std::vector<std::string> texts;
    for (const fs::path& p : paths) texts.push_back(p.string());
    host.AnswerOpenFiles(texts);
    ASSERT_TRUE(dialog->UserClick(kBrowseButtonId));
  }

  // Check box 1036 (on in a fresh program), clicked as needed.
  void SetAutoSerial(bool on) {
    if (Checked(kAutoSerialCheckId) != on) {
      ASSERT_TRUE(dialog->UserClick(kAutoSerialCheckId));
    }
    ASSERT_EQ(dialog->AutoSerialName, on ? 1 : 0);
  }

  bool RunTimerArmed() const { return dialog->RunTimerId != 0 && dialog->HasTimer(dialog->RunTimerId); }
  bool ButtonsEnabled() const {
    for (int id : {kBrowseButtonId, kSelectFolderButtonId, kExecuteButtonId, kAddFrequencyButtonId, kTextButtonId}) {
      if (!dialog->GetDlgItem(id)->IsWindowEnabled()) return false;
    }
    return true;
  }

  // The run as the 100 ms timer drives it: a tick whenever the run timer is
  // armed and no copy worker runs, the worker's requests served meanwhile.
  // Returns once the run has armed no further tick. The deadline only
  // guards against a hang: a 4 GiB run under ThreadSanitizer on two busy
  // cores takes minutes.
  void DriveRun() {
    const auto deadline = std::chrono::steady_clock::now() + 480s;
    while (RunTimerArmed()) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the run did not end";
      if (dialog->Conversion.WorkerDone == 0) {
        host.RunUntil([&] { return dialog->Conversion.WorkerDone == 1; }, 100ms);
        continue;
      }
      host.FireTimer(*dialog, dialog->RunTimerId);
    }
    host.ProcessPending();
  }

  // A text or sine worker run to its end, its last message answered OK.
  void FinishWorker() {
    host.AnswerMessageBox(IDOK);
    ASSERT_TRUE(host.WaitForWorker(dialog->TextThread, 60s));
  }

  fs::path in;
  fs::path out;
  TraceCapture trace;
};

}  // namespace sonalt::testing
