// The main dialog's start-up and save with a long sampling-frequency list,
// on the headless backend over a real Sonalt.ini in a temporary folder: the
// path a user waits on when the window opens and when it closes. Start is
// the window's opening (every setting read, the list loaded into the
// combo); save is OK and the window's end (every setting written).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "platform/sys/profile.h"
#include "platform/ui/headless/headless_host.h"
#include "resources/resource_ids.h"

namespace {

namespace fs = std::filesystem;

// A settings file as a long use leaves it: the wave panel, the folders and
// ListCount entries of six-digit rates, none a prefix of another.
std::string SettingsText(int entries, const std::string& folder) {
  std::string text = "[LatestFolder]\nReadFolder=" + folder + "\nWriteFolder=" + folder +
                     "\n[WaveParameter]\nDataType=0\nChannelType=0\nFrequency=44100\nTransRate=176400\n"
                     "BlockSize=2\nResolution=2\n[Other]\nInsertOffSet=0\nTopDeleteSize=0\nAutoSerialName=1\n"
                     "[SamplingFrequencyList]\nListCount=" +
                     std::to_string(entries) + "\n";
  char line[32];
  for (int i = 0; i < entries; ++i) {
    std::snprintf(line, sizeof line, "%03d=%d\n", i, 100000 + i);
    text += line;
  }
  return text;
}

class DialogSettings {
 public:
  explicit DialogSettings(int entries) {
    folder = fs::temp_directory_path() / ("sonalt_profile_bench_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    host.SetProgramFilePath((folder / "sonalt").string());
    iniPath = (folder / "Sonalt.ini").string();
    text = SettingsText(entries, folder.string());
  }
  ~DialogSettings() { fs::remove_all(folder); }

  void WriteFile() const { std::ofstream(iniPath, std::ios::binary) << text; }

  void Start() {
    sonalt::ResetProcessState();
    profile.SetPath(iniPath);
    dialog = std::make_unique<sonalt::CConvertDlg>(host, profile);
    host.OpenWindow(*dialog);
  }
  void Save() {
    dialog->UserClick(sonalt::kOkId);
    host.CloseWindow(*dialog);
  }
  void Drop() { dialog.reset(); }
  int Items() const { return dialog->Item<sonalt::ComboBox>(sonalt::kFrequencyComboId)->GetCount(); }

 private:
  fs::path folder;
  std::string iniPath;
  std::string text;
  sonalt::HeadlessHost host;
  sonalt::Profile profile;
  std::unique_ptr<sonalt::CConvertDlg> dialog;
};

void BM_DialogStart(benchmark::State& state) {
  DialogSettings settings(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    settings.WriteFile();
    state.ResumeTiming();
    settings.Start();
    state.PauseTiming();
    state.counters["items"] = settings.Items();
    settings.Save();
    settings.Drop();
    state.ResumeTiming();
  }
}

void BM_DialogSave(benchmark::State& state) {
  DialogSettings settings(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    settings.WriteFile();
    settings.Start();
    state.ResumeTiming();
    settings.Save();
    state.PauseTiming();
    settings.Drop();
    state.ResumeTiming();
  }
}

// 10,000 is the most entries a start-up reads.
BENCHMARK(BM_DialogStart)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DialogSave)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
