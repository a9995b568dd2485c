#pragma once
// A main dialog on the headless backend, in a temporary application folder
// of its own: the program file "sonalt" and the settings "Sonalt.ini" live
// there, never in the build folder. Tests act as the user through the
// dialog's User... entry points and read what the controls show.

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/convert_dlg.h"
#include "app/process_state.h"
#include "platform/sys/profile.h"
#include "platform/ui/headless/headless_host.h"
#include "resources/resource_ids.h"

namespace sonalt::testing {

namespace fs = std::filesystem;

// What the wave panel shows.
struct PanelView {
  int DataType = -1;     // checked radio of 1024/1025
  int ChannelType = -1;  // 1008/1009
  int BlockSize = -1;    // 1021..1023
  int Resolution = -1;   // 1003..1005
  std::string TransRate;  // edit 1002

  bool operator==(const PanelView&) const = default;
};

inline void PrintTo(const PanelView& v, std::ostream* os) {
  static const char* const kType[] = {"PCM", "ADPCM"};
  static const char* const kChannels[] = {"stereo", "mono"};
  static const char* const kBlock[] = {"1byte", "2byte", "4byte"};
  static const char* const kBits[] = {"4bit", "8bit", "16bit"};
  auto name = [](const char* const* names, int n, int i) { return i >= 0 && i < n ? names[i] : "none"; };
  *os << "{" << name(kType, 2, v.DataType) << ", " << name(kChannels, 2, v.ChannelType) << ", "
      << name(kBlock, 3, v.BlockSize) << ", " << name(kBits, 3, v.Resolution) << ", rate " << v.TransRate << "}";
}

class MainDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessState();
    // A parameterised test's name holds '/': one folder, not a nest that
    // TearDown would only partly remove.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '_');
    folder = fs::temp_directory_path() / ("sonalt_app_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    appFolder = folder.string();
    host.SetProgramFilePath(appFolder + "/sonalt");
    iniPath = appFolder + "/Sonalt.ini";
    profile.SetPath(iniPath);
  }

  void TearDown() override {
    if (dialog && dialog->IsWindowOpen()) host.CloseWindow(*dialog);
    dialog.reset();
    fs::remove_all(folder);
    ResetProcessState();
  }

  // Builds the dialog and opens its window (OnInitDialog runs).
  CConvertDlg& Open() {
    dialog = std::make_unique<CConvertDlg>(host, profile);
    host.OpenWindow(*dialog);
    return *dialog;
  }

  // The window goes away as after the modal run: OnDestroy runs.
  void Destroy() { host.CloseWindow(*dialog); }

  void WriteIni(const std::string& text) { std::ofstream(iniPath, std::ios::binary) << text; }
  std::string ReadIni() const {
    std::ifstream in(iniPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The file's lines without the blank ones the writer puts between sections.
  std::vector<std::string> IniLines() const {
    std::vector<std::string> lines;
    std::ifstream in(iniPath, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) lines.push_back(line);
    }
    return lines;
  }

  PanelView Panel() const {
    return {dialog->GetCheckedRadioIndex(kRadioPcmId), dialog->GetCheckedRadioIndex(kRadioStereoId),
            dialog->GetCheckedRadioIndex(kRadio1ByteId), dialog->GetCheckedRadioIndex(kRadio4BitId),
            dialog->GetDlgItemText(kTransRateEditId)};
  }
  ComboBox& Frequency() const { return *dialog->Item<ComboBox>(kFrequencyComboId); }
  ComboBox& Offset() const { return *dialog->Item<ComboBox>(kOffsetComboId); }
  std::string Text(int id) const { return dialog->GetDlgItemText(id); }
  bool Checked(int id) const { return dialog->Item<CheckableControl>(id)->GetCheck(); }

  fs::path folder;
  std::string appFolder;
  std::string iniPath;
  HeadlessHost host;
  Profile profile;
  std::unique_ptr<CConvertDlg> dialog;
};

}  // namespace sonalt::testing
