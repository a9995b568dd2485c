// sonalt-cli as scripts and shells use it: conventional flags and words,
// one output file, JSON, dry runs, folder trees, info.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace sonalt::cli_test {
namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

using ScriptsTest = CliTest;
namespace fs = std::filesystem;

// Every line of standard output as a JSON object, read by Qt's parser.
std::vector<QJsonObject> JsonLines(const std::string& out) {
  std::vector<QJsonObject> objects;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(doc.isObject()) << line;
    objects.push_back(doc.object());
  }
  return objects;
}

std::string Str(const QJsonObject& o, const char* key) { return o.value(key).toString().toStdString(); }

// Every file under folder, relative to it, sorted.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(ScriptsTest, ConventionalFlagsAndWords) {
  WriteBytes(Path("a.bin"), Bytes(64, 1));
  // The last of -q and -v wins.
  struct Row {
    std::vector<std::string> flags;
    bool resultShown;
  } const rows[] = {{{}, true}, {{"-q"}, false}, {{"-q", "-v"}, true}, {{"-v", "-q"}, false}, {{"--quiet", "--verbose"}, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.flags));
    std::vector<std::string> args = {"convert", "--on-exists", "overwrite"};
    args.insert(args.end(), row.flags.begin(), row.flags.end());
    args.push_back("a.bin");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.empty(), !row.resultShown);
    EXPECT_EQ(r.err.empty(), !row.resultShown);
  }
  // English lists take English commas; every message names the program.
  const RunResult r = RunShell("LANGUAGE=en $CLI convert --encoding float --bits 16 a.bin", testFolder.string());
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, StartsWith("sonalt-cli: "));
  EXPECT_THAT(r.err, HasSubstr("32, 64"));
  EXPECT_THAT(r.err, Not(HasSubstr("、")));
  // The help names its values and ends with examples.
  for (const char* command : {"convert", "restore", "text", "sine", "play"}) {
    SCOPED_TRACE(command);
    const RunResult help = Run({command, "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("使用法: sonalt-cli " + std::string(command)));
    EXPECT_THAT(help.out, Not(HasSubstr(" 文字列")));  // TEXT, CLI11's word for any value
    const std::size_t examples = help.out.rfind("例:\n");
    ASSERT_NE(examples, std::string::npos) << help.out;
    EXPECT_THAT(help.out.substr(examples), HasSubstr("  sonalt-cli " + std::string(command)));
  }
}

TEST_F(ScriptsTest, MessagesNameTheProgramAndTheirFile) {
  WriteBytes(Path("a.bin"), Bytes(64, 1));
  struct Row {
    std::vector<std::string> args;
    std::string startsWith;  // of standard error's first line
  } const rows[] = {
      {{"convert", "missing.bin"}, "sonalt-cli: missing.bin: "},
      {{"convert", "--bits", "8", "--offset-bits", "17", "a.bin"}, "sonalt-cli: "},
      {{"restore", "a.bin"}, "sonalt-cli: a.bin "},  // the message names it in its own words
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.args));
    const RunResult r = Run(row.args);
    EXPECT_NE(r.status, 0);
    EXPECT_THAT(r.err, StartsWith(row.startsWith));
  }
}

// A tree of nested folders, links, special files and hidden names.
class TreeTest : public ScriptsTest {
 protected:
  void SetUp() override {
    ScriptsTest::SetUp();
    fs::create_directories(Path("in/a/b"));
    fs::create_directories(Path("in/.hidden"));
    WriteBytes(Path("in/top.bin"), Bytes(10, 1));
    WriteBytes(Path("in/a/b/c.bin"), Bytes(20, 2));
    WriteBytes(Path("in/a/d.bin"), Bytes(30, 3));
    WriteBytes(Path("in/.dot.bin"), Bytes(5, 4));
    WriteBytes(Path("in/.hidden/h.bin"), Bytes(5, 5));
    ASSERT_EQ(::mkfifo(Path("in/a/fifo").c_str(), 0600), 0);
    fs::create_directory_symlink("..", Path("in/a/b/up"));       // would loop
    fs::create_symlink("top.bin", Path("in/link.bin"));          // a file: taken
  }
};

TEST_F(TreeTest, OutputsKeepTheTreesShape) {
  struct Row {
    std::vector<std::string> flags;
    std::vector<std::string> outputs;
  } const rows[] = {
      {{}, {"in/New_link.wav", "in/New_top.wav", "in/a/New_d.wav", "in/a/b/New_c.wav"}},
      {{"--hidden"},
       {"in/.hidden/New_h.wav", "in/New_.dot.wav", "in/New_link.wav", "in/New_top.wav", "in/a/New_d.wav",
        "in/a/b/New_c.wav"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::PrintToString(row.flags));
    fs::remove_all(Path("out"));
    std::vector<std::string> args = {"convert", "-r", "-o", "out/new"};  // folders made as needed
    args.insert(args.end(), row.flags.begin(), row.flags.end());
    args.push_back("in");
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 0) << r.err;  // what was passed over is noted, not failed
    EXPECT_EQ(Tree(Path("out/new")), row.outputs);
    EXPECT_THAT(r.err, HasSubstr("in/a/fifo: "));
    EXPECT_THAT(r.err, HasSubstr("in/a/b/up: "));
    EXPECT_EQ(ReadBytes(Path("out/new/in/a/b/New_c.wav")).size(), 44u + 20u);
  }
  // Without -r a folder is refused as today; a file given by name keeps
  // its output at the top.
  EXPECT_EQ(Run({"convert", "-o", "out", "in"}).status, 2);
  fs::remove_all(Path("out"));
  const RunResult r = Run({"convert", "-r", "-o", "out/", "in/a/d.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(Path("out")), std::vector<std::string>{"New_d.wav"});
}

TEST_F(TreeTest, RestoreTakesTheTreeBack) {
  ASSERT_EQ(Run({"convert", "-r", "--bits", "8", "-o", "wav", "in"}).status, 0);
  WriteBytes(Path("wav/in/a/not_a_wav.txt"), {'x'});  // told and left, the rest go on
  const std::vector<std::string> args = {"restore", "-r", "--json", "-o", "back", "wav"};
  std::vector<std::string> dry = args;
  dry.insert(dry.begin() + 1, "--dry-run");
  const RunResult planned = Run(dry);
  EXPECT_FALSE(fs::exists(Path("back")));
  const RunResult r = Run(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(planned.status, r.status);
  const std::vector<QJsonObject> planObjects = JsonLines(planned.out);
  const std::vector<QJsonObject> objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 5u) << r.out;
  ASSERT_EQ(planObjects.size(), objects.size());
  int failed = 0;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(Str(objects[i], "command"), "restore");
    EXPECT_EQ(Str(planObjects[i], "output"), Str(objects[i], "output")) << "the dry run decides as the run";
    EXPECT_TRUE(planObjects[i].value("dry_run").toBool());
    if (Str(objects[i], "outcome") == "failed") ++failed;
  }
  EXPECT_EQ(failed, 1);
  EXPECT_EQ(ReadBytes(Path("back/wav/in/a/b/New_c.raw")), ReadBytes(Path("in/a/b/c.bin")));
  EXPECT_EQ(ReadBytes(Path("back/wav/in/a/New_d.raw")), ReadBytes(Path("in/a/d.bin")));
}

TEST_F(TreeTest, DryRunWritesNothingAndDecidesAsTheRealRun) {
  // One output there already, and two inputs of one name into one folder:
  // the serial names a real run takes.
  fs::create_directories(Path("in2"));
  WriteBytes(Path("in2/top.bin"), Bytes(7, 7));
  fs::create_directories(Path("out"));
  WriteBytes(Path("out/New_top.wav"), Bytes(3, 0));
  for (const char* mode : {"serial", "skip", "overwrite"}) {
    SCOPED_TRACE(mode);
    const std::vector<std::string> args = {"convert", "--on-exists", mode, "-o", "out", "in/top.bin", "in2/top.bin", "in/a/d.bin"};
    std::vector<std::string> dry = args;
    dry.insert(dry.begin() + 1, "--dry-run");
    const std::vector<std::string> before = Tree(Path("out"));
    const RunResult planned = Run(dry);
    EXPECT_EQ(Tree(Path("out")), before) << "a dry run writes nothing";
    EXPECT_EQ(ReadBytes(Path("out/New_top.wav")).size(), 3u);
    const RunResult done = Run(args);
    EXPECT_EQ(planned.status, done.status);
    EXPECT_EQ(planned.out, done.out) << "the same names";
    EXPECT_FALSE(done.out.empty());
    fs::remove_all(Path("out"));
    fs::create_directories(Path("out"));
    WriteBytes(Path("out/New_top.wav"), Bytes(3, 0));
  }
  // A tree into a folder that is not there yet: nothing made.
  const RunResult r = Run({"convert", "--dry-run", "-r", "-o", "fresh", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(Path("fresh")));
  EXPECT_THAT(r.out, HasSubstr("fresh/in/a/b/New_c.wav"));
}

Bytes TextBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The data of a 16-bit WAV the text run wrote, as samples.
std::vector<int> Samples16(const Bytes& wav) {
  std::vector<int> samples;
  for (std::size_t i = 44; i + 1 < wav.size(); i += 2) samples.push_back(static_cast<std::int16_t>(wav[i] | wav[i + 1] << 8));
  return samples;
}

TEST_F(TreeTest, TextWalksTheTreeAsOneRun) {
  // The walk's order: in/link.bin, in/top.bin, in/a/d.bin, in/a/b/c.bin.
  WriteBytes(Path("in/top.bin"), TextBytes("5 -"));
  WriteBytes(Path("in/a/d.bin"), TextBytes("7 8"));
  WriteBytes(Path("in/a/b/c.bin"), TextBytes("300,-2"));
  const RunResult r = Run({"text", "-r", "--bits", "16", "-o", "out", "in"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Tree(Path("out")), (std::vector<std::string>{"in/New_link.wav", "in/New_top.wav", "in/a/New_d.wav",
                                                         "in/a/b/New_c.wav"}));
  EXPECT_THAT(r.err, HasSubstr("in/a/fifo: "));
  EXPECT_THAT(r.err, HasSubstr("in/a/b/up: "));
  EXPECT_EQ(Samples16(ReadBytes(Path("out/in/a/b/New_c.wav"))), (std::vector<int>{300, -2}));
  // One run: the '-' ending top.bin signs d.bin's first number, as a list does.
  EXPECT_EQ(Samples16(ReadBytes(Path("out/in/a/New_d.wav"))), (std::vector<int>{-7, 8}));

  // The tree twice in one run: the second pass meets the first's outputs,
  // which no answer overwrites; the dry run decides each file as the run.
  struct Row {
    const char* mode;
    const char* second;   // outcome of the second pass
    bool serial;
    int status;
  } const rows[] = {{"serial", "written", true, 0}, {"skip", "skipped", false, 1}, {"overwrite", "written", true, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.mode);
    fs::remove_all(Path("out"));
    const std::vector<std::string> args = {"text", "-r", "--json", "--on-exists", row.mode, "-o", "out", "in", "in"};
    std::vector<std::string> dry = args;
    dry.insert(dry.begin() + 1, "--dry-run");
    const RunResult planned = Run(dry);
    EXPECT_FALSE(fs::exists(Path("out"))) << "a dry run makes nothing";
    const RunResult done = Run(args);
    EXPECT_EQ(done.status, row.status) << done.err;
    EXPECT_EQ(planned.status, done.status);
    const std::vector<QJsonObject> plan = JsonLines(planned.out);
    const std::vector<QJsonObject> objects = JsonLines(done.out);
    ASSERT_EQ(objects.size(), 12u) << done.out;  // 4 files and 2 passed over, twice
    ASSERT_EQ(plan.size(), objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Str(objects[i], "command"), "text");
      EXPECT_EQ(Str(plan[i], "output"), Str(objects[i], "output"));
      EXPECT_EQ(Str(plan[i], "outcome"), Str(objects[i], "outcome"));
      EXPECT_EQ(plan[i].value("serial_name").toBool(), objects[i].value("serial_name").toBool());
      EXPECT_TRUE(plan[i].value("dry_run").toBool());
    }
    std::vector<QJsonObject> passes;  // of in/a/b/c.bin
    for (const QJsonObject& o : objects) {
      if (Str(o, "input") == "in/a/b/c.bin") passes.push_back(o);
    }
    ASSERT_EQ(passes.size(), 2u);
    const QJsonObject& first = passes[0];
    const QJsonObject& second = passes[1];
    EXPECT_EQ(Str(first, "outcome"), "written");
    EXPECT_EQ(first.value("input_bytes").toInteger(), 6);
    EXPECT_EQ(first.value("output_bytes").toInteger(), 44 + 4);
    EXPECT_EQ(first.value("format").toObject().value("bits").toInt(), 16);
    EXPECT_EQ(Str(second, "outcome"), row.second);
    EXPECT_EQ(second.value("serial_name").toBool(), row.serial);
    if (row.serial) {
      EXPECT_EQ(Str(second, "output"), "out/in/a/b/New_c(0).wav");
    }
    EXPECT_EQ(ReadBytes(Path("out/in/a/b/New_c.wav")).size(), 44u + 4u) << "the first pass's output stands";
  }
}

TEST_F(ScriptsTest, JsonTellsEveryOutcome) {
  WriteBytes(Path("a.bin"), Bytes(100, 1));
  WriteBytes(Path("b.bin"), Bytes(100, 2));
  WriteBytes(Path("New_b.wav"), Bytes(1, 0));
  RunResult r = Run({"convert", "--json", "--on-exists", "skip", "--bits", "8", "a.bin", "b.bin"});
  EXPECT_EQ(r.status, 1);
  std::vector<QJsonObject> objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 2u) << r.out;
  EXPECT_EQ(Str(objects[0], "command"), "convert");
  EXPECT_EQ(Str(objects[0], "input"), "a.bin");
  EXPECT_EQ(Str(objects[0], "output"), Path("New_a.wav"));
  EXPECT_EQ(Str(objects[0], "outcome"), "written");
  EXPECT_TRUE(objects[0].value("cause").isNull());
  EXPECT_EQ(objects[0].value("input_bytes").toInteger(), 100);
  EXPECT_EQ(objects[0].value("output_bytes").toInteger(), 44 + 100);
  EXPECT_FALSE(objects[0].value("serial_name").toBool());
  const QJsonObject format = objects[0].value("format").toObject();
  EXPECT_EQ(Str(format, "container"), "wav");
  EXPECT_EQ(Str(format, "encoding"), "pcm");
  EXPECT_EQ(format.value("bits").toInt(), 8);
  EXPECT_EQ(format.value("channels").toInt(), 2);
  EXPECT_EQ(format.value("sample_rate").toInt(), 44100);
  EXPECT_EQ(Str(objects[1], "outcome"), "skipped");
  EXPECT_THAT(Str(objects[1], "cause"), HasSubstr("New_b.wav"));
  EXPECT_THAT(r.err, HasSubstr("New_b.wav")) << "messages stay on standard error";

  // A serial name taken, and a failure: an output folder that is a file.
  r = Run({"convert", "--json", "b.bin"});
  objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 1u) << r.out;
  EXPECT_EQ(Str(objects[0], "output"), Path("New_b(0).wav"));
  EXPECT_TRUE(objects[0].value("serial_name").toBool());
  r = Run({"convert", "--json", "-o", "a.bin/", "b.bin"});
  EXPECT_NE(r.status, 0);
  objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 1u) << r.out;
  EXPECT_EQ(Str(objects[0], "outcome"), "failed");
  EXPECT_FALSE(Str(objects[0], "cause").empty());

  // Stopped: a signal while the input is still coming.
  r = RunShell("(printf abcd; sleep 1) | $CLI convert --json -o o.wav - & sleep 0.3; kill -TERM $!; wait $!",
               testFolder.string());
  EXPECT_EQ(r.status, 1) << r.err;
  objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 1u) << r.out;
  EXPECT_EQ(Str(objects[0], "input"), "-");
  EXPECT_EQ(Str(objects[0], "outcome"), "stopped");
}

// A file that fails midway (a bad spot in its input) gives its failure as
// the cause, never the progress label shown as it started.
TEST_F(ScriptsTest, AFailedFilesCauseIsItsFailureNotItsLabel) {
  struct Row {
    const char* command;
    const char* input;
    const char* label;    // a piece of the file's progress label
    const char* failure;  // a piece of its failure's message
  };
  const Row kRows[] = {
      {"text", "a.txt", "] -> [", "デコードに失敗"},
      {"convert", "a.bin", "を処理中", "ハードウェア エラー"},
  };
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.command);
    std::string numbers;
    for (int i = 0; i < 1000; ++i) numbers += "1234\n";
    WriteBytes(Path(row.input), Bytes(numbers.begin(), numbers.end()));
    const RunResult r = RunShell(std::string("LD_PRELOAD=") + SONALT_READ_PRELOAD + " SONALT_TEST_READ_FAIL_NAME=/" +
                                     row.input + " SONALT_TEST_READ_FAIL_AT=100" +
                                     " ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" $CLI " + row.command +
                                     " --json " + row.input,
                                 testFolder.string());
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_THAT(r.err, HasSubstr(row.label)) << "the label is shown";
    const std::vector<QJsonObject> objects = JsonLines(r.out);
    ASSERT_EQ(objects.size(), 1u) << r.out;
    EXPECT_EQ(Str(objects[0], "outcome"), "failed");
    EXPECT_THAT(Str(objects[0], "cause"), HasSubstr(row.failure));
    EXPECT_THAT(Str(objects[0], "cause"), Not(HasSubstr(row.label)));
  }
}

TEST_F(ScriptsTest, OneOutputFileAndRestoreFromStandardInput) {
  WriteBytes(Path("a.bin"), {1, 2, 3, 4, 5, 6, 7, 8});  // whole frames: no padding to tell from data
  fs::create_directories(Path("dir"));
  struct Row {
    std::string out;
    std::string written;  // the path the WAV lands at
  } const rows[] = {
      {"one.wav", "one.wav"},
      {"dir/two.wav", "dir/two.wav"},
      {"dir", "dir/New_a.wav"},    // a folder stays a folder
      {"new/", "new/New_a.wav"},   // so does a name ending in '/'... once it is there
  };
  fs::create_directories(Path("new"));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.out);
    const RunResult r = Run({"convert", "--bits", "8", "-o", row.out, "a.bin"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadBytes(Path(row.written)).size(), 44u + 8u);
  }
  // A name that exists takes a serial name, as any output does.
  RunResult r = Run({"convert", "--bits", "8", "-o", "one.wav", "a.bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(Path("one(0).wav")));
  // One file for two inputs is refused.
  r = Run({"convert", "-o", "one.wav", "a.bin", "a.bin"});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("-o one.wav"));

  // restore: - reads standard input, -o FILE names its output.
  r = RunShell("$CLI convert --bits 8 -o - a.bin | $CLI restore -o back.bin -", testFolder.string());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadBytes(Path("back.bin")), ReadBytes(Path("a.bin")));
  r = RunShell("$CLI convert --bits 8 -o - a.bin | $CLI restore -o - - | cmp - a.bin", testFolder.string());
  EXPECT_EQ(r.status, 0) << r.err << r.out;
}

bool Installed(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST_F(ScriptsTest, InfoTellsWhatAFileDeclares) {
  WriteBytes(Path("a.bin"), Bytes(1000, 7));
  struct Row {
    const char* name;
    std::string make;  // a shell line that writes w
    const char* container;
    std::vector<std::string> chunks;
    int channels, bits, rate;
    std::int64_t frames;
    bool agrees, needsLength;
    const char* tool = nullptr;  // needed for the row
  } const rows[] = {
      {"ours", "$CLI convert -q --bits 8 --channels mono --rate 8000 -o w a.bin", "wav", {"RIFF", "fmt ", "data"}, 1, 8, 8000, 1000, true, false},
      {"ours, RF64", "$CLI convert -q --rf64 always -o w a.bin", "rf64", {"RF64", "ds64", "fmt ", "data"}, 2, 16, 44100, 250, true, false},
      {"ours, AIFF", "$CLI convert -q --container aiff -o w a.bin", "aiff", {"FORM", "COMM", "SSND"}, 2, 16, 44100, 250, true, false},
      {"ours, cut short", "$CLI convert -q --bits 8 -o w a.bin && truncate -s 500 w", "wav", {"RIFF", "fmt ", "data"}, 2, 8, 44100, 228, false, true},
      {"ours, from a pipe", "cat a.bin | $CLI convert -q --bits 8 -o - - | cat > w", "wav", {"RIFF", "JUNK", "fmt ", "data"}, 2, 8, 44100, 500, false, true},
      {"sox", "sox -n -r 8000 -c 1 -b 16 -t wav w synth 0.5 sine 440", "wav", {"RIFF", "fmt ", "data"}, 1, 16, 8000, 4000, true, false, "sox"},
      {"ffmpeg", "ffmpeg -loglevel error -f lavfi -i sine=d=0.25:r=16000 -f wav w", "wav", {"RIFF", "fmt ", "LIST", "data"}, 1, 16, 16000, 4000, true, false, "ffmpeg"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.tool != nullptr && !Installed(row.tool)) continue;
    fs::remove(Path("w"));
    ASSERT_EQ(RunShell(row.make, testFolder.string()).status, 0);
    const RunResult r = Run({"info", "--json", "w"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<QJsonObject> objects = JsonLines(r.out);
    ASSERT_EQ(objects.size(), 1u) << r.out;
    const QJsonObject& o = objects[0];
    std::vector<std::string> ids;
    for (const auto& chunk : o.value("chunks").toArray()) ids.push_back(Str(chunk.toObject(), "id"));
    EXPECT_EQ(ids, row.chunks);
    const QJsonObject format = o.value("format").toObject();
    EXPECT_EQ(Str(format, "container"), row.container);
    EXPECT_EQ(format.value("channels").toInt(), row.channels);
    EXPECT_EQ(format.value("bits").toInt(), row.bits);
    EXPECT_EQ(format.value("sample_rate").toInt(), row.rate);
    EXPECT_EQ(o.value("frames").toInteger(), row.frames);
    EXPECT_EQ(o.value("data_size_agrees").toBool(), row.agrees);
    EXPECT_EQ(o.value("restore_needs_length").toBool(), row.needsLength);
    EXPECT_NEAR(o.value("duration_seconds").toDouble(), static_cast<double>(row.frames) / row.rate, 1e-9);
    // In words too.
    const RunResult words = RunShell("LANGUAGE=en $CLI info w", testFolder.string());
    EXPECT_THAT(words.out, HasSubstr("frames: " + std::to_string(row.frames)));
  }
  // What is no sound file is told, and the others still are.
  const RunResult r = Run({"info", "--json", "a.bin", "w"});
  EXPECT_EQ(r.status, 1);
  const std::vector<QJsonObject> objects = JsonLines(r.out);
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_FALSE(Str(objects[0], "error").empty());
  EXPECT_THAT(r.err, StartsWith("sonalt-cli: a.bin: "));
}

}  // namespace
}  // namespace sonalt::cli_test
