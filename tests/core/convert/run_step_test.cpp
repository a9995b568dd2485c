/*
 * Checks how one step of a run picks the next input, names its output and chooses between
 * converting, asking, skipping and stopping. The fixture gives each test a real temporary folder
 * holding a four-byte input and an empty output folder, and clashes are made by writing files
 * under the names the code would choose. Free space comes in as a callback, so a full disk is just
 * a number smaller than the input. DecideNextFile works on the file list and also stores the
 * chosen path there, while DecideOutput gets its paths directly.
 */
#include <gtest/gtest.h>

#include <vector>

#include <optional>
#include <string>

#include "convert_test_support.h"
#include "core/convert/run_step.h"
#include "core/text/trace.h"

namespace sonalt {
namespace {

using testing_support::TempDir;
using testing_support::WriteBytes;

std::string g_trace;
void Capture(std::string_view text) { g_trace.append(text); }

// The answer is the same for whatever folder is asked. The number is captured by value, so the
// query stays valid after this function returns.
FreeSpaceQuery Free(std::uint64_t bytes) {
  return [bytes](const std::string&) { return std::optional<std::uint64_t>(bytes); };
}

class RunStepTest : public testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir.Path("out"));
    WriteBytes(dir.Path("a.bin"), {1, 2, 3, 4});
    files.OutFolder = dir.Path("out");
    files.AddFile(dir.Path("a.bin"));
  }
  std::string Out(const std::string& name) const { return dir.Path("out/" + name); }

  TempDir dir;
  FileInfo files;
};

TEST_F(RunStepTest, EachClashModeGivesItsAnswer) {
  struct Row {
    bool exists;
    ClashMode clash;
    FileStep step;
    const char* output;
  };
  constexpr Row kRows[] = {
      {false, ClashMode::ask, FileStep::convert, "New_a.wav"},
      {false, ClashMode::serial, FileStep::convert, "New_a.wav"},
      {false, ClashMode::overwrite, FileStep::convert, "New_a.wav"},
      {false, ClashMode::skip, FileStep::convert, "New_a.wav"},
      {true, ClashMode::ask, FileStep::askOverwrite, "New_a.wav"},
      {true, ClashMode::serial, FileStep::convert, "New_a(0).wav"},
      {true, ClashMode::overwrite, FileStep::convert, "New_a.wav"},
      {true, ClashMode::skip, FileStep::skippedExists, "New_a.wav"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(testing::Message() << "exists " << row.exists << ", clash " << static_cast<int>(row.clash));
    if (row.exists) WriteBytes(Out("New_a.wav"), {});
    // Four free bytes are exactly the input's size, so space does not decide any row and the clash
    // mode alone does.
    const NextFile next = DecideNextFile(files, 0, row.clash, Free(4));
    EXPECT_EQ(next.Step, row.step);
    EXPECT_EQ(next.Input, dir.Path("a.bin"));
    EXPECT_EQ(next.Name, "a.bin");
    EXPECT_EQ(next.Output, Out(row.output));
    EXPECT_EQ(files.OutPath, next.Output);
    // Clears the clash for the next row. Removing a file that is not there returns false and does
    // not throw, so the rows without a clash need no check.
    std::filesystem::remove(Out("New_a.wav"));
  }
}

TEST_F(RunStepTest, NoFreeSerialNameLeavesTheFileOutAndTracesIt) {
  WriteBytes(Out("New_a.wav"), {});
  // Takes the plain name and the thousand numbered ones, 0 to 999, so the serial search runs out.
  for (int n = 0; n <= 999; ++n) WriteBytes(Out("New_a(" + std::to_string(n) + ").wav"), {});
  g_trace.clear();
  const TraceSink previous = SetTraceSink(&Capture);
  const NextFile next = DecideNextFile(files, 0, ClashMode::serial, Free(4));
  SetTraceSink(previous);
  EXPECT_EQ(next.Step, FileStep::noSerialName);
  // With no number free, the output falls back to the plain name, and that is the name the traced
  // message shows.
  EXPECT_EQ(next.Output, Out("New_a.wav"));
  EXPECT_EQ(g_trace, "※　連番ファイル名が作成できませんでした。\n " + Out("New_a.wav") + "\n");
  EXPECT_EQ(NoSerialNameText(next.Output), g_trace);
}

TEST_F(RunStepTest, FreeSpaceComesBeforeTheClashAndEqualSizePasses) {
  WriteBytes(Out("New_a.wav"), {});
  // The output exists in all three calls. Three bytes are one short of the input, and diskFull is
  // reported even though skip would have left the file out anyway.
  EXPECT_EQ(DecideNextFile(files, 0, ClashMode::skip, Free(3)).Step, FileStep::diskFull);
  EXPECT_EQ(DecideNextFile(files, 0, ClashMode::skip, Free(4)).Step, FileStep::skippedExists);
  EXPECT_EQ(DecideNextFile(files, 0, ClashMode::overwrite, Free(4)).Step, FileStep::convert);
}

// An output named by its run (restore's) has its room asked of the folder
// it goes into, before the clash; without a size nothing is asked.
TEST_F(RunStepTest, AnOutputOfKnownSizeHasItsRoomAskedOfItsFolder) {
  WriteBytes(Out("x.raw"), {});
  std::vector<std::string> asked;
  const auto free = [&asked](std::uint64_t bytes) -> FreeSpaceQuery {
    return [&asked, bytes](const std::string& folder) {
      asked.push_back(folder);
      return std::optional<std::uint64_t>(bytes);
    };
  };
  EXPECT_EQ(DecideOutput("in", Out("x.raw"), ClashMode::skip, nullptr, 10, free(9)).Step, FileStep::diskFull);
  EXPECT_EQ(DecideOutput("in", Out("x.raw"), ClashMode::skip, nullptr, 10, free(10)).Step, FileStep::skippedExists);
  // A bare name has no folder part, so the question goes to "."; for a file right under the root
  // it goes to "/" and not to an empty string.
  EXPECT_EQ(DecideOutput("in", "x.raw", ClashMode::skip, nullptr, 10, free(10)).Step, FileStep::convert);
  EXPECT_EQ(DecideOutput("in", "/x.raw", ClashMode::skip, nullptr, 10, free(10)).Step, FileStep::convert);
  EXPECT_EQ(asked, (std::vector<std::string>{dir.Path("out"), dir.Path("out"), ".", "/"}));
  EXPECT_EQ(DecideOutput("in", Out("x.raw"), ClashMode::skip, nullptr, std::nullopt, free(0)).Step,
            FileStep::skippedExists);
  EXPECT_EQ(asked.size(), 4u) << "no size, no question";
}

TEST_F(RunStepTest, PastTheListTheRunIsDone) {
  files.OutPath = "kept";
  // The list holds one file, so index 1 is just past its end; a negative index ends the run too.
  // Neither may touch OutPath.
  EXPECT_EQ(DecideNextFile(files, 1, ClashMode::serial, Free(0)).Step, FileStep::runDone);
  EXPECT_EQ(DecideNextFile(files, -1, ClashMode::serial, Free(0)).Step, FileStep::runDone);
  EXPECT_EQ(files.OutPath, "kept");
}

}  // namespace
}  // namespace sonalt
