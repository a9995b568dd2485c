/*
 * Checks the list of input files and the output names built from it: entries are added to a
 * FileInfo, an output path is derived from an entry and the output folder, and a numbered name is
 * then found for that path. The tests of sizes and serial numbers put real entries into a
 * temporary folder, while the naming rows work on made-up paths. Paths and sizes are parallel
 * arrays, so they are looked at together with the count.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "convert_test_support.h"
#include "core/convert/file_info.h"
#include "core/text/trace.h"

namespace sonalt {
namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

TEST(MakeOutFileNameTest, NewPrefixAndShortExtensionsCut) {
  struct Row {
    const char* path;
    const char* expected;
    // Rows that leave this out use /out; the last row sets the root instead.
    const char* folder = "/out";
  };
  constexpr Row kRows[] = {
      {"/d/a.bin", "/out/New_a.wav"},
      {"/d/data.txt", "/out/New_data.wav"},
      {"/d/data.text", "/out/New_data.text.wav"},
      {"/d/a.jpeg", "/out/New_a.jpeg.wav"},
      {"/d/archive.tar.gz", "/out/New_archive.tar.wav"},
      {"/d/.profile", "/out/New_.profile.wav"},
      {"/d/.cfg", "/out/New_.cfg.wav"},  // a leading dot is kept
      {"/d/noext", "/out/New_noext.wav"},
      {"/d/README", "/out/New_README.wav"},
      {"/d.x/noext", "/out/New_noext.wav"},   // a dot in the folder is not the name's
      {"/d/a.", "/out/New_a.wav"},
      {"a.bin", "/out/New_a.wav"},             // no folder at all
      {"/d/\x95\x5C.bin", "/out/New_\x95\x5C.wav"},  // Shift-JIS 表 keeps its trail byte
      {"/d/a.bin", "/New_a.wav", "/"},  // the root's own '/' is the separator
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    FileInfo info;
    info.OutFolder = row.folder;
    // The file need not exist: one that cannot be found is still added, with size 0, and the name
    // comes from the path's text.
    info.AddFile(row.path);
    info.MakeOutFileName(0);
    EXPECT_EQ(info.OutPath, row.expected);
  }
}

TEST(FileInfoTest, ListKeepsPathsAndSizesTogether) {
  TempDir dir;
  WriteBytes(dir.Path("five"), {1, 2, 3, 4, 5});
  FileInfo info;
  EXPECT_EQ(info.AddFile(dir.Path("five")), 0);
  EXPECT_EQ(info.AddFile(dir.Path("vanished")), 0);  // recorded with size 0
  EXPECT_EQ(info.Count, 2);
  EXPECT_THAT(info.Sizes, testing::ElementsAre(5u, 0u));
  EXPECT_THAT(info.Paths, testing::ElementsAre(dir.Path("five"), dir.Path("vanished")));

  std::string name;
  // The call puts the last part of the path into its argument and returns 0 for success.
  EXPECT_EQ(info.GetFolderName(name, 0), 0);
  EXPECT_EQ(name, "five");

  // A marker value shows that a bad index leaves OutPath alone. With two entries, 2 is the first
  // index past the end.
  info.OutPath = "kept";
  info.MakeOutFileName(2);  // outside the list: nothing
  info.MakeOutFileName(-1);
  EXPECT_EQ(info.OutPath, "kept");

  info.ClearList();
  EXPECT_EQ(info.Count, 0);
  EXPECT_TRUE(info.Sizes.empty());
  EXPECT_TRUE(info.Paths.empty());
}

std::string g_trace;
void Capture(std::string_view text) { g_trace.append(text); }

TEST(FileInfoTest, GetFolderNameOutsideTheListTraces) {
  FileInfo info;
  info.AddFile("/d/a.bin");
  // The checks in the loop are EXPECTs, which carry on after a failure, so the old sink is put
  // back in either case.
  const TraceSink previous = SetTraceSink(&Capture);
  for (const int index : {-1, 1}) {
    SCOPED_TRACE(index);
    g_trace.clear();
    std::string out = "unchanged";
    EXPECT_EQ(info.GetFolderName(out, index), -1);
    EXPECT_EQ(out, "unchanged");
    EXPECT_EQ(g_trace, "不正なインデックス値を参照 At GetFolderName. Index[" + std::to_string(index) + "]\n");
  }
  SetTraceSink(previous);
}

TEST(MakeSerialNameTest, FirstFreeNumber) {
  TempDir dir;
  FileInfo info;
  info.OutFolder = dir.Str();
  info.OutPath = dir.Path("New_a.wav");
  WriteBytes(dir.Path("New_a.wav"), {});
  EXPECT_EQ(info.MakeSerialName(), 1);
  EXPECT_EQ(info.OutPath, dir.Path("New_a(0).wav"));

  WriteBytes(dir.Path("New_a(0).wav"), {});
  std::filesystem::create_directory(dir.Path("New_a(1).wav"));  // a folder takes the name too
  // The first call replaced OutPath with the numbered name, so the plain one is set again. Numbers
  // 0 and 1 are now taken, which leaves 2.
  info.OutPath = dir.Path("New_a.wav");
  EXPECT_EQ(info.MakeSerialName(), 1);
  EXPECT_EQ(info.OutPath, dir.Path("New_a(2).wav"));

  // A name with a dot of its own keeps it in the base.
  info.OutPath = dir.Path("New_a.jpeg.wav");
  // Nothing exists under New_a.jpeg.wav, yet a number is added: the call does not ask whether the
  // plain name is free, so that is for the caller to find out first.
  EXPECT_EQ(info.MakeSerialName(), 1);
  EXPECT_EQ(info.OutPath, dir.Path("New_a.jpeg(0).wav"));

  info.OutFolder = "/";
  info.OutPath = "/New_a.wav";
  EXPECT_EQ(info.MakeSerialName(), 1);
  EXPECT_EQ(info.OutPath, "/New_a(0).wav");
}

TEST(MakeSerialNameTest, NoneFreeAmongTheThousand) {
  TempDir dir;
  FileInfo info;
  info.OutFolder = dir.Str();
  for (int n = 0; n <= 999; ++n) WriteBytes(dir.Path("New_a(" + std::to_string(n) + ").wav"), {});
  info.OutPath = dir.Path("New_a.wav");
  // With 0 to 999 all taken the result is 0 and OutPath keeps the plain name.
  EXPECT_EQ(info.MakeSerialName(), 0);
  EXPECT_EQ(info.OutPath, dir.Path("New_a.wav"));
}

}  // namespace
}  // namespace sonalt
