/*
 * Checks the functions that turn an input path into an output path, using text alone and creating
 * no files. Two ways of naming are compared side by side because they differ in how long an
 * extension they cut and how they measure it. The other tests cover joining folder and name,
 * placing a serial number, and the name shown to the user.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/convert/naming.h"

namespace sonalt {
namespace {

TEST(NamingTest, TheTwoRunsCutTheirOwnExtensions) {
  struct Row {
    const char* input;
    const char* raw;   // at most three characters cut
    const char* text;  // at most four
  };
  constexpr Row kRows[] = {
      {"/d/a.bin", "New_a.wav", "New_a.wav"},
      {"/d/data.text", "New_data.text.wav", "New_data.wav"},
      {"/d/a.jpeg", "New_a.jpeg.wav", "New_a.wav"},
      {"/d/notes.backup", "New_notes.backup.wav", "New_notes.backup.wav"},
      {"/d/archive.tar.gz", "New_archive.tar.wav", "New_archive.tar.wav"},
      {"/d/.cfg", "New_.cfg.wav", "New_.cfg.wav"},  // a leading dot begins no extension
      {"/d/a.", "New_a.wav", "New_a.wav"},
      {"/d.x/noext", "New_noext.wav", "New_noext.wav"},
      {"noext", "New_noext.wav", "New_noext.wav"},
      {"/d/\x95\x5C.bin", "New_\x95\x5C.wav", "New_\x95\x5C.wav"},  // Shift-JIS 表 keeps its trail byte
      // The raw run counts the extension in Shift-JIS bytes: half-width
      // katakana one each, other characters two; the text run in bytes.
      {"/d/a.ｱｲｳ", "New_a.wav", "New_a.ｱｲｳ.wav"},
      {"/d/a.日ｱ", "New_a.wav", "New_a.日ｱ.wav"},
      {"/d/a.日", "New_a.wav", "New_a.wav"},
      {"/d/a.日本", "New_a.日本.wav", "New_a.日本.wav"},
      {"/d/a.ｱｲｳｴ", "New_a.ｱｲｳｴ.wav", "New_a.ｱｲｳｴ.wav"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.input);
    // For .日 the raw run counts two Shift-JIS bytes and the text run three UTF-8 bytes, so both
    // cut it. For .ｱｲｳ it is three against nine, so only the raw run cuts; .日本 is four against six
    // and stays in both.
    EXPECT_EQ(RawOutputName(row.input), row.raw);
    EXPECT_EQ(TextOutputName(row.input), row.text);
  }
  EXPECT_EQ(RawOutputPath("/out", "/d/a.bin"), "/out/New_a.wav");
  // The text run cuts the four letters of .text, which the raw run would keep.
  EXPECT_EQ(TextOutputPath("/", "/d/a.text"), "/New_a.wav");
}

TEST(NamingTest, OneSlashBetweenFolderAndName) {
  const std::pair<const char*, const char*> rows[] = {
      {"/out", "/out/a"}, {"/out/", "/out/a"}, {"/", "/a"}, {"", "/a"}};
  for (const auto& [folder, path] : rows) {
    SCOPED_TRACE(folder);
    // A slash is added only if the folder does not end in one, so an empty folder gives /a and not
    // the relative a.
    EXPECT_EQ(JoinPath(folder, "a"), path);
  }
}

TEST(NamingTest, SerialNamesNumberBeforeAShortExtensionInTheFolderAsWritten) {
  struct Row {
    const char* path;
    int number;
    const char* serial;
  };
  constexpr Row kRows[] = {
      {"/o/New_a.wav", 3, "/o/New_a(3).wav"},
      {"/New_a.wav", 0, "/New_a(0).wav"},
      {"/o/New_a.jpeg.wav", 0, "/o/New_a.jpeg(0).wav"},
      {"/o/notes.backup", 1, "/o/notes.backup(1)"},  // too long an extension: the number goes last
      {"/o/plain", 999, "/o/plain(999)"},
      {"/o//New_a.wav", 0, "/o//New_a(0).wav"},
      {"/o.d/New_a", 2, "/o.d/New_a(2)"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.path);
    // Only a dot in the last part counts: /o.d/New_a has none there, so its number goes at the
    // end. The double slash in /o//New_a.wav has to survive.
    EXPECT_EQ(SerialPath(row.path, row.number), row.serial);
  }
}

TEST(NamingTest, NamesAsTheStatusLineShowsThem) {
  const std::pair<const char*, const char*> rows[] = {
      {"/in/a.bin", "a.bin"}, {"a.bin", "a.bin"}, {"/in/", "/in/"}, {"", "???"}};
  for (const auto& [path, shown] : rows) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ShownName(path), shown);
  }
  EXPECT_EQ(NamePart("/in/a.bin"), "a.bin");
  EXPECT_EQ(NamePart("/in/"), "");
}

}  // namespace
}  // namespace sonalt
