// The preview window's own memory: the real Qt window on the offscreen
// platform beside the main dialog, playing through a private PulseAudio,
// taken through settings changes (bit offset and leading-delete count,
// mono, 8 bit, ADPCM, back), seeks that recompute the offset sweep, a
// 試聴 and zooms. Each file size is measured in a process of its own: the
// peak resident memory (VmHWM) once all that is done, less the peak of the
// main dialog alone with the same file chosen. Goal: 64 MiB whatever the
// file size (1 MiB, 1 GiB and a sparse 3 GiB here).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "app/convert_dlg.h"
#include "app/preview_panel.h"
#include "gui/qt/convert_dlg_preview.h"
#include "gui/qt/preview_window.h"
#include "gui/qt/qt_dialog_window.h"
#include "gui/qt/qt_host.h"
#include "gui/qt/template_font.h"
#include "platform/sys/profile.h"
#include "resources/resource_ids.h"
#include "tests/platform/audio/private_pulse.h"

namespace {

using namespace sonalt;
namespace fs = std::filesystem;

long VmHwmKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Until the window has shown everything for what it follows.
bool Settle(PreviewWindow& preview) {
  QCoreApplication::processEvents();  // the dialog's word reaches the model
  return QTest::qWaitFor([&] { return !preview.Model().Busy() && preview.Model().OverviewResult().has_value(); }, 120000);
}

void Click(QtDialogWindow& window, int id) {
  QTest::mouseClick(qobject_cast<QRadioButton*>(window.Widget(id)), Qt::LeftButton);
}

// The child: prints "<dialog alone KiB> <with the preview KiB> <played 0|1>".
int Measure(int argc, char** argv, const std::string& path) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  InstallTemplateFontSubstitutes();
  const fs::path folder = fs::temp_directory_path() / ("sonalt_window_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  int status = 1;
  {
    QtHost host;
    host.SetProgramFilePath((folder / "sonalt").string());
    Profile profile;
    profile.SetPath((folder / "Sonalt.ini").string());
    RoutePreviewOfConvertDialog(host);
    host.Hooks().messageBox = [](const QtHost::ShownMessage&) { return IDOK; };
    CConvertDlg dialog(host, profile);
    QtDialogWindow* window = host.OpenWindow(dialog);
    dialog.TakeSelection({path}, false);
    QTest::qWait(500);
    const long alone = VmHwmKiB();

    OpenPreview(dialog);
    PreviewWindow* preview = PreviewOf(host, dialog);
    if (window != nullptr && preview != nullptr && Settle(*preview)) {
      PreviewModel& model = preview->Model();
      QTest::qWait(300);  // the output probe answers
      model.Play();
      const bool played = model.Playing();
      // Within the format, then other formats, then back.
      bool settled = true;
      for (std::uint32_t bits : {3u, 11u}) {
        Conversion chosen = preview->Model().Target().Describes;
        chosen.OffsetBits = bits;
        chosen.Skip = bits * 5;
        ApplyToPanel(dialog, chosen);
        settled = settled && Settle(*preview);
      }
      for (int id : {kRadioMonoId, kRadio8BitId, kRadioAdpcmId, kRadioStereoId, kRadio16BitId}) {
        Click(*window, id);
        settled = settled && Settle(*preview);
      }
      // Seeks: the sweep of each place.
      PreviewCanvas& canvas = preview->Canvas();
      const QRect ov = canvas.OverviewRect();
      for (int share : {1, 2, 3}) {
        QTest::mouseClick(&canvas, Qt::LeftButton, Qt::NoModifier, QPoint(ov.left() + ov.width() * share / 4, ov.center().y()));
        settled = settled && Settle(*preview) && QTest::qWaitFor([&] { return !model.Sweep().empty(); }, 60000);
      }
      preview->AuditionButton().click();
      QTest::qWait(600);
      preview->AuditionButton().click();
      for (int i = 0; i < 6; ++i) {
        QWheelEvent wheel(QPointF(canvas.ZoomRect().center()), QPointF(canvas.mapToGlobal(canvas.ZoomRect().center())), QPoint(),
                          QPoint(0, i < 3 ? 120 : -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&canvas, &wheel);
        settled = settled && Settle(*preview);
      }
      model.Stop();
      if (settled) {
        std::printf("%ld %ld %d\n", alone, VmHwmKiB(), played ? 1 : 0);
        status = 0;
      }
      preview->close();
    }
    host.CloseWindow(dialog);
  }
  fs::remove_all(folder);
  return status;
}

std::string selfPath;

// Random bytes up to 1 GiB; a larger file is sparse (zeros cost no disk),
// which changes what is read, not what is held.
void MakeFile(const std::string& path, std::uint64_t bytes) {
  if (bytes > (std::uint64_t{1} << 30)) {
    fs::remove(path);
    std::ofstream(path, std::ios::binary).close();
    fs::resize_file(path, bytes);
    return;
  }
  std::vector<std::uint8_t> block(4 << 20);
  std::mt19937_64 rng(7);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint64_t done = 0; done < bytes;) {
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = rng();
      std::memcpy(&block[i], &v, 8);
    }
    const std::uint64_t n = std::min<std::uint64_t>(block.size(), bytes - done);
    out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

// arg: the input's size in MiB.
void BM_WindowMemory(benchmark::State& state) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(state.range(0)) << 20;
  const std::string path = (fs::temp_directory_path() / ("sonalt_window_bench_in_" + std::to_string(::getpid()))).string();
  MakeFile(path, bytes);
  for (auto _ : state) {
    FILE* child = ::popen(("'" + selfPath + "' --measure '" + path + "'").c_str(), "r");
    long alone = -1, with = -1;
    int played = 0;
    const bool read = child != nullptr && std::fscanf(child, "%ld %ld %d", &alone, &with, &played) == 3;
    const int status = child == nullptr ? -1 : ::pclose(child);
    if (!read || status != 0) {
      state.SkipWithError("the window did not settle");
      break;
    }
    state.counters["dialog_alone_MiB"] = static_cast<double>(alone) / 1024.0;
    state.counters["window_MiB"] = static_cast<double>(with - alone) / 1024.0;
    state.counters["played"] = played;
  }
  fs::remove(path);
}
BENCHMARK(BM_WindowMemory)->Arg(1)->Arg(1024)->Arg(3072)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) return Measure(argc, argv, argv[2]);
  selfPath = fs::read_symlink("/proc/self/exe").string();
  benchmark::Initialize(&argc, argv);
  test::PrivatePulse server;
  std::string error;
  if (server.Start({48000, 2}, error)) {
    ::setenv("PULSE_SERVER", server.Server().c_str(), 1);
  } else {
    // The window still opens; it cannot play.
    std::fprintf(stderr, "preview_window_bench: %s\n", error.c_str());
    ::setenv("PULSE_SERVER", "unix:/nonexistent/sonalt/native", 1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
