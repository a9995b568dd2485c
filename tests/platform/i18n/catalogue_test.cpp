// The .mo reader against msgfmt's own output in both byte orders, damaged
// files, and the layer that uses it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/i18n/catalogue.h"
#include "platform/i18n/translation.h"

namespace sonalt {
namespace {

std::string FixtureFolder(const char* order) { return std::string(SONALT_FIXTURE_LOCALE_DIR) + "/" + order; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Catalogue, ReadsWhatMsgfmtWritesInBothByteOrders) {
  for (const char* order : {"little", "big"}) {
    SCOPED_TRACE(order);
    const std::optional<Catalogue> c = Catalogue::Load(CataloguePath(FixtureFolder(order), Language::english));
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->Find("実行"), "Run");
    EXPECT_EQ(c->Find("button\x04終了"), "Exit");
    EXPECT_EQ(c->Find("終了"), "");  // only with its context
    EXPECT_EQ(c->Find("%s 個のファイル"), "%s file");
    EXPECT_EQ(c->Find("未翻訳"), "");
    EXPECT_EQ(c->Find("あいまい"), "");  // msgfmt leaves fuzzy entries out
    EXPECT_EQ(c->Find(""), "");          // the header is no translation
    EXPECT_EQ(c->Size(), 3u);
  }
}

TEST(Catalogue, RefusesDamagedFiles) {
  const std::string good = ReadFile(CataloguePath(FixtureFolder("little"), Language::english));
  ASSERT_GT(good.size(), 64u);
  struct Row {
    const char* name;
    std::string bytes;
  };
  std::vector<Row> rows = {
      {"empty", ""},
      {"header cut", good.substr(0, 20)},
      {"tables cut", good.substr(0, 40)},
      {"strings cut", good.substr(0, good.size() - 3)},
      {"not a catalogue", std::string(good.size(), 'x')},
  };
  std::string badRevision = good;
  badRevision[7] = 2;  // major revision 2, little-endian high half
  rows.push_back({"unknown revision", badRevision});
  std::string hugeCount = good;
  hugeCount[11] = '\x7f';
  rows.push_back({"count past the file", hugeCount});
  std::string offsetOut = good;
  offsetOut[12] = offsetOut[13] = offsetOut[14] = '\xff';
  rows.push_back({"source table outside", offsetOut});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(Catalogue::Parse(row.bytes).has_value());
  }
  EXPECT_TRUE(Catalogue::Parse(good).has_value());
  EXPECT_FALSE(Catalogue::Load(FixtureFolder("little") + "/missing.mo").has_value());
}

TEST(Translation, SwitchesBetweenSourceAndCatalogue) {
  ASSERT_TRUE(UseLanguage(Language::english, FixtureFolder("little")));
  EXPECT_EQ(InterfaceLanguage(), Language::english);
  EXPECT_EQ(Translate("実行"), "Run");
  EXPECT_EQ(Translate("未翻訳"), "未翻訳");  // no translation: the source
  EXPECT_EQ(FormatText(Translate("%s 個のファイル"), {"3"}), "3 file");
  // A text worded for its place, else as everywhere.
  EXPECT_EQ(Translate("button", "終了"), "Exit");
  EXPECT_EQ(Translate("終了"), "終了");
  EXPECT_EQ(Translate("dialog 130", "実行"), "Run");

  ASSERT_TRUE(UseLanguage(Language::japanese));
  EXPECT_EQ(InterfaceLanguage(), Language::japanese);
  EXPECT_EQ(Translate("実行"), "実行");
  EXPECT_EQ(Translate("button", "終了"), "終了");

  // A catalogue that cannot be read leaves the source language.
  EXPECT_FALSE(UseLanguage(Language::english, FixtureFolder("none")));
  EXPECT_EQ(InterfaceLanguage(), Language::japanese);
  EXPECT_EQ(Translate("実行"), "実行");
}

TEST(Translation, FindsTheBuildTreesCatalogueFromTheProgram) {
  // This test program lies three folders below the build tree's top.
  const std::string found = FindLocaleFolder(Language::english);
  ASSERT_FALSE(found.empty());
  EXPECT_TRUE(std::filesystem::equivalent(found, SONALT_LOCALE_BUILD_DIR)) << found;
  ASSERT_TRUE(UseLanguage(Language::english));
  EXPECT_EQ(InterfaceLanguage(), Language::english);
  UseLanguage(Language::japanese);
}

TEST(FormatText, ReplacesInOrderAndLeavesTheRest) {
  EXPECT_EQ(FormatText("%s exists; %s skipped", {"a", "b"}), "a exists; b skipped");
  EXPECT_EQ(FormatText("%s and %s", {"a"}), "a and %s");
  EXPECT_EQ(FormatText("none", {"a"}), "none");
}

}  // namespace
}  // namespace sonalt
