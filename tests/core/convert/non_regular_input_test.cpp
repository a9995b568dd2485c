// The raw run's input step over names that are no plain file: each is
// refused at once with its cause, nothing is opened for output, and no
// name is waited on (a pipe without a writer would block a plain open).

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "convert_test_support.h"
#include "core/convert/file_conversion.h"

namespace sonalt {
namespace {

using testing_support::RecordingSink;
using testing_support::TempDir;

TEST(NonRegularInputTest, TheRunRefusesPipesDevicesSocketsAndFolders) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  ASSERT_TRUE(std::filesystem::create_directory(dir.Path("folder")));
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir.Path("sock");
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

  struct Row {
    std::string input;
    int cause;
  };
  const Row kRows[] = {
      {dir.Path("fifo"), FileException::notRegularFile},
      {"/dev/zero", FileException::notRegularFile},
      {sockPath, FileException::notRegularFile},
      {dir.Path("folder"), FileException::accessDenied},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.input);
    FileConversion conversion;
    RecordingSink sink;
    Conversion stereo16;
    stereo16.Format = {SampleEncoding::pcm, 16, 2, 44100, 4 * 44100};
    const std::string out = dir.Path("New_x.wav");
    EXPECT_EQ(conversion.StartFileConversion(row.input, out, stereo16, sink), StartResult::inputNotOpened);
    EXPECT_EQ(conversion.InputError.cause, row.cause);
    EXPECT_EQ(conversion.InputOpen.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
  ::close(sock);
}

}  // namespace
}  // namespace sonalt
