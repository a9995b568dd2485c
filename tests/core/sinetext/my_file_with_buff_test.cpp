// The buffered output file: what an append takes, when it flushes, that a
// flush appends to what the file holds now, and how failures leave it.

#include "core/sinetext/my_file_with_buff.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/convert/naming.h"
#include "tests/core/textdecode/temp_dir.h"

namespace sonalt {
namespace {

using testutil::ReadFileBytes;
using testutil::TempDir;
using testutil::WriteFileBytes;

// A real file that records the size of every write and can fail one.
class RecordingFile : public File {
 public:
  // failAt counts writes from 1. Its default 0 never matches, because the counter is already 1 at
  // the first comparison. The vector is held by reference, so a test declares it before the buffer
  // object that owns this file.
  RecordingFile(std::vector<std::size_t>& written, int failAt = 0) : sizes(written), failOn(failAt) {}
  void Write(const void* buffer, std::size_t count) override {
    // Thrown before anything is recorded or written, so a failed write leaves neither a size nor
    // bytes behind. The counter has moved on by then, which lets the next write through.
    if (++writes == failOn) throw FileException(FileException::diskFull, 28, GetFilePath());
    sizes.push_back(count);
    File::Write(buffer, count);
  }

 private:
  std::vector<std::size_t>& sizes;
  int failOn, writes = 0;
};

class MyFileWithBuffTest : public ::testing::Test {
 protected:
  // A failed ASSERT leaves only this helper, not the test that called it.
  void Open(CMyFileWithBuff& f, const std::string& name = "out.txt") {
    f.SetOutFilePath((dir / name).c_str());
    ASSERT_TRUE(f.SplitFilePath(false));
    ASSERT_TRUE(f.CreateAndResetWriteFile());
  }
  std::size_t SizeOnDisk(const std::string& name = "out.txt") { return ReadFileBytes(dir / name).size(); }

  TempDir dir;
  // Longer than the 1100-byte buffer, so even the runs that are refused point at readable memory.
  const std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1200, 'x');
};

TEST_F(MyFileWithBuffTest, StartsEmptyWithItsFixedSizes) {
  CMyFileWithBuff f;
  EXPECT_EQ(f.FreeLen, 1100u);
  EXPECT_EQ(f.DataLen, 0u);
  EXPECT_EQ(f.FlushSize, 1000u);
  EXPECT_EQ(f.IsOpen, 0);
  EXPECT_EQ(f.WriteFileName, "CMyFileWithBuff.dat");
}

TEST_F(MyFileWithBuffTest, RunMustBeStrictlySmallerThanTheFreeRoom) {
  CMyFileWithBuff f;
  Open(f);
  // A run as long as the free room is refused whole: nothing is buffered and nothing reaches the
  // disk.
  EXPECT_FALSE(f.AddDataToBuff(bytes.data(), 1100));
  EXPECT_EQ(f.DataLen, 0u);
  EXPECT_EQ(SizeOnDisk(), 0u);

  EXPECT_TRUE(f.AddDataToBuff(bytes.data(), 1099));  // reaches FlushSize: out at once
  EXPECT_EQ(f.DataLen, 0u);
  EXPECT_EQ(f.FreeLen, 1100u);
  EXPECT_EQ(SizeOnDisk(), 1099u);

  // At 950 bytes 150 are free: 149 fit, 150 do not.
  ASSERT_TRUE(f.AddDataToBuff(bytes.data(), 950));
  EXPECT_FALSE(f.AddDataToBuff(bytes.data(), 150));
  EXPECT_EQ(f.DataLen, 950u);
  EXPECT_TRUE(f.AddDataToBuff(bytes.data(), 149));
  // The first run of 1099, then 950 + 149 = 1099 again, which also passes FlushSize and goes out
  // without an explicit flush.
  EXPECT_EQ(SizeOnDisk(), 1099u + 1099u);
}

TEST_F(MyFileWithBuffTest, EmptyAndNullRuns) {
  CMyFileWithBuff f;
  Open(f);
  ASSERT_TRUE(f.AddDataToBuff(bytes.data(), 10));
  // Length zero succeeds and changes nothing, while a null pointer with a length is refused and
  // leaves the 10 buffered bytes alone.
  EXPECT_TRUE(f.AddDataToBuff(bytes.data(), 0));
  EXPECT_EQ(f.DataLen, 10u);
  EXPECT_FALSE(f.AddDataToBuff(nullptr, 5));
  EXPECT_EQ(f.DataLen, 10u);
}

// A flush comes with the append that brings the buffer to 1000 or more. At most 999 bytes are held
// before it and the longest run is 8, hence at most 1007 in one write. The 2000 runs are 250
// rounds of 1 + 2 + ... + 8 = 36 bytes, 9000 in all.
TEST_F(MyFileWithBuffTest, SmallAppendsFlushBetween1000And1007Bytes) {
  std::vector<std::size_t> sizes;
  CMyFileWithBuff f(std::make_unique<RecordingFile>(sizes));
  Open(f);
  std::size_t total = 0;
  for (int k = 0; k < 2000; ++k) {
    const std::uint32_t len = 1 + static_cast<std::uint32_t>(k % 8);
    ASSERT_TRUE(f.AddDataToBuff(bytes.data(), len));
    total += len;
  }
  ASSERT_TRUE(f.FlushBuff());
  ASSERT_GE(sizes.size(), 2u);
  // The last size is left out: it belongs to the explicit flush, which writes whatever remained
  // below the threshold.
  for (std::size_t k = 0; k + 1 < sizes.size(); ++k) {
    EXPECT_GE(sizes[k], 1000u);
    EXPECT_LE(sizes[k], 1007u);
  }
  EXPECT_LT(sizes.back(), 1000u);
  EXPECT_EQ(SizeOnDisk(), total);
}

TEST_F(MyFileWithBuffTest, CreateEmptiesAndEachFlushAppendsToWhatIsThere) {
  WriteFileBytes(dir / "out.txt", "old contents");
  CMyFileWithBuff f;
  Open(f);
  EXPECT_EQ(SizeOnDisk(), 0u);
  ASSERT_TRUE(f.AddDataToBuff("ab", 2));
  ASSERT_TRUE(f.FlushBuff());
  // Closed between flushes: another writer gets in, and the next flush goes
  // behind its bytes.
  File other;
  // modeNoTruncate keeps the "ab" already there, and the seek to the end keeps "XY" from
  // overwriting it.
  ASSERT_TRUE(other.Open(dir / "out.txt", File::modeReadWrite | File::modeCreate | File::modeNoTruncate | File::shareDenyWrite));
  other.Seek(0, File::SeekFrom::end);
  other.Write("XY", 2);
  other.Close();
  ASSERT_TRUE(f.AddDataToBuff("cd", 2));
  ASSERT_TRUE(f.FlushBuff());
  const auto got = ReadFileBytes(dir / "out.txt");
  EXPECT_EQ(std::string(got.begin(), got.end()), "abXYcd");
  EXPECT_EQ(f.IsOpen, 0);
}

// The hold works between CMyFileWithBuff objects and outlasts each flush, although the file itself
// is closed in between and a plain File can still write to it.
TEST_F(MyFileWithBuffTest, HeldFromCreationToDestructionAgainstASecondRun) {
  auto first = std::make_unique<CMyFileWithBuff>();
  Open(*first);
  ASSERT_TRUE(first->AddDataToBuff("ab", 2));
  ASSERT_TRUE(first->FlushBuff());
  {
    // Between the first one's flushes: refused, and the file not emptied.
    CMyFileWithBuff second;
    second.SetOutFilePath((dir / "out.txt").c_str());
    EXPECT_FALSE(second.CreateAndResetWriteFile());
    EXPECT_EQ(second.HeldElsewhere, 1);
    EXPECT_EQ(SizeOnDisk(), 2u);
  }
  ASSERT_TRUE(first->AddDataToBuff("cd", 2));
  ASSERT_TRUE(first->FlushBuff());
  // Destruction is what ends the hold, so this has to come before the third object opens the same
  // path.
  first.reset();
  CMyFileWithBuff third;
  Open(third);
  EXPECT_EQ(third.HeldElsewhere, 0);
  EXPECT_EQ(SizeOnDisk(), 0u) << "free again once the first one is gone";
}

// No CreateAndResetWriteFile comes first: the flush itself creates a file that is not there yet,
// even with nothing to write.
TEST_F(MyFileWithBuffTest, FlushOfAnEmptyBufferCreatesTheFile) {
  CMyFileWithBuff f;
  f.SetOutFilePath((dir / "late.txt").c_str());
  EXPECT_TRUE(f.FlushBuff());
  EXPECT_EQ(ReadFileBytes(dir / "late.txt").size(), 0u);
  EXPECT_TRUE(std::filesystem::exists(dir / "late.txt"));
}

TEST_F(MyFileWithBuffTest, MissingFolderFailsEveryFlushAndDropsTheBytes) {
  CMyFileWithBuff f;
  f.SetOutFilePath((dir / "none/out.txt").c_str());
  EXPECT_FALSE(f.CreateAndResetWriteFile());
  // Appending needs no open file as long as the total stays below FlushSize, so the missing folder
  // only shows at the flush.
  ASSERT_TRUE(f.AddDataToBuff(bytes.data(), 500));
  EXPECT_FALSE(f.FlushBuff());
  EXPECT_EQ(f.DataLen, 0u);
  EXPECT_EQ(f.FreeLen, 1100u);
  EXPECT_EQ(f.HasUnsaved, 1);
  EXPECT_FALSE(f.AddDataToBuff(bytes.data(), 1000));  // the flush inside fails
}

TEST_F(MyFileWithBuffTest, FailedWriteDropsTheBufferButNotTheObject) {
  std::vector<std::size_t> sizes;
  // Creating the file makes no Write call, so write number 1 is the one in the first flush.
  CMyFileWithBuff f(std::make_unique<RecordingFile>(sizes, 1));
  Open(f);
  ASSERT_TRUE(f.AddDataToBuff("lost", 4));
  EXPECT_FALSE(f.FlushBuff());
  EXPECT_EQ(f.DataLen, 0u);
  EXPECT_EQ(f.HasUnsaved, 1);
  ASSERT_TRUE(f.AddDataToBuff("kept", 4));
  EXPECT_TRUE(f.FlushBuff());
  // A later flush that succeeds clears the flag, although "lost" never reached the file.
  EXPECT_EQ(f.HasUnsaved, 0);
  const auto got = ReadFileBytes(dir / "out.txt");
  EXPECT_EQ(std::string(got.begin(), got.end()), "kept");
}

TEST_F(MyFileWithBuffTest, WithoutAFileObjectEverythingFails) {
  CMyFileWithBuff f(nullptr);
  f.SetOutFilePath((dir / "out.txt").c_str());
  EXPECT_FALSE(f.CreateAndResetWriteFile());
  EXPECT_FALSE(f.OpenWriteFile());
  EXPECT_FALSE(f.FlushBuff());
}

// The destructor does not flush. Three bytes are far below FlushSize, so only a FlushBuff call
// before the end of the scope would have written them.
TEST_F(MyFileWithBuffTest, BytesNotFlushedAreLostAtDestruction) {
  {
    CMyFileWithBuff f;
    Open(f);
    ASSERT_TRUE(f.AddDataToBuff("abc", 3));
  }
  EXPECT_EQ(SizeOnDisk(), 0u);
}

// A slash at the very start does not count as a split: "/b.txt" is handled like "b.txt". In both
// cases the result is false, the file name is emptied and the whole path is returned as the
// folder.
TEST(SplitFileAndFoldTest, SplitsAtTheLastRealSlash) {
  struct Row {
    std::string_view path;
    bool result;
    std::string_view file, fold;
  };
  const Row rows[] = {
      {"/a/b.txt", true, "b.txt", "/a"},
      {"b.txt", false, "", "b.txt"},
      {"/b.txt", false, "", "/b.txt"},
      {"/a/", true, "", "/a"},
      // 0x95 0x5C is one double-byte character; the split is at the '/'.
      {"/d\x95\x5C/x.txt", true, "x.txt", "/d\x95\x5C"},
      // '/' is never a trail byte: after a lead byte it still separates.
      {"/d\x95/x.txt", true, "x.txt", "/d\x95"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    // Stale contents show that both outputs are overwritten, also when the result is false.
    std::string file = "stale", fold = "stale";
    EXPECT_EQ(SplitFileAndFold(r.path, file, fold), r.result);
    EXPECT_EQ(file, r.file);
    EXPECT_EQ(fold, r.fold);
  }
}

// Unlike SplitFileAndFold, a file directly under the root gives "/" here. A bare name still comes
// back unchanged.
TEST(FolderOfPathTest, TheFolderAChosenFileLiesIn) {
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"/a/b.txt", "/a"}, {"/b.txt", "/"}, {"b.txt", "b.txt"}, {"/d\x95\x5C/x.txt", "/d\x95\x5C"},
  };
  for (const auto& [path, folder] : rows) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FolderOfPath(path), folder);
  }
}

}  // namespace
}  // namespace sonalt
