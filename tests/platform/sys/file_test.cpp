#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/prctl.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/file.h"
#include "platform/sys/fs.h"

namespace sonalt {
namespace {

namespace fs = std::filesystem;

class FileTest : public testing::Test {
 protected:
  void SetUp() override {
    testFolder = fs::temp_directory_path() / ("sonalt_file_test_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(testFolder);
    fs::create_directories(testFolder);
  }
  void TearDown() override { fs::remove_all(testFolder); }

  std::string Path(const std::string& name) const { return (testFolder / name).string(); }

  static void Put(const std::string& path, const std::string& content) {
    // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and
    // the file closed before the caller goes on.
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Get(const std::string& path) {
    // This read goes round File and its locks, which lets a test look at a file that a File still
    // holds open.
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as "" too, so an empty result alone does not prove that
    // the file is there.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path testFolder;
};

constexpr unsigned kRead = File::modeRead | File::typeBinary;
// On an existing file this combination empties it, unlike kCreateKeep, whose modeNoTruncate leaves
// the contents in place.
constexpr unsigned kCreateWrite = File::modeCreate | File::modeWrite | File::typeBinary;
constexpr unsigned kCreateKeep = File::modeCreate | File::modeNoTruncate | File::modeReadWrite | File::typeBinary;

TEST_F(FileTest, OpenFailuresFillTheRecordWithoutThrowing) {
  Put(Path("plain"), "x");
  struct Row {
    std::string path;
    unsigned flags;
    int cause;
  };
  const Row kRows[] = {
      {Path("missing"), kRead, FileException::fileNotFound},
      {Path("no/such/folder/out.wav"), kCreateWrite, FileException::fileNotFound},
      {Path("plain/under/a/file"), kRead, FileException::badPath},
      {Path(std::string(300, 'n')), kCreateWrite, FileException::badPath},
      {testFolder.string(), kRead, FileException::accessDenied},  // a folder is not a file
      {testFolder.string(), kCreateWrite, FileException::accessDenied},
      {testFolder.string(), kCreateKeep, FileException::accessDenied},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    File f;
    FileException error;
    EXPECT_FALSE(f.Open(row.path, row.flags, &error));
    EXPECT_EQ(error.cause, row.cause);
    EXPECT_FALSE(f.IsOpen());
  }
}

// A pipe, a device or a socket given as input must be refused at once, never
// waited on (a pipe without a writer blocks a plain open for ever).
TEST_F(FileTest, ReadersRefuseWhatIsNoPlainFileWithoutBlocking) {
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = Path("sock");
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
  Put(Path("plain"), "abc");

  struct Row {
    std::string path;
    unsigned flags;
    int cause;
  };
  const Row kRows[] = {
      {Path("fifo"), kRead, FileException::notRegularFile},
      {Path("fifo"), kRead | File::shareDenyWrite, FileException::notRegularFile},
      {"/dev/zero", kRead, FileException::notRegularFile},
      {"/dev/null", kRead | File::shareDenyWrite, FileException::notRegularFile},
      {sockPath, kRead, FileException::notRegularFile},
      {testFolder.string(), kRead, FileException::accessDenied},
      // A writer to a pipe nobody reads is refused too instead of waiting.
      {Path("fifo"), kCreateWrite, FileException::notRegularFile},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    File f;
    FileException error;
    EXPECT_FALSE(f.Open(row.path, row.flags, &error));
    EXPECT_EQ(error.cause, row.cause);
    EXPECT_FALSE(f.IsOpen());
  }
  ::close(sock);

  // A plain file still reads whole: the descriptor blocks again after the look.
  File f;
  ASSERT_TRUE(f.Open(Path("plain"), kRead));
  char buffer[8] = {};
  EXPECT_EQ(f.Read(buffer, sizeof buffer), 3u);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

// The blocks build on one another through the same file: the first writes 11 bytes, the second
// changes one of them, the third reads the result and the last empties it.
TEST_F(FileTest, OpenModesCreateEmptyOrKeep) {
  const std::string p = Path("f");
  {
    File f;
    ASSERT_TRUE(f.Open(p, kCreateWrite));
    f.Write("hello world", 11);
    EXPECT_EQ(f.GetPosition(), 11u);
    EXPECT_EQ(f.GetLength(), 11u);
    f.Close();
  }
  {
    File f;  // read-write, create, no truncate: the contents stay
    ASSERT_TRUE(f.Open(p, kCreateKeep));
    EXPECT_EQ(f.GetLength(), 11u);
    // Offset 6 is the w of "hello world", so one byte is overwritten there and the length stays
    // 11.
    f.Seek(6, File::SeekFrom::begin);
    f.Write("W", 1);
    f.Close();
  }
  EXPECT_EQ(Get(p), "hello World");
  {
    File f;
    ASSERT_TRUE(f.Open(p, kRead));
    char buf[32] = {};
    // Seek returns the new position counted from the start: 11 - 5 = 6, which leaves five bytes
    // for the next Read although it asks for 32.
    EXPECT_EQ(f.Seek(-5, File::SeekFrom::end), 6u);
    EXPECT_EQ(f.Read(buf, sizeof buf), 5u);  // fewer only at the end
    EXPECT_EQ(std::string(buf, 5), "World");
    // At the end of the file Read reports 0 bytes instead of throwing.
    EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
    EXPECT_THROW(f.Write("x", 1), FileException);  // opened for reading only
  }
  {
    File f;  // create + write empties an existing file
    ASSERT_TRUE(f.Open(p, kCreateWrite));
    f.Close();
  }
  // Nothing was written after the last Open, so the emptying comes from opening alone.
  EXPECT_EQ(Get(p), "");
}

// Both numbers need more than 32 bits. Cut to 32 bits, kAt = 4294967306 would become 10 and
// kLength = 5368709120 would become 1073741824, so a narrow type anywhere on the way shows up in
// the comparisons.
TEST_F(FileTest, LengthsAndPositionsBeyondFourGigabytes) {
  const std::string p = Path("big");
  constexpr std::uint64_t kLength = 5ull << 30;
  constexpr std::uint64_t kAt = (4ull << 30) + 10;
  File f;
  ASSERT_TRUE(f.Open(p, kCreateWrite | File::modeReadWrite));
  f.SetLength(kLength);  // sparse: no real space used
  EXPECT_EQ(f.GetLength(), kLength);
  // Seek takes a signed offset because it may go backwards from the end; kAt fits easily.
  EXPECT_EQ(f.Seek(static_cast<std::int64_t>(kAt), File::SeekFrom::begin), kAt);
  f.Write("Z", 1);
  EXPECT_EQ(f.GetPosition(), kAt + 1);
  f.Close();

  // A second File reads the byte back, so the position must have been right in the file itself and
  // not just in the writer's own count.
  File r;
  ASSERT_TRUE(r.Open(p, kRead));
  EXPECT_EQ(r.GetLength(), kLength);
  r.Seek(static_cast<std::int64_t>(kAt), File::SeekFrom::begin);
  char c = 0;
  ASSERT_EQ(r.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'Z');
  EXPECT_EQ(GetFileStatus(p)->size, kLength);
}

// Large writes go out in pieces that end on the file's 256 KiB boundaries,
// from whatever position the file is at (a header before, a seek back).
TEST_F(FileTest, LargeWritesLandWholeFromAnyPosition) {
  // 786437 bytes: three whole pieces of 256 KiB and a tail of 5 when the write starts on a
  // boundary.
  std::string data(3 * 262144 + 5, '\0');
  // The product repeats every 256 bytes, so the shifted term is added to tell the blocks apart:
  // bytes one 256 KiB piece apart differ by 64. Pieces swapped or written twice would therefore
  // show in the comparison.
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 12));
  // The starts lie on a boundary, a little after one, one byte before one and on the next. From 44
  // the first piece has 262100 bytes, from 262143 a single one.
  for (const std::size_t start : {std::size_t{0}, std::size_t{44}, std::size_t{262143}, std::size_t{262144}}) {
    SCOPED_TRACE(start);
    File out;
    // Each round uses the same name; modeCreate empties the file, so nothing of the round before
    // remains.
    ASSERT_TRUE(out.Open(Path("big"), File::modeCreate | File::modeWrite));
    out.Write(std::string(start, 'H').data(), start);
    out.Write(data.data(), data.size());
    // One byte more than a piece, begun where the last write ended. For start 44 the final
    // position is 44 + 786437 + 262145 = 1048626.
    out.Write(data.data(), 262145);
    EXPECT_EQ(out.GetPosition(), start + data.size() + 262145);
    out.Close();
    EXPECT_EQ(Get(Path("big")), std::string(start, 'H') + data + data.substr(0, 262145));
  }
}

TEST_F(FileTest, TwoWritersExcludeEachOther) {
  const std::string p = Path("locked");
  File first;
  ASSERT_TRUE(first.Open(p, kCreateWrite));
  // The bytes must reach the file without waiting for Close, since Get reads them below while this
  // writer is still open.
  first.Write("hello", 5);

  File second;
  FileException error;
  // The lock has to be held before the file is emptied. If opening itself truncated it, "hello"
  // would be lost even though this Open fails.
  EXPECT_FALSE(second.Open(p, kCreateWrite, &error));
  EXPECT_EQ(error.cause, FileException::sharingViolation);
  EXPECT_EQ(Get(p), "hello") << "a refused create must not empty the other writer's file";

  File denyWriteReader;
  EXPECT_FALSE(denyWriteReader.Open(p, kRead | File::shareDenyWrite, &error));
  EXPECT_EQ(error.cause, FileException::sharingViolation);

  File plainReader;  // readers without deny-write are not locked out
  EXPECT_TRUE(plainReader.Open(p, kRead));

  first.Close();
  // Close gives the lock back, and a File whose Open was refused can be used again. The plain
  // reader, still open, does not stand in the way.
  EXPECT_TRUE(second.Open(p, kCreateWrite));
}

// Readers with shareDenyWrite hold a lock they can share with one another but not with a writer,
// and the refused writer must leave the contents alone.
TEST_F(FileTest, DenyWriteReaderKeepsWritersOut) {
  const std::string p = Path("shared");
  Put(p, "data");
  File reader;
  ASSERT_TRUE(reader.Open(p, kRead | File::shareDenyWrite));
  File other;  // two deny-write readers share
  EXPECT_TRUE(other.Open(p, kRead | File::shareDenyWrite));
  File writer;
  FileException error;
  EXPECT_FALSE(writer.Open(p, kCreateWrite, &error));
  EXPECT_EQ(error.cause, FileException::sharingViolation);
  EXPECT_EQ(Get(p), "data");
}

TEST_F(FileTest, OperationsOnAClosedFileThrowInvalidFile) {
  File f;
  char c;
  // Caught by hand because EXPECT_THROW checks just the type, and the cause matters here.
  try {
    f.Read(&c, 1);
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::invalidFile);
  }
  EXPECT_THROW(f.Write(&c, 1), FileException);
  EXPECT_THROW(f.GetLength(), FileException);
  // Closing or giving up a File that holds nothing is harmless, so cleanup code may call either
  // without asking IsOpen first.
  EXPECT_NO_THROW(f.Close());
  EXPECT_NO_THROW(f.Abort());
}

// The mapping needs no file, hence no fixture. EWOULDBLOCK is what a lock request that does not
// wait gets when another holder is in the way, and ENXIO what opening a pipe for writing without
// waiting gets when nobody reads it. EXDEV stands for the numbers without a cause of their own,
// which become generic.
TEST(CauseFromErrnoTest, CommonErrnoValues) {
  struct Row {
    int err;
    int cause;
  };
  constexpr Row kRows[] = {
      {0, FileException::none},
      {ENOENT, FileException::fileNotFound},
      {EACCES, FileException::accessDenied},
      {EPERM, FileException::accessDenied},
      {EROFS, FileException::accessDenied},
      {EISDIR, FileException::accessDenied},
      {ENOSPC, FileException::diskFull},
      {EDQUOT, FileException::diskFull},
      {EFBIG, FileException::diskFull},
      {EMFILE, FileException::tooManyOpenFiles},
      {ENFILE, FileException::tooManyOpenFiles},
      {ENOTDIR, FileException::badPath},
      {ENAMETOOLONG, FileException::badPath},
      {EIO, FileException::hardIO},
      {EBADF, FileException::invalidFile},
      {ESPIPE, FileException::badSeek},
      {EWOULDBLOCK, FileException::sharingViolation},
      {ENXIO, FileException::notRegularFile},
      {EXDEV, FileException::generic},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.err);
    EXPECT_EQ(FileException::CauseFromErrno(row.err), row.cause);
  }
}

TEST_F(FileTest, StatusAndFreeSpace) {
  Put(Path("five"), "12345");
  EXPECT_TRUE(FileExists(Path("five")));
  EXPECT_TRUE(FileExists(testFolder.string()));
  EXPECT_FALSE(FileExists(Path("none")));
  EXPECT_FALSE(FileExists(""));
  // A name taken by a link whose target is gone is taken all the same: a
  // write to it would create the target, wherever it points.
  std::filesystem::create_symlink(Path("gone"), Path("dangling"));
  EXPECT_TRUE(FileExists(Path("dangling")));
  EXPECT_EQ(GetFileStatus(Path("five"))->size, 5u);
  EXPECT_FALSE(GetFileStatus(Path("five"))->isDirectory);
  EXPECT_TRUE(GetFileStatus(testFolder.string())->isDirectory);

  EXPECT_TRUE(GetFileStatus(Path("five"))->isRegular);
  EXPECT_FALSE(GetFileStatus(testFolder.string())->isRegular);
  EXPECT_FALSE(GetFileStatus("/dev/null")->isRegular);

  EXPECT_TRUE(FreeDiskSpace(testFolder.string()).has_value());
  EXPECT_FALSE(FreeDiskSpace(Path("none")).has_value());
}

// A current folder that cannot be read must come back as an error, never as
// "" or "/", where a caller's relative names would land.
TEST_F(FileTest, CurrentFolderThatCannotBeReadIsAnError) {
  // The current folder belongs to the whole process, so later tests depend on its being restored.
  // A descriptor leads back even from a folder that no longer has a name.
  const int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(home, 0);
  enum class Where { plain, removed, tooLong };
  struct Row {
    Where where;
    bool readable;
  };
  // The first row is the control, showing that a normal folder reads well under the same steps.
  constexpr Row kRows[] = {{Where::plain, true}, {Where::removed, false}, {Where::tooLong, false}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(static_cast<int>(row.where));
    const std::string top = Path("cwd");
    // Each round makes this folder anew, so mkdir succeeds only if the round before has cleared it
    // away.
    ASSERT_EQ(::mkdir(top.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(top.c_str()), 0);
    const std::string level(200, 'd');
    int depth = 0;
    if (row.where == Where::removed) {
      // Linux lets a process remove the empty folder it stands in; the process stays there, but no
      // path leads to it any more.
      ASSERT_EQ(::rmdir(top.c_str()), 0);
    }
    // Each level adds 201 characters, 200 and a slash, until the path is longer than 4200 and so
    // past Linux's PATH_MAX of 4096. From a top of 50 characters that takes 21 levels and ends at
    // 4271.
    if (row.where == Where::tooLong) {
      // Climbed one relative step at a time: no single call sees the whole path.
      for (std::size_t length = top.size(); length <= 4200; length += level.size() + 1, ++depth) {
        ASSERT_EQ(::mkdir(level.c_str(), 0700), 0);
        ASSERT_EQ(::chdir(level.c_str()), 0);
      }
    }

    const CurrentFolder current = CurrentDirectory();
    EXPECT_EQ(static_cast<bool>(current), row.readable);
    if (row.readable) {
      EXPECT_EQ(current.path, top);
    } else {
      // A failure carries a nonzero error and an empty path, so a caller must test the result
      // before joining a name to the path.
      EXPECT_NE(current.error, 0);
      EXPECT_EQ(current.path, "");
    }

    // A folder must be empty to be removed, so the way back goes up one step and deletes the level
    // just left.
    for (; depth > 0; --depth) {
      ASSERT_EQ(::chdir(".."), 0);
      ASSERT_EQ(::rmdir(level.c_str()), 0);
    }
    // Leaving by descriptor also works for the removed row, where no name is left to climb by.
    ASSERT_EQ(::fchdir(home), 0);
    if (row.where != Where::removed) {
      ASSERT_EQ(::rmdir(top.c_str()), 0);
    }
  }
  ::close(home);
}

}  // namespace
}  // namespace sonalt

namespace sonalt {
namespace {

class ReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    testFolder = fs::temp_directory_path() / ("sonalt_replace_test_" + std::to_string(::getpid()));
    fs::remove_all(testFolder);
    fs::create_directories(testFolder / "elsewhere");
  }
  void TearDown() override { fs::remove_all(testFolder); }
  std::string Path(const std::string& name) const { return (testFolder / name).string(); }
  static void Put(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }
  static std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the folder besides "elsewhere" and the output itself.
  std::vector<std::string> Others() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(testFolder)) {
      const std::string name = e.path().filename().string();
      if (name != "elsewhere" && name != "out.wav") names.push_back(name);
    }
    return names;
  }
  fs::path testFolder;
};

// modeReplace over each thing that may stand at the name, closed or given
// up: closed, the name holds the new bytes as a file of its own; given up,
// it holds what stood there; never is a link's target written, never is a
// temporary left, and the name holds nothing half-written while open.
TEST_F(ReplaceTest, ReplacesWhatStandsAtTheNameOnCloseAndNothingOnAbort) {
  enum class Stands { nothing, file, link, danglingLink };
  const Stands kStands[] = {Stands::nothing, Stands::file, Stands::link, Stands::danglingLink};
  const std::string out = Path("out.wav");
  const std::string victim = Path("elsewhere/victim.txt");
  for (const Stands stands : kStands) {
    for (const bool close : {true, false}) {
      SCOPED_TRACE(testing::Message() << "stands " << static_cast<int>(stands) << (close ? ", closed" : ", aborted"));
      // remove deletes a link itself and not its target, and a missing name is no error, so each
      // round starts from an empty place.
      fs::remove(out);
      fs::remove(Path("elsewhere/nowhere"));
      Put(victim, "victim");
      switch (stands) {
        case Stands::nothing: break;
        case Stands::file: Put(out, "old"); break;
        // The link's text is relative and is resolved from the folder the link lies in, so it
        // names the victim.
        case Stands::link: fs::create_symlink("elsewhere/victim.txt", out); break;
        case Stands::danglingLink: fs::create_symlink("elsewhere/nowhere", out); break;
      }
      {
        File f;
        ASSERT_TRUE(f.Open(out, File::modeCreate | File::modeWrite | File::modeReplace));
        f.Write("new data", 8);
        // Length and path are those of the new output: 8 bytes under the name asked for, although
        // that name still holds the old thing.
        EXPECT_EQ(f.GetLength(), 8u);
        EXPECT_EQ(f.GetFilePath(), out);
        // symlink_status does not follow links, so a dangling link counts as present. While the
        // File is open, the name may exist exactly when something was put there before.
        EXPECT_EQ(stands == Stands::nothing, !fs::exists(fs::symlink_status(out))) << "the name changed before Close";
        if (close) {
          f.Close();
        } else {
          f.Abort();
        }
      }
      EXPECT_EQ(Get(victim), "victim");
      EXPECT_FALSE(fs::exists(Path("elsewhere/nowhere")));
      // front() needs a list that is not empty. That holds, because gtest evaluates the message
      // only when the check has failed.
      EXPECT_TRUE(Others().empty()) << Others().front();
      if (close) {
        EXPECT_FALSE(fs::is_symlink(out));
        EXPECT_EQ(Get(out), "new data");
        struct stat st{};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        // The mask can be read only by setting it, so it is cleared for a moment and put back at
        // once. With a mask of 022 the expected mode is 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "the mode of a plain create";
      } else if (stands == Stands::nothing) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(out)));
      } else if (stands == Stands::file) {
        EXPECT_EQ(Get(out), "old");
      } else {
        // Giving up must leave the link itself standing, dangling or not.
        EXPECT_TRUE(fs::is_symlink(out));
      }
    }
  }
}

// Both obstacles must be reported by Open, before a caller has spent any work on writing.
TEST_F(ReplaceTest, AFolderAtTheNameAndALockedFileAreRefusedAtOnce) {
  fs::create_directory(Path("out.wav"));
  File f;
  FileException error;
  EXPECT_FALSE(f.Open(Path("out.wav"), File::modeCreate | File::modeWrite | File::modeReplace, &error));
  EXPECT_EQ(error.cause, FileException::accessDenied);
  fs::remove(Path("out.wav"));
  Put(Path("out.wav"), "held");
  File holder;
  // modeNoTruncate keeps "held" in the file while this File holds the writer's lock.
  ASSERT_TRUE(holder.Open(Path("out.wav"), File::modeReadWrite | File::modeCreate | File::modeNoTruncate));
  // Replacing does not write into the old file, yet its lock must count: otherwise the holder
  // would go on writing to a file that has lost its name.
  EXPECT_FALSE(f.Open(Path("out.wav"), File::modeCreate | File::modeWrite | File::modeReplace, &error));
  EXPECT_EQ(error.cause, FileException::sharingViolation);
  EXPECT_EQ(Get(Path("out.wav")), "held");
  // A refused Open must not leave its temporary file behind either.
  EXPECT_TRUE(Others().empty());
}

// A new file (a clash handler set) takes its name only if nothing stands
// there at the close; what took it meanwhile (a file, a link, a folder) is
// never replaced unless the handler says so, and nothing is left behind.
TEST_F(ReplaceTest, ANewFileNeverReplacesWhatTookItsNameMeanwhile) {
  enum class Answer { otherName, replace, giveUp };
  struct Row {
    const char* label;
    bool taken;  // something takes the name between the open and the close
    bool folder;
    Answer answer;
    const char* atName;   // what out.wav holds afterwards ("" for a folder)
    const char* atOther;  // what other.wav holds afterwards (nullptr: nothing there)
    bool published;
  };
  const Row kRows[] = {
      {"free at the close", false, false, Answer::otherName, "new", nullptr, true},
      {"a file took it, another name", true, false, Answer::otherName, "theirs", "new", true},
      {"a folder took it, another name", true, true, Answer::otherName, "", "new", true},
      {"a file took it, replaced", true, false, Answer::replace, "new", nullptr, true},
      {"a file took it, given up", true, false, Answer::giveUp, "theirs", nullptr, false},
  };
  const std::string out = Path("out.wav");
  const std::string other = Path("other.wav");
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.label);
    fs::remove_all(out);
    fs::remove(other);
    std::vector<std::string> asked;
    File f;
    f.SetNameClashHandler([&](const std::string& taken) -> std::optional<std::string> {
      asked.push_back(taken);
      switch (row.answer) {
        case Answer::otherName: return asked.size() == 1 ? std::optional<std::string>(other) : std::nullopt;
        case Answer::replace: return taken;
        case Answer::giveUp: return std::nullopt;
      }
      return std::nullopt;
    });
    ASSERT_TRUE(f.Open(out, File::modeCreate | File::modeWrite | File::modeReplace));
    f.Write("new", 3);
    if (row.taken && row.folder) fs::create_directory(out);
    if (row.taken && !row.folder) Put(out, "theirs");
    f.Close();
    EXPECT_EQ(asked, row.taken ? std::vector<std::string>{out} : std::vector<std::string>{});
    EXPECT_EQ(f.Published(), row.published);
    EXPECT_EQ(f.GetFilePath(), row.atOther != nullptr ? other : out);
    if (row.folder) {
      EXPECT_TRUE(fs::is_directory(out));
    } else {
      EXPECT_EQ(Get(out), row.atName);
    }
    EXPECT_EQ(fs::exists(other), row.atOther != nullptr);
    if (row.atOther != nullptr) {
      EXPECT_EQ(Get(other), row.atOther);
    }
    for (const std::string& name : Others()) EXPECT_EQ(name, "other.wav") << "left behind";
  }
}

// A process that may not link a file by its descriptor alone (that takes
// CAP_DAC_READ_SEARCH or, on newer kernels, the credentials the file was
// opened with) still publishes unnamed files, through /proc: a free name
// taken, a taken one refused. Run in a child that opens as root and links
// as another user.
TEST_F(ReplaceTest, UnnamedFilesAreLinkedInWithoutTheRightToLinkByDescriptor) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to link as another user";
  ASSERT_EQ(::chmod(testFolder.c_str(), 0777), 0);
  Put(Path("taken.wav"), "theirs");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(testFolder.c_str(), O_TMPFILE | O_WRONLY, 0666);
    if (fd < 0) ::_exit(10);  // no unnamed files here: nothing to show
    if (::write(fd, "new", 3) != 3 || ::fchown(fd, 65534, 65534) != 0) ::_exit(11);
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(12);
    ::prctl(PR_SET_DUMPABLE, 1);  // /proc/self/fd is the process's own again
    if (LinkAsNewName(fd, "", Path("taken.wav")) != EEXIST) ::_exit(20);
    if (LinkAsNewName(fd, "", Path("out.wav")) != 0) ::_exit(21);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "no unnamed files in " << testFolder;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "11, 12: setting up; 20 on: the link that failed";
  EXPECT_EQ(Get(Path("out.wav")), "new");
  EXPECT_EQ(Get(Path("taken.wav")), "theirs");
}

// The hidden file's way, where there are no unnamed files: a name taken
// is reported and the hidden file keeps its own; a free one takes it over.
TEST_F(ReplaceTest, LinkAsNewNameRefusesATakenNameAndTakesAFreeOne) {
  const std::string hidden = Path(".out.wav.ABCDEF");
  Put(hidden, "new");
  Put(Path("out.wav"), "theirs");
  EXPECT_EQ(LinkAsNewName(-1, hidden, Path("out.wav")), EEXIST);
  EXPECT_EQ(Get(Path("out.wav")), "theirs");
  EXPECT_EQ(Get(hidden), "new");
  fs::create_symlink("elsewhere/nowhere", Path("dangling.wav"));
  EXPECT_EQ(LinkAsNewName(-1, hidden, Path("dangling.wav")), EEXIST);
  EXPECT_FALSE(fs::exists(Path("elsewhere/nowhere")));
  EXPECT_EQ(LinkAsNewName(-1, hidden, Path("free.wav")), 0);
  EXPECT_EQ(Get(Path("free.wav")), "new");
  EXPECT_FALSE(fs::exists(hidden));
}

}  // namespace
}  // namespace sonalt
