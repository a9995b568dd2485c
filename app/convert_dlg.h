#pragma once
// The main dialog, template 102: the program's only main window and the
// owner of nearly all its state. Handlers live in files by area:
//
//   convert_dlg.cpp            construction, data exchange, init, closing
//   convert_dlg_status.cpp     status line and the five command buttons
//   convert_dlg_panel.cpp      wave panel rules, queries, SetHeaderFromPanel
//   convert_dlg_settings.cpp   load, check, restore and save of the settings
//   convert_dlg_frequency.cpp  the sampling-frequency list and its Add button
//   convert_dlg_folder.cpp     output folder choice
//   convert_dlg_run.cpp        input selection and the raw-file run
//   convert_dlg_text.cpp       the text run
//   convert_dlg_sine.cpp       popup, test-text dialog and the sine run
//   preview_panel.cpp          what the preview window follows and sets
//
// Platform-free logic (the panel's five states, decimal reading, the
// header) is in core/; handlers read the controls, call it, write back.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_conversion.h"
#include "app/run_state.h"
#include "app/text_test_dlg.h"
#include "core/convert/conversion_stream.h"
#include "core/convert/file_conversion.h"
#include "core/convert/file_info.h"
#include "core/convert/run_step.h"
#include "core/sinetext/sine_text.h"
#include "core/textdecode/text_decoder.h"
#include "core/wave/panel_state.h"
#include "core/wave/wave_header.h"
#include "platform/sys/file.h"
#include "platform/sys/file_exception.h"
#include "platform/sys/profile.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/ui/worker.h"

namespace sonalt {

class DataExchange;

inline constexpr std::string_view kReadBuffAllocFailedTrace = "※　読み込みバッファが確保できません。 OnInitDialog()\n";

// The folder browser's result buffer: the longest path the system hands out.
inline constexpr std::size_t kFolderPathBufferSize = 4096;

class CConvertDlg : public Dialog {
 public:
  // profile is the application's settings profile; the application folder
  // comes from the host's program file.
  CConvertDlg(Host& host, Profile& profile);
  ~CConvertDlg() override;

  // --- Status line and command buttons ---------------------------------
  // Any thread; the window work is done on the UI thread.
  void EnableControls(bool enable);
  void DispDoingFileTitle(const char* input, const char* output);
  void DispStrToStatus(const char* text);

  // --- Wave panel -------------------------------------------------------
  void OnStereo();
  void OnMono();
  void OnPcm();
  void OnAdpcm();
  void On1Byte();
  void On2Byte();
  void On4Byte();
  void On4Bit();
  void On8Bit();
  void On16Bit();
  void OnFrequencySelChange();
  void OnFrequencyEditChange();
  int GetResolutionBits();
  int GetChannelCount();
  int GetBlockAlign();
  int GetSamplingFrequency();
  bool SetHeaderFromPanel();
  bool CheckAndListFrequency(std::uint32_t& SampleRate);
  bool GetOffsetFromCombo(std::uint32_t& Offset);

  // --- Settings -----------------------------------------------------------
  // The first input and output folder: the application folder, or the
  // user's home when the program's folder takes no files (installed).
  std::string DefaultFolder() const;
  void LoadFolders();
  void CheckFolders();
  void LoadFrequencyList();
  void LoadWaveParameter();
  void RestoreWaveParameter();
  void SaveWaveParameter();
  void SaveFrequencyList();
  void SaveFolders();

  // --- Frequency list and output folder --------------------------------
  int InitFrequencyCombo();
  void OnAddFrequency();
  void OnSelectFolder();
  // 1 when a folder was chosen and copied into buffer (with its NUL), 2
  // when the user cancelled or the path does not fit the buffer.
  int BrowseForFolder(std::string_view startFolder, std::span<char> buffer);

  // --- Window -------------------------------------------------------------
  void OnSysCommand(unsigned id, std::intptr_t param);
  int OnQueryDragIcon() const { return AppIcon; }
  void OnAutoSerial();
  void OnDestroy();

  // --- Input selection and the raw-file run (convert_dlg_browse/run.cpp) --
  void OnBtnBrowse();
  // Files dropped from a file manager (convert_dlg_drop.cpp): a confirmed
  // selection of those files in the order dropped; refused while 1011 is.
  bool AcceptsFileDrop() const;
  void OnDropFiles(const std::vector<std::string>& paths, int otherUrls);
  void AddSelectedFile(const std::string& path);
  void RemoveSelectedFile(int index);
  void ClearSelectedFiles();
  // A confirmed selection in the order given: the input list with its
  // sizes, HasFiles, edit 1000, ReadFolder and the first output name;
  // swapEnds swaps the first and the last file, as a multiple choice of
  // the file dialog comes back.
  void TakeSelection(const std::vector<std::string>& files, bool swapEnds);
  // The panel's members (as the last UpdateData read them) as the one
  // description of a raw conversion, with offsetBits for the bit delay.
  sonalt::Conversion PanelConversion(std::uint32_t offsetBits) const;
  StartResult StartFileConversion(const std::string& inputPath, const std::string& outputPath);
  void OnBtnEXE();
  void OnTimer(unsigned id);
  bool ArmRunTimer();
  // The run's words as the run-state questions take them (run_state.h).
  RunState CurrentRunState() const { return ReadRunState(RawRunActive, Conversion.WorkerDone); }

  // --- Text run (convert_dlg_text.cpp) ------------------------------------
  void OnBtnText();
  void TextDecodeThreadProc();
  int DecodeAllFiles();
  // Makes the text run's decoder when there is none; false when its read
  // buffer cannot be had.
  bool MakeTextDecoder();

  // --- Sine run (convert_dlg_sine.cpp) --------------------------------------
  void OnRButtonUp(unsigned flags, Point point);
  void OnTextTest();
  void SineTextThreadProc();
  int MakeSineTextData();
  void RefreshSineProgress();
  // The popup's second item and its shortcut: the preview window.
  void OnPreview();

  Profile& GetProfile() { return profile; }

  // --- Controls (bound by DoDataExchange) -------------------------------
  sonalt::ProgressBar* ProgressBar = nullptr;  // 1018
  sonalt::ComboBox* OffsetCombo = nullptr;     // 1020
  sonalt::ComboBox* FrequencyCombo = nullptr;  // 1007
  sonalt::Edit* FileNameEdit = nullptr;        // 1000
  sonalt::Edit* OutFolderEdit = nullptr;       // 1001

  // --- Wave settings (radio members: index in the group, -1 for none) ---
  std::uint32_t TransRate = 0;
  int BlockSize = -1;
  int Resolution = -1;
  int DataType = -1;
  int ChannelType = -1;

  // --- Other settings ---------------------------------------------------
  std::uint32_t InsertOffSet = 0;
  std::uint32_t TopDeleteSize = 0;
  int AutoSerialName = 0;

  // --- Input list ---------------------------------------------------------
  FileInfo InputList;
  int HasFiles = 0;
  std::vector<std::string> SelectedFiles;
  int SelectedCount = 0;
  std::string ReadFolder;

  // The two saved folders as read from the settings.
  std::string ReadFolderText;
  std::string WriteFolderText;

  // --- Header -------------------------------------------------------------
  CWaveHeader WaveHeader;

  // --- Raw conversion -----------------------------------------------------
  unsigned RunTimerId = 0;
  // From Execute's armed timer to the run's end (UI thread only): a sine
  // run that ends meanwhile leaves the command buttons to the run.
  bool RawRunActive = false;
  // Where the copy worker's progress and messages go: the window thread.
  std::unique_ptr<ConvertSink> RunSink;

  // --- All background work ----------------------------------------------
  std::atomic<int> CancelRequest{0};

  // The raw run's engine: the files, the copy worker, WorkerDone and
  // FileIndex. It stops with the dialog's CancelRequest.
  DialogConversion Conversion;

  // --- Text run -----------------------------------------------------------
  int TextResolution = 0;
  // The decoder of the text run (it owns the 5,000,001-byte read buffer)
  // and what its worker shows through.
  std::unique_ptr<TextRunWindow> TextWindow;
  std::unique_ptr<TextDecoder> Decoder;
  // A run's own copies, taken on the window thread before its worker starts,
  // so changes in the dialog during the run neither reach nor race it.
  std::vector<std::string> TextRunPaths;
  std::string TextRunFolder;
  CWaveHeader TextRunHeader;
  int TextRunAutoSerial = 0;

  // --- Sine text ----------------------------------------------------------
  CTextTestDlg TextTestDlg;
  unsigned SineTimerId = 0;
  Menu PopupMenu;
  // The generator: its job and the two progress values the timer reads.
  SineTextGenerator SineText;

  // The text or sine worker, one at a time (WorkerThread points here while
  // it works). Declared after what it uses, so it is joined before they go.
  Worker TextThread;

  // --- Window -------------------------------------------------------------
  int AppIcon = 0;

 protected:
  void DoDataExchange(DataExchange& dx) override;
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnClose() override;

 private:
  // The frequency field's text; "" without the control.
  std::string FrequencyText() const;
  void SetStatusText(std::string_view text);
  // TransRate, DataType and Resolution from the consistent state of these
  // channels and bits at the field's frequency; the other members stay.
  void ApplyPanelRule(ChannelMode channels, int bits);

  Profile& profile;
  // False until the settings have been read at initialization: a dialog
  // that ends before then must not overwrite them.
  bool SettingsLoaded = false;
};

}  // namespace sonalt
