// The dialog's runs given a pipe, a device or a socket among its inputs:
// the text run goes on past it (never waits on it), writes nothing for it
// and counts it as failed, the plain file beside it converting as usual;
// the raw run refuses the whole run before it opens anything.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/app/run_fixture.h"

namespace sonalt::testing {
namespace {

class NonRegularInputRunTest : public RunTest {};

TEST_F(NonRegularInputRunTest, TheTextRunPassesOverWhatIsNoPlainFile) {
  const fs::path pipe = in / "pipe.txt";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path sockPath = in / "sock.txt";
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(sockPath.string().size(), sizeof addr.sun_path);
  sockPath.string().copy(addr.sun_path, sockPath.string().size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  struct Row {
    const char* name;
    fs::path input;
  };
  const Row kRows[] = {{"pipe", pipe}, {"device", "/dev/zero"}, {"socket", sockPath}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    for (const auto& e : fs::directory_iterator(out)) fs::remove(e.path());
    OpenForRun();
    ASSERT_TRUE(dialog->UserSetText(kFrequencyComboId, "8000"));
    ASSERT_TRUE(dialog->UserClick(kRadioMonoId));
    ASSERT_TRUE(dialog->UserClick(kRadio8BitId));
    const fs::path kept = Input("kept.txt", "7 8 9");
    Choose({row.input, kept});
    ASSERT_TRUE(dialog->UserClick(kTextButtonId));
    FinishWorker();

    EXPECT_EQ(ReadBytes(out / "New_kept.wav"), PcmHeader(1, 8000, 8000, 1, 8, 3) + "\x07\x08\x09");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"New_kept.wav"});
    EXPECT_EQ(Text(kStatusEditId), "※　1 個のファイルのデコードに失敗しました。");
    Destroy();
    dialog.reset();
    ResetProcessState();
  }
  ::close(sock);
}

TEST_F(NonRegularInputRunTest, TheRawRunRefusesAPipeBeforeOpeningAnything) {
  const fs::path pipe = in / "pipe.bin";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  OpenForRun();
  const fs::path kept = Input("kept.bin", "abcd");
  Choose({pipe, kept});
  host.AnswerMessageBox(IDOK);
  ASSERT_TRUE(dialog->UserClick(kExecuteButtonId));
  DriveRun();
  // The whole run is refused with the pipe named and why; nothing is
  // opened, waited on or written.
  EXPECT_EQ(host.MessageTexts(),
            std::vector<std::string>{"[ " + pipe.string() + " ]\nファイルをオープンできません\n通常のファイルではありません (パイプ、デバイス、ソケット)"});
  EXPECT_TRUE(fs::is_empty(out));
}

}  // namespace
}  // namespace sonalt::testing
