// The settings profile over a real INI file in a temporary folder.

#include "platform/sys/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sonalt {
namespace {

namespace fs = std::filesystem;

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("sonalt_profile_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "Sonalt.ini").string();
    profile_.SetPath(path_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  void WriteText(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  std::string ReadText() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::size_t FilesInFolder() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), {}));
  }

  fs::path folder_;
  std::string path_;
  Profile profile_;
};

TEST_F(ProfileTest, MissingFileSectionOrKeyReadsAsTheDefault) {
  EXPECT_EQ(profile_.GetProfileInt("WaveParameter", "DataType", 7), 7);
  EXPECT_EQ(profile_.GetProfileString("LatestFolder", "ReadFolder", "/opt"), "/opt");
  EXPECT_FALSE(fs::exists(path_)) << "reading must not create the file";

  WriteText("[Other]\nInsertOffSet=3\n");
  EXPECT_EQ(profile_.GetProfileInt("WaveParameter", "InsertOffSet", 5), 5);
  EXPECT_EQ(profile_.GetProfileInt("Other", "TopDeleteSize", 9), 9);
  EXPECT_EQ(profile_.GetProfileString("Other", "AutoSerialName", "1"), "1");
}

TEST_F(ProfileTest, NamesCompareWithoutRegardToCase) {
  WriteText("[WaveParameter]\nFrequency=22050\n");
  EXPECT_EQ(profile_.GetProfileString("waveparameter", "FREQUENCY", "x"), "22050");

  ASSERT_TRUE(profile_.WriteProfileString("WAVEPARAMETER", "frequency", "48000"));
  EXPECT_EQ(ReadText(), "[WaveParameter]\nFrequency=48000\n");
}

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
    EXPECT_EQ(profile_.GetProfileInt("Other", "Key", 99), row.expected);
  }
}

TEST_F(ProfileTest, EmptyValueIsAValueNotTheDefault) {
  WriteText("[LatestFolder]\nWriteFolder=\n");
  EXPECT_EQ(profile_.GetProfileString("LatestFolder", "WriteFolder", "/default"), "");
}

TEST_F(ProfileTest, WritesCreateTheFileAndAppendInOrderWithoutBlanks) {
  ASSERT_TRUE(profile_.WriteProfileInt("WaveParameter", "DataType", 0));
  ASSERT_TRUE(profile_.WriteProfileInt("WaveParameter", "ChannelType", -1));
  ASSERT_TRUE(profile_.WriteProfileString("WaveParameter", "Frequency", "44100"));
  ASSERT_TRUE(profile_.WriteProfileString("LatestFolder", "ReadFolder", "/home/u/音"));
  EXPECT_EQ(ReadText(),
            "[WaveParameter]\nDataType=0\nChannelType=-1\nFrequency=44100\n"
            "\n\n[LatestFolder]\nReadFolder=/home/u/音\n");
  EXPECT_EQ(profile_.GetProfileInt("WaveParameter", "ChannelType", 0), -1);
  EXPECT_EQ(profile_.GetProfileString("LatestFolder", "ReadFolder", ""), "/home/u/音");
  EXPECT_EQ(FilesInFolder(), 1u) << "no temporary file may stay behind";
}

TEST_F(ProfileTest, AWriteReplacesInPlaceAndLeavesOtherKeysAlone) {
  WriteText("[SamplingFrequencyList]\nListCount=14\n000=8000\n012=250000\n013=300000\n[Other]\nX=1\n");
  ASSERT_TRUE(profile_.WriteProfileInt("SamplingFrequencyList", "ListCount", 12));
  ASSERT_TRUE(profile_.WriteProfileString("SamplingFrequencyList", "000", "11025"));
  const std::string expected =
      "[SamplingFrequencyList]\nListCount=12\n000=11025\n012=250000\n013=300000\n\n\n[Other]\nX=1\n";
  EXPECT_EQ(ReadText(), expected);
  // Rewriting the same value again must not grow the file (blank lines).
  ASSERT_TRUE(profile_.WriteProfileInt("SamplingFrequencyList", "ListCount", 12));
  EXPECT_EQ(ReadText(), expected);
}

TEST_F(ProfileTest, AFailedWriteLeavesThePreviousFileWhole) {
  // A settings "file" that is a folder cannot be read; writing must not
  // replace it with a file holding only the new key.
  fs::create_directory(path_);
  EXPECT_FALSE(profile_.WriteProfileInt("Other", "InsertOffSet", 1));
  EXPECT_TRUE(fs::is_directory(path_));

  // A folder that does not exist: nothing is written anywhere.
  Profile nowhere((folder_ / "gone" / "Sonalt.ini").string());
  EXPECT_FALSE(nowhere.WriteProfileString("Other", "TopDeleteSize", "0"));
  EXPECT_FALSE(fs::exists(folder_ / "gone"));

  Profile unset;
  EXPECT_FALSE(unset.WriteProfileInt("Other", "InsertOffSet", 1));
  EXPECT_EQ(unset.GetProfileInt("Other", "InsertOffSet", 4), 4);
}

TEST_F(ProfileTest, TheWrittenFileIsReadableByOthers) {
  ASSERT_TRUE(profile_.WriteProfileInt("Other", "AutoSerialName", 1));
  struct stat st{};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u) << "a temporary file's owner-only mode must not stick";
}

}  // namespace
}  // namespace sonalt
