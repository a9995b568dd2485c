// The settings profile over a real INI file in a temporary folder.

#include "platform/sys/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace sonalt {
namespace {

namespace fs = std::filesystem;

// Drives Profile against a real INI file and checks the exact bytes on disk as well as the values
// read back. The fixture gives a test its own folder, the file's path and a Profile set to it;
// tests lay down a starting text, call the profile, then read the file without it. Writes go to
// disk at once, or after HoldWrites stay in memory until Flush reports written, unchanged or
// readOnly. Inode numbers tell a replaced file from an untouched one, and counts of folder entries
// reveal temporary files left behind.
class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time in separate folders.
    folder = fs::temp_directory_path() /
              ("sonalt_profile_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed may have left its folder behind, and process ids come round again.
    fs::remove_all(folder);
    fs::create_directories(folder);
    iniPath = (folder / "Sonalt.ini").string();
    profile.SetPath(iniPath);
  }
  void TearDown() override { fs::remove_all(folder); }

  // Truncates and rewrites the file in place, so an existing one keeps its inode. The unnamed
  // stream is closed at the end of the statement, so the text is there for the next call; binary
  // mode keeps CR LF as given.
  void WriteText(const std::string& text) { std::ofstream(iniPath, std::ios::binary) << text; }
  // A file that cannot be opened gives "", the same as an empty one, so tests that care about
  // existence ask fs::exists.
  std::string ReadText() const {
    std::ifstream in(iniPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts the direct entries only, hidden files, links and subfolders included.
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
  }

  fs::path folder;
  std::string iniPath;
  Profile profile;
};

// Covers the three ways a value can be missing: no file, a file without the section, and a section
// without the key. InsertOffSet under [Other] must not answer for WaveParameter.
TEST_F(ProfileTest, MissingFileSectionOrKeyReadsAsTheDefault) {
  EXPECT_EQ(profile.GetProfileInt("WaveParameter", "DataType", 7), 7);
  EXPECT_EQ(profile.GetProfileString("LatestFolder", "ReadFolder", "/opt"), "/opt");
  EXPECT_FALSE(fs::exists(iniPath)) << "reading must not create the file";

  WriteText("[Other]\nInsertOffSet=3\n");
  EXPECT_EQ(profile.GetProfileInt("WaveParameter", "InsertOffSet", 5), 5);
  EXPECT_EQ(profile.GetProfileInt("Other", "TopDeleteSize", 9), 9);
  EXPECT_EQ(profile.GetProfileString("Other", "AutoSerialName", "1"), "1");
}

TEST_F(ProfileTest, NamesCompareWithoutRegardToCase) {
  WriteText("[WaveParameter]\nFrequency=22050\n");
  EXPECT_EQ(profile.GetProfileString("waveparameter", "FREQUENCY", "x"), "22050");

  // The write finds the existing line despite the different case and keeps the file's own spelling
  // of both names; only the value changes.
  ASSERT_TRUE(profile.WriteProfileString("WAVEPARAMETER", "frequency", "48000"));
  EXPECT_EQ(ReadText(), "[WaveParameter]\nFrequency=48000\n");
}

// Digits are taken up to the first other character, so "12x" gives 12. A key that is present but
// has no leading number gives 0, not the default of 99, which is only for a missing key.
TEST_F(ProfileTest, IntegersReadAsLeadingSignedDecimal) {
  struct Row {
    const char* stored;
    int expected;
  };
  constexpr Row rows[] = {
      {"12", 12}, {"-5", -5}, {"+8", 8}, {"  42", 42}, {"12x", 12}, {"x12", 0}, {"", 0}, {"-", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    WriteText(std::string("[Other]\nKey=") + row.stored + "\n");
    EXPECT_EQ(profile.GetProfileInt("Other", "Key", 99), row.expected);
  }
}

TEST_F(ProfileTest, EmptyValueIsAValueNotTheDefault) {
  WriteText("[LatestFolder]\nWriteFolder=\n");
  EXPECT_EQ(profile.GetProfileString("LatestFolder", "WriteFolder", "/default"), "");
}

TEST_F(ProfileTest, WritesCreateTheFileAndAppendInOrderWithoutBlanks) {
  ASSERT_TRUE(profile.WriteProfileInt("WaveParameter", "DataType", 0));
  ASSERT_TRUE(profile.WriteProfileInt("WaveParameter", "ChannelType", -1));
  ASSERT_TRUE(profile.WriteProfileString("WaveParameter", "Frequency", "44100"));
  ASSERT_TRUE(profile.WriteProfileString("LatestFolder", "ReadFolder", "/home/u/音"));
  // A section added to a file that already has text is set off by two blank lines; the first
  // section of a new file starts at the top without any.
  EXPECT_EQ(ReadText(),
            "[WaveParameter]\nDataType=0\nChannelType=-1\nFrequency=44100\n"
            "\n\n[LatestFolder]\nReadFolder=/home/u/音\n");
  EXPECT_EQ(profile.GetProfileInt("WaveParameter", "ChannelType", 0), -1);
  EXPECT_EQ(profile.GetProfileString("LatestFolder", "ReadFolder", ""), "/home/u/音");
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file may stay behind";
}

// ListCount goes from 14 to 12, yet 012 and 013 stay: the profile treats keys as plain lines and
// does not tidy up entries beyond a count.
TEST_F(ProfileTest, AWriteReplacesInPlaceAndLeavesOtherKeysAlone) {
  WriteText("[SamplingFrequencyList]\nListCount=14\n000=8000\n012=250000\n013=300000\n[Other]\nX=1\n");
  ASSERT_TRUE(profile.WriteProfileInt("SamplingFrequencyList", "ListCount", 12));
  ASSERT_TRUE(profile.WriteProfileString("SamplingFrequencyList", "000", "11025"));
  const std::string expected =
      "[SamplingFrequencyList]\nListCount=12\n000=11025\n012=250000\n013=300000\n[Other]\nX=1\n";
  EXPECT_EQ(ReadText(), expected);
  // Rewriting the same value again must not grow the file (blank lines).
  ASSERT_TRUE(profile.WriteProfileInt("SamplingFrequencyList", "ListCount", 12));
  EXPECT_EQ(ReadText(), expected);
}

TEST_F(ProfileTest, AFailedWriteLeavesThePreviousFileWhole) {
  // A settings "file" that is a folder cannot be read; writing must not
  // replace it with a file holding only the new key.
  fs::create_directory(iniPath);
  EXPECT_FALSE(profile.WriteProfileInt("Other", "InsertOffSet", 1));
  EXPECT_TRUE(fs::is_directory(iniPath));

  // A folder that does not exist: nothing is written anywhere.
  Profile nowhere((folder / "gone" / "Sonalt.ini").string());
  // The missing parent folder is not created on the way; the write just fails.
  EXPECT_FALSE(nowhere.WriteProfileString("Other", "TopDeleteSize", "0"));
  EXPECT_FALSE(fs::exists(folder / "gone"));

  // A link that leads back to itself: no file is made, the links stay.
  fs::remove(iniPath);
  // Sonalt.ini leads to loop.ini and loop.ini back to Sonalt.ini, so following them never reaches
  // a file. The count of 2 below is these two links and nothing else.
  fs::create_symlink("loop.ini", iniPath);
  fs::create_symlink("Sonalt.ini", folder / "loop.ini");
  EXPECT_FALSE(profile.WriteProfileInt("Other", "InsertOffSet", 1));
  EXPECT_TRUE(fs::is_symlink(iniPath));
  EXPECT_EQ(FilesInFolder(), 2u);

  // Without a path a write fails and a read gives the default.
  Profile unset;
  EXPECT_FALSE(unset.WriteProfileInt("Other", "InsertOffSet", 1));
  EXPECT_EQ(unset.GetProfileInt("Other", "InsertOffSet", 4), 4);
}

TEST_F(ProfileTest, TheWrittenFileIsReadableByOthers) {
  ASSERT_TRUE(profile.WriteProfileInt("Other", "AutoSerialName", 1));
  struct stat st{};
  ASSERT_EQ(::stat(iniPath.c_str(), &st), 0);
  // Temporary files made by mkstemp have mode 0600, which lacks the group read bit tested here.
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "a temporary file's owner-only mode must not stick";
}

// Lines the reader gives no meaning keep their place and bytes; only the
// written key's line changes, or one line is added after the section's last.
TEST_F(ProfileTest, LinesItDoesNotUnderstandAreKeptWhereTheyStand) {
  struct Row {
    const char* name;
    const char* before;
    const char* after;  // once Other/InsertOffSet=5 is written
  };
  // Blank lines at a section's end do not count as its last line, so a new key goes above them,
  // right after "; end of other". "[broken" has no closing bracket, so the lines below it still
  // belong to [Other]. A rewritten line loses the blanks around its name and value but keeps the
  // name's spelling, and an unfinished last line gets its line break before a key is added.
  constexpr Row kRows[] = {
      {"comments and stray lines", "; mine\n[Other]\n# why\nstray words\nInsertOffSet=0\n\n[WaveParameter]\nX=1\n",
       "; mine\n[Other]\n# why\nstray words\nInsertOffSet=5\n\n[WaveParameter]\nX=1\n"},
      {"added after the last line of its section",
       "[Other]\nAutoSerialName=1\n; end of other\n\n\n[WaveParameter]\nX=1\n",
       "[Other]\nAutoSerialName=1\n; end of other\nInsertOffSet=5\n\n\n[WaveParameter]\nX=1\n"},
      {"a broken section line is no section", "[Other]\n[broken\nInsertOffSet=1\n",
       "[Other]\n[broken\nInsertOffSet=5\n"},
      {"blanks around names and values", "  [ other ]  \n  insertoffset =  1  \nY = 2\n",
       "  [ other ]  \ninsertoffset=5\nY = 2\n"},
      {"CR LF lines keep their CR", "[Other]\r\nInsertOffSet=1\r\nY=2\r\n", "[Other]\r\nInsertOffSet=5\r\nY=2\r\n"},
      {"no line break at the end", "[Other]\nY=2", "[Other]\nY=2\nInsertOffSet=5\n"},
      {"a byte order mark", "\xEF\xBB\xBF[Other]\nInsertOffSet=1\n", "\xEF\xBB\xBF[Other]\nInsertOffSet=5\n"},
      {"the last of two equal keys counts", "[Other]\nInsertOffSet=1\nInsertOffSet=2\n",
       "[Other]\nInsertOffSet=1\nInsertOffSet=5\n"},
      {"a new section after two blank lines", "; only a comment\n", "; only a comment\n\n\n[Other]\nInsertOffSet=5\n"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    WriteText(row.before);
    ASSERT_TRUE(profile.WriteProfileInt("Other", "InsertOffSet", 5));
    EXPECT_EQ(ReadText(), row.after);
    // Read back in other case, and with two equal keys in one row: the line that was written must
    // also be the one a read picks.
    EXPECT_EQ(profile.GetProfileInt("other", "insertoffset", 0), 5);
  }
}

TEST_F(ProfileTest, ValuesAndNamesALineCannotHoldAreRefused) {
  WriteText("[LatestFolder]\nReadFolder=/home\n");
  struct Row {
    const char* section;
    const char* key;
    const char* value;
  };
  // Written out, these would read back as something else: a line break in the first value would
  // start a real [WaveParameter] section, "Read=Folder" would split at its first equals sign, a
  // leading blank would be trimmed, a leading semicolon makes a comment, and a bracket would end
  // the section name early.
  constexpr Row kRows[] = {
      {"LatestFolder", "ReadFolder", "/tmp/x\n[WaveParameter]\nDataType=5"},  // a folder name may hold one
      {"LatestFolder", "ReadFolder", "a\rb"},
      {"LatestFolder", "Read=Folder", "x"},
      {"LatestFolder", "", "x"},
      {"LatestFolder", " ReadFolder", "x"},
      {"LatestFolder", ";ReadFolder", "x"},
      {"Latest]Folder", "ReadFolder", "x"},
      {"Latest\nFolder", "ReadFolder", "x"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.value);
    EXPECT_FALSE(profile.WriteProfileString(row.section, row.key, row.value));
    EXPECT_EQ(ReadText(), "[LatestFolder]\nReadFolder=/home\n");
  }
}

// A read-only file is the user's choice: nothing is written, whether one
// key goes at once or a held save is flushed, and the file stays as it was.
TEST_F(ProfileTest, AReadOnlyFileIsNeverWritten) {
  const std::string text = "[Other]\nInsertOffSet=1\n; mine\n";
  struct Row {
    const char* name;
    bool held;
    bool throughLink;
  };
  constexpr Row kRows[] = {{"at once", false, false}, {"held", true, false}, {"through a link", true, true}};
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    // Starts afresh for each row, as the file left by the row before is read-only and may not open
    // for writing. Removing it needs write permission on the folder, not on the file.
    fs::remove_all(folder);
    fs::create_directories(folder / "real");
    const std::string file = row.throughLink ? (folder / "real" / "settings.ini").string() : iniPath;
    std::ofstream(file, std::ios::binary) << text;
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    if (row.throughLink) fs::create_symlink("real/settings.ini", iniPath);
    struct stat before{};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    Profile rowProfile(iniPath);
    EXPECT_EQ(rowProfile.GetProfileInt("Other", "InsertOffSet", 0), 1);
    if (row.held) {
      rowProfile.HoldWrites();
      // A held write only reaches memory, so it succeeds here; the refusal shows up at Flush.
      EXPECT_TRUE(rowProfile.WriteProfileInt("Other", "InsertOffSet", 7));
      EXPECT_TRUE(rowProfile.WriteProfileInt("Other", "AutoSerialName", 0));
      EXPECT_EQ(rowProfile.Flush(), Profile::FlushResult::readOnly);
    } else {
      EXPECT_FALSE(rowProfile.WriteProfileInt("Other", "InsertOffSet", 7));
    }
    EXPECT_EQ(rowProfile.LastError(), EACCES);
    // Reads give the file again, not the refused values.
    EXPECT_EQ(rowProfile.GetProfileInt("Other", "InsertOffSet", 0), 1);

    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    // A replacement by rename would bring a new inode even if text and mode were the same.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_EQ(fs::is_symlink(iniPath), row.throughLink);
    // The folder "real" holds settings.ini in the link row and nothing in the others, so one more
    // entry would be a leftover temporary file.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder / "real"), {})),
              row.throughLink ? 1u : 0u);
  }
}

// A Sonalt.ini that is a link stays a link: the file it ends at is replaced,
// with its own mode, and no temporary file is left on either side.
TEST_F(ProfileTest, ALinkIsFollowedAndTheFileItPointsToIsReplaced) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name -> its text, in order made
    std::string target;                                       // relative to the folder
    bool targetExists;
  };
  // The absolute row takes its path from the folder before the loop clears it; the folder is made
  // again under the same name, so the path still fits.
  const Row kRows[] = {
      {"relative", {{"Sonalt.ini", "dots/settings.ini"}}, "dots/settings.ini", true},
      {"absolute", {{"Sonalt.ini", (folder / "dots" / "settings.ini").string()}}, "dots/settings.ini", true},
      {"a chain of two", {{"dots/middle.ini", "settings.ini"}, {"Sonalt.ini", "dots/middle.ini"}}, "dots/settings.ini",
       true},
      {"dangling", {{"Sonalt.ini", "dots/new.ini"}}, "dots/new.ini", false},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(folder);
    fs::create_directories(folder / "dots");
    const std::string target = (folder / row.target).string();
    if (row.targetExists) {
      std::ofstream(target, std::ios::binary) << "; kept\n[Other]\nInsertOffSet=1\n";
      // 0600 is narrower than the usual mode of a new file, so finding it again after the flush
      // shows that the replacement took over the old file's mode.
      ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    }
    // A relative link text counts from the folder the link is in: "settings.ini" in
    // dots/middle.ini means dots/settings.ini, not a file beside Sonalt.ini.
    for (const auto& [name, text] : row.links) fs::create_symlink(text, folder / name);

    Profile rowProfile(iniPath);
    rowProfile.HoldWrites();
    ASSERT_TRUE(rowProfile.WriteProfileInt("Other", "InsertOffSet", 3));
    ASSERT_TRUE(rowProfile.WriteProfileInt("Other", "AutoSerialName", 0));
    ASSERT_EQ(rowProfile.Flush(), Profile::FlushResult::written);

    for (const auto& link : row.links) EXPECT_TRUE(fs::is_symlink(folder / link.first)) << link.first;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
              row.targetExists ? "; kept\n[Other]\nInsertOffSet=3\nAutoSerialName=0\n"
                               : "[Other]\nInsertOffSet=3\nAutoSerialName=0\n");
    struct stat st{};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    if (row.targetExists) {
      EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(FilesInFolder(), 2u);  // Sonalt.ini and dots/
    // The number of links happens to equal the entries expected in dots: one link gives just the
    // target, and the chain of two gives middle.ini and settings.ini.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(folder / "dots"), {})),
              row.links.size());
  }
}

// Held writes reach the disk in one replacement at Flush; until then the
// file is untouched and reads give the held values.
TEST_F(ProfileTest, HeldWritesGoToDiskAsOneReplacement) {
  WriteText("[SamplingFrequencyList]\nListCount=2\n000=8000\n001=11025\n");
  struct stat before{};
  ASSERT_EQ(::stat(iniPath.c_str(), &before), 0);
  profile.HoldWrites();
  ASSERT_TRUE(profile.WriteProfileInt("SamplingFrequencyList", "ListCount", 3));
  ASSERT_TRUE(profile.WriteProfileString("SamplingFrequencyList", "002", "96000"));
  ASSERT_TRUE(profile.WriteProfileString("LatestFolder", "ReadFolder", "/home"));
  EXPECT_EQ(profile.GetProfileString("SamplingFrequencyList", "002", ""), "96000");
  struct stat during{};
  ASSERT_EQ(::stat(iniPath.c_str(), &during), 0);
  // The same inode shows that no replacement has taken place yet, while the read above already
  // gives the held 96000.
  EXPECT_EQ(during.st_ino, before.st_ino);
  EXPECT_EQ(ReadText(), "[SamplingFrequencyList]\nListCount=2\n000=8000\n001=11025\n");

  EXPECT_EQ(profile.Flush(), Profile::FlushResult::written);
  // One flush carries all three writes: ListCount is changed where it stands, 002 follows the last
  // key of its section, and the new section comes at the end.
  EXPECT_EQ(ReadText(),
            "[SamplingFrequencyList]\nListCount=3\n000=8000\n001=11025\n002=96000\n\n\n[LatestFolder]\nReadFolder=/home\n");
  EXPECT_EQ(FilesInFolder(), 1u);
  // Nothing changed: nothing is written.
  ASSERT_EQ(::stat(iniPath.c_str(), &before), 0);
  profile.HoldWrites();
  ASSERT_TRUE(profile.WriteProfileInt("SamplingFrequencyList", "ListCount", 3));
  // The held value equals the one in the file, so the text would come out the same; Flush says so
  // and leaves the file, inode included, alone.
  EXPECT_EQ(profile.Flush(), Profile::FlushResult::unchanged);
  struct stat after{};
  ASSERT_EQ(::stat(iniPath.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
}

// The copy in memory follows the file: a change made by another profile or
// another program is seen at the next read, and a held save applied to a
// file changed meanwhile keeps the other side's lines.
TEST_F(ProfileTest, ChangesOnDiskAreSeenAndKept) {
  WriteText("[Other]\nInsertOffSet=1\n");
  // This first read fills the copy in memory, so the reads after it can show whether a stale copy
  // is noticed.
  EXPECT_EQ(profile.GetProfileInt("Other", "InsertOffSet", 0), 1);

  Profile other(iniPath);
  ASSERT_TRUE(other.WriteProfileInt("Other", "InsertOffSet", 2));  // a new file renamed in
  EXPECT_EQ(profile.GetProfileInt("Other", "InsertOffSet", 0), 2);

  // Rewritten in place, same size: the times tell.
  struct stat st{};
  ASSERT_EQ(::stat(iniPath.c_str(), &st), 0);
  {
    // Opening for both in and out does not truncate, so one byte changes while inode and size stay
    // the same.
    std::fstream f(iniPath, std::ios::in | std::ios::out | std::ios::binary);
    // "[Other]" and its line break take 8 bytes and "InsertOffSet=" 13 more, which puts the digit
    // at offset 21.
    f.seekp(21);  // the value's digit
    f.put('9');
  }
  // Both writes may fall within one tick of the file system's clock, so the modification time is
  // moved on by a second to make sure it differs. utimensat takes the access time first, then the
  // modification time.
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, iniPath.c_str(), times, 0), 0);
  EXPECT_EQ(profile.GetProfileInt("Other", "InsertOffSet", 0), 9);

  profile.HoldWrites();
  ASSERT_TRUE(profile.WriteProfileInt("Other", "AutoSerialName", 0));
  // Changes the file while a write is held. Flush must apply the held key to the text as it is
  // now: the 4 and the comment stay, and AutoSerialName is added after them.
  WriteText("[Other]\nInsertOffSet=4\n; added elsewhere\n");
  EXPECT_EQ(profile.Flush(), Profile::FlushResult::written);
  EXPECT_EQ(ReadText(), "[Other]\nInsertOffSet=4\n; added elsewhere\nAutoSerialName=0\n");
}

}  // namespace
}  // namespace sonalt
