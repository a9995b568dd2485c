// The main dialog as a window: construction, data exchange, initialization,
// the system menu and the ways it ends.

#include "app/convert_dlg.h"

#include <cstring>

#include "app/about_dlg.h"
#include "app/app_messages.h"
#include "app/convert_app.h"
#include "app/process_state.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"
#include "platform/ui/data_exchange.h"
#include "resources/resources.h"

namespace sonalt {
namespace {

constexpr unsigned kSysCommandMask = 0xFFF0;  // the low four bits are the system's own
constexpr unsigned kSysCommandClose = 0xF060;

}  // namespace

CConvertDlg::CConvertDlg(Host& host, Profile& settings)
    : Dialog(ConvertDialogTemplate(), host),
      Conversion(host, CancelRequest),
      TextTestDlg(host),
      TextThread(host),
      profile(settings) {
  AppIcon = kAppIconId;
  // Its messages appear now, before the window exists; the result is not
  // needed: an empty AppFolder is what a failure leaves.
  GetAppFolder(host);

  MessageMapFor(this)
      .SysCommand(&CConvertDlg::OnSysCommand)
      .Command(kSelectFolderButtonId, &CConvertDlg::OnSelectFolder)
      .Command(kBrowseButtonId, &CConvertDlg::OnBtnBrowse)
      .Command(kExecuteButtonId, &CConvertDlg::OnBtnEXE)
      .Command(kRadioMonoId, &CConvertDlg::OnMono)
      .Command(kRadio4BitId, &CConvertDlg::On4Bit)
      .Command(kRadio8BitId, &CConvertDlg::On8Bit)
      .Command(kRadio16BitId, &CConvertDlg::On16Bit)
      .Command(kRadioAdpcmId, &CConvertDlg::OnAdpcm)
      .Command(kRadio1ByteId, &CConvertDlg::On1Byte)
      .Command(kRadio2ByteId, &CConvertDlg::On2Byte)
      .Command(kRadio4ByteId, &CConvertDlg::On4Byte)
      .Command(kRadioStereoId, &CConvertDlg::OnStereo)
      .Command(kRadioPcmId, &CConvertDlg::OnPcm)
      .ComboSelChange(kFrequencyComboId, &CConvertDlg::OnFrequencySelChange)
      .Destroy(&CConvertDlg::OnDestroy)
      .Timer(&CConvertDlg::OnTimer)
      .ComboEditChange(kFrequencyComboId, &CConvertDlg::OnFrequencyEditChange)
      .Close(&CConvertDlg::OnClose)
      .Command(kAddFrequencyButtonId, &CConvertDlg::OnAddFrequency)
      .Command(kAutoSerialCheckId, &CConvertDlg::OnAutoSerial)
      .Command(kTextButtonId, &CConvertDlg::OnBtnText)
      .RButtonUp(&CConvertDlg::OnRButtonUp)
      .Command(kTextTestCommandId, &CConvertDlg::OnTextTest)
      .Command(kPreviewCommandId, &CConvertDlg::OnPreview);
  // Typing in the offset field does nothing until a file is prepared.
  GetMessageMap().Add(UiEvent::ComboEditChange, kOffsetComboId, [](const UiMessage&) {});
}

CConvertDlg::~CConvertDlg() {
  CConvertDlg* self = this;
  MainDialog.compare_exchange_strong(self, nullptr);
}

void CConvertDlg::DoDataExchange(DataExchange& dx) {
  Dialog::DoDataExchange(dx);
  DDX_Control(dx, kProgressBarId, ProgressBar);
  DDX_Control(dx, kOffsetComboId, OffsetCombo);
  DDX_Control(dx, kFrequencyComboId, FrequencyCombo);
  DDX_Control(dx, kFileNameEditId, FileNameEdit);
  DDX_Control(dx, kOutFolderEditId, OutFolderEdit);
  DDX_Text(dx, kTransRateEditId, TransRate);
  DDV_MinMaxDWord(dx, TransRate, 1000, 800000);
  DDX_Radio(dx, kRadio1ByteId, BlockSize);
  DDX_Radio(dx, kRadio4BitId, Resolution);
  DDX_Radio(dx, kRadioPcmId, DataType);
  DDX_Radio(dx, kRadioStereoId, ChannelType);
  DDX_Text(dx, kTopDeleteEditId, TopDeleteSize);
  DDV_MinMaxDWord(dx, TopDeleteSize, 0, 2147483646);
  DDX_Check(dx, kAutoSerialCheckId, AutoSerialName);
}

bool CConvertDlg::OnInitDialog() {
  // The offset list comes with the window, as a template's list data would.
  if (auto* offsets = Item<sonalt::ComboBox>(kOffsetComboId)) {
    for (std::string_view item : InitialComboItems(kConvertDialogId, kOffsetComboId)) offsets->AddString(item);
  }
  Dialog::OnInitDialog();

  if (std::optional<std::string> about = LoadString(kAboutMenuStringId); about && !about->empty()) {
    GetSystemMenu().AppendSeparator();
    GetSystemMenu().AppendMenu(static_cast<int>(kAboutSysCommandId), *about);
  }
  SetIcon(AppIcon);

  // The current directory stands until the saved output folder replaces it;
  // one that cannot be read gives the default folder, never "" (the root).
  const CurrentFolder cwd = CurrentDirectory();
  const std::string current = cwd ? cwd.path : DefaultFolder();
  if (OutFolderEdit != nullptr) OutFolderEdit->SetWindowText(current);
  InputList.OutFolder = current;
  if (ProgressBar != nullptr) ProgressBar->SetPos(0);

  InitFrequencyCombo();

  ChannelType = 0;
  Resolution = 2;
  if (FrequencyCombo != nullptr) FrequencyCombo->SetCurSel(3);
  if (OffsetCombo != nullptr) OffsetCombo->SetCurSel(0);
  TransRate = WaveHeader.ByteRate;
  DataType = WaveHeader.FormatTag == 1 ? 0 : 1;
  BlockSize = WaveHeader.BlockAlign == 1 ? 0 : WaveHeader.BlockAlign == 2 ? 1 : 2;
  UpdateData(false);

  HasFiles = 0;

  TopDeleteSize = 0;
  UpdateData(false);

  MainDialog = this;
  // The text run's read buffer is its decoder's, allocated once here.
  if (!MakeTextDecoder()) {
    TraceOut(kReadBuffAllocFailedTrace);
    OnOK();  // SettingsLoaded is still false: nothing stored is overwritten
    return true;
  }

  WorkerBusy = 0;
  WorkerThread = nullptr;

  PopupMenu.Clear();
  PopupMenu.AppendMenu(kTextTestCommandId, std::string(kTextTestMenuText));
  PopupMenu.AppendMenu(kPreviewCommandId, std::string(Text(AppMessageId::previewMenu)));

  ReadFolder = DefaultFolder();
  LoadFolders();
  CheckFolders();
  LoadFrequencyList();
  RestoreWaveParameter();
  SettingsLoaded = true;

  InputList.OutFolder = WriteFolderText;
  return true;
}

void CConvertDlg::OnSysCommand(unsigned id, std::intptr_t /*param*/) {
  if ((id & kSysCommandMask) == kAboutSysCommandId) {
    CAboutDlg about(GetHost());
    about.DoModal();
    return;
  }
  if ((id & kSysCommandMask) == kSysCommandClose) SendMessage({.event = UiEvent::Close});
}

void CConvertDlg::OnOK() {
  // Set even when the dialog then stays: a running sine worker stops on it.
  CancelRequest = 1;
  if (!MayEndDialog(CurrentRunState())) return;
  Decoder.reset();
  UpdateData(true);
  // The settings reach the file together when the window goes (OnDestroy).
  profile.HoldWrites();
  SaveWaveParameter();
  SaveFrequencyList();
  EndDialog(IDOK);
}

void CConvertDlg::OnClose() {
  if (!MayEndDialog(CurrentRunState())) return;
  Decoder.reset();
  // The members as they were last read: the controls are not read again.
  profile.HoldWrites();
  SaveWaveParameter();
  SaveFrequencyList();
  Dialog::OnClose();
}

void CConvertDlg::OnCancel() {
  // A text or sine worker works on this dialog's data through MainDialog,
  // so Escape is refused like OK and the close box while one runs.
  if (!MayEndDialog(CurrentRunState())) return;
  Dialog::OnCancel();
}

void CConvertDlg::OnAutoSerial() { UpdateData(true); }

void CConvertDlg::OnDestroy() {
  CancelRequest = 1;
  // A sine worker stops at its next sample; a text or sine worker that has
  // let go of the dialog may still be showing its last message.
  if (TextThread.Joinable()) GetHost().WaitForWorker(TextThread);
  if (Conversion.WorkerStarted != 0) {
    if (Conversion.ConvertWorker.Joinable()) {
      if (CopyWorkerToStop(CurrentRunState())) MessageBox(Text(AppMessageId::stoppingWorker));
      // The worker's progress and messages still get through meanwhile.
      GetHost().WaitForWorker(Conversion.ConvertWorker);
    }
    Conversion.WorkerStarted = 0;
  }
  Conversion.AbortFiles();
  profile.HoldWrites();
  SaveFolders();
  // One replacement of the file for the whole save.
  const Profile::FlushResult saved = profile.Flush();
  if (saved == Profile::FlushResult::readOnly || saved == Profile::FlushResult::failed) {
    TraceOut(std::string(saved == Profile::FlushResult::readOnly ? "※　設定ファイルは読み取り専用です。設定は保存しません。"
                                                                  : "※　設定ファイルに書き込めません。") +
             " [" + profile.GetPath() + "] " + std::strerror(profile.LastError()) + "\n");
  }
}

}  // namespace sonalt
