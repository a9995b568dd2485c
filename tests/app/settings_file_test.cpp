// What the dialog's save does to the settings file a user keeps: his
// comments and stray lines stay, a link stays a link, a read-only file is
// left alone with one trace line, and the whole save is one replacement of
// the file (watched with inotify: one rename onto the name, no write in
// place).

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/text/trace.h"
#include "dialog_fixture.h"

namespace sonalt::testing {
namespace {

// Opens the dialog on a settings file, ends it with OK and checks what became of the file, for a
// plain file, a link, a read-only file and a read-only link. The fixture installs Capture as the
// trace sink, which appends to one static list without a lock, so traces must not arrive from two
// threads at once. In each row the file is laid down first, then the inotify watch is added, then
// the dialog opens. Drain runs after Destroy, so it counts the events of the whole session and
// none from the setup.
std::vector<std::string>& TraceLines() {
  static std::vector<std::string> lines;
  return lines;
}
void Capture(std::string_view text) { TraceLines().emplace_back(text); }

// Renames onto name and writes closed on name itself, in folder, from the
// events queued on fd.
struct Events {
  int renamedOnto = 0;
  int writtenInPlace = 0;
};
// The descriptor must be non-blocking: the loop ends when read returns -1 on an empty queue, and a
// blocking one would hang here. Other read errors end it the same way, with the counts so far.
Events Drain(int fd, const std::string& name) {
  Events events;
  // The events are read in place through a cast, so the buffer needs the alignment of
  // inotify_event.
  alignas(inotify_event) char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return events;
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      // An event without a name has len 0, and its name field must not be read then.
      if (e->len > 0 && name == e->name) {
        if (e->mask & IN_MOVED_TO) ++events.renamedOnto;
        if (e->mask & IN_CLOSE_WRITE) ++events.writtenInPlace;
      }
      // Records vary in length: len counts the name with its padding, so both parts are needed to
      // reach the next header.
      p += sizeof(inotify_event) + e->len;
    }
  }
}

class SettingsFileTest : public MainDialogTest {
 protected:
  // The sink goes in after the base setup, so lines traced by that setup are not in the list.
  void SetUp() override {
    MainDialogTest::SetUp();
    TraceLines().clear();
    previous = SetTraceSink(&Capture);
  }
  void TearDown() override {
    SetTraceSink(previous);
    MainDialogTest::TearDown();
  }
  TraceSink previous = nullptr;
};

TEST_F(SettingsFileTest, ASaveKeepsTheUsersFileAndReplacesItOnce) {
  // The offset 3 differs from the default 0, so seeing it in the combo proves that this file was
  // read.
  const std::string kept = "; my settings\n[Other]\n# offset for the logger\nnot a setting\nInsertOffSet=3\n";
  struct Row {
    const char* name;
    bool link;
    bool readOnly;
  };
  constexpr Row kRows[] = {
      {"plain", false, false}, {"link", true, false}, {"read-only", false, true}, {"read-only link", true, true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    TraceLines().clear();
    // Removing a link leaves its target, so the dots folder is cleared separately. The name must
    // be free before create_symlink, which fails on an existing one.
    fs::remove(iniPath);
    fs::remove_all(folder / "dots");
    fs::create_directories(folder / "dots");
    const std::string file = row.link ? (folder / "dots" / "settings.ini").string() : iniPath;
    std::ofstream(file, std::ios::binary) << kept;
    // The mode changes only after the content is written, as opening a 0444 file for writing would
    // normally fail.
    if (row.readOnly) {
      ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    }
    if (row.link) fs::create_symlink("dots/settings.ini", iniPath);

    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // A directory watch reports only its own entries, so for a link the target's folder is
    // watched. A replacement of the link itself would instead show in the is_symlink check.
    const std::string watched = row.link ? (folder / "dots").string() : appFolder;
    ASSERT_GE(::inotify_add_watch(watch, watched.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    Open();
    EXPECT_EQ(Offset().GetCurSel(), 3) << "the offset saved is read";
    ASSERT_TRUE(dialog->UserClick(kOkId));
    Destroy();
    const Events events = Drain(watch, fs::path(file).filename().string());
    ::close(watch);

    std::ifstream in(file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(fs::is_symlink(iniPath), row.link);
    EXPECT_EQ(events.writtenInPlace, 0);
    // Only lines that speak of the settings file are counted, so unrelated traces do not disturb
    // the expected 1 or 0.
    const auto settingsTraces = std::count_if(TraceLines().begin(), TraceLines().end(), [](const std::string& line) {
      return line.find("設定ファイル") != std::string::npos;
    });
    if (row.readOnly) {
      EXPECT_EQ(text, kept);
      EXPECT_EQ(events.renamedOnto, 0);
      EXPECT_EQ(settingsTraces, 1);
      struct stat st{};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0444u);
    } else {
      // The old text must survive as an exact prefix. InsertOffSet keeps its place and value
      // because the dialog saves back the 3 it read.
      EXPECT_TRUE(text.starts_with("; my settings\n[Other]\n# offset for the logger\nnot a setting\nInsertOffSet=3\n"))
          << text;
      EXPECT_NE(text.find("\n[SamplingFrequencyList]\nListCount=12\n000=8000\n"), std::string::npos) << text;
      EXPECT_NE(text.find("\nWriteFolder=" + appFolder + "\n"), std::string::npos) << text;
      EXPECT_EQ(events.renamedOnto, 1) << "one replacement for the whole save";
      EXPECT_EQ(settingsTraces, 0);
    }
    // The next row needs a new dialog and cleared process-wide state, as at a real start.
    dialog.reset();
    ResetProcessState();
  }
}

}  // namespace
}  // namespace sonalt::testing
