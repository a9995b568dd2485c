/*
 * Finds how a raw file's bytes can be read as samples, both for the guess subcommand and for
 * commands that take their format from a guess. GuessFile is the shared core: it reads selected
 * windows of the chosen range and has GuessReadings rank the candidates. RunGuess prints the
 * ranking for each file walked, as a table or as JSON. Other commands use AddGuessFlag when
 * declaring options, GuessAlone after parsing, then GuessedReading for the best candidate and
 * ApplyReading to put it into their own settings.
 */
#include "cli/guess_command.h"

#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "cli/byte_streams.h"
#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "cli/file_report.h"
#include "cli/json_fields.h"
#include "core/text/messages.h"
#include "platform/sys/file.h"

namespace sonalt::cli {

namespace {

struct GuessOptions {
  std::uint64_t Skip = 0;
  // No value means up to the end of the file, which differs from a given 0.
  std::optional<std::uint64_t> Length;
  std::size_t Top = 5;
  bool Json = false;
  bool Quiet = false;
  ScriptOptions Script;  // -r and --hidden
  std::vector<std::string> Files;
};

// The options a guess takes the place of.
constexpr const char* kFormatOptions[] = {"--encoding", "--bits", "--channels", "--offset-bits", "--byte-order", "--container"};

std::string Decimal(std::uint64_t n) { return std::to_string(n); }

// Rounds to three decimals, so 0.87654 shows as 0.877.
std::string ScoreText(double score) {
  char text[16];
  std::snprintf(text, sizeof text, "%.3f", score);
  return text;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// GuessFile returns one of these only with at least one entry in Result.Ranked, which
// GuessedReading relies on when it takes the front.
struct FileGuess {
  std::uint64_t Size = 0;
  Guess Result;
};

// Reads the windows of [skip, skip + length) of path and guesses; none
// with the message printed when the file cannot be read or the range is
// too short.
std::optional<FileGuess> GuessFile(const std::string& path, std::uint64_t skip, std::optional<std::uint64_t> length,
                                   std::size_t top, const Console& console) {
  if (!IsPlainFile(path, console)) return std::nullopt;
  File file;
  FileException error;
  if (!file.Open(path, File::modeRead | File::typeBinary, &error)) {
    console.Error("[ " + path + " ]\n" + CauseText(error));
    return std::nullopt;
  }
  FileGuess out;
  try {
    out.Size = file.GetLength();
    // Clamping keeps the unsigned subtraction below from wrapping: for a file of 100 bytes and a
    // skip of 150, start is 100 and 0 bytes remain. With 1000 bytes, a skip of 200 and a length of
    // 500, start is 200 and 500 bytes are considered.
    const std::uint64_t start = std::min(skip, out.Size);
    std::uint64_t bytes = out.Size - start;
    if (length) bytes = std::min(bytes, *length);
    if (bytes < kGuessMinBytes) {
      console.Error(FormatText(Text(CliMessageId::guessTooShort), {path, Decimal(bytes)}));
      return std::nullopt;
    }
    // Owns the bytes that the spans in windows point to, so it must stay alive and unchanged until
    // GuessReadings returns.
    std::vector<std::vector<std::uint8_t>> held;
    const std::vector<ByteWindow> where = GuessWindows(bytes);
    for (const ByteWindow& w : where) {
      std::vector<std::uint8_t> data(w.Length);
      // Window offsets count from the start of the range, not of the file, hence the added start.
      file.Seek(static_cast<std::int64_t>(start + w.Offset), File::SeekFrom::begin);
      std::size_t got = 0;
      // One Read may return fewer bytes than asked, so it repeats until the window is full or the
      // file ends. The resize then drops the unfilled tail, which would otherwise be taken for
      // zero samples.
      while (got < data.size()) {
        const std::size_t n = file.Read(data.data() + got, data.size() - got);
        if (n == 0) break;
        got += n;
      }
      data.resize(got);
      // Pushed even when cut short, so that held keeps the same order and count as where;
      // GuessReadings receives the two side by side.
      held.push_back(std::move(data));
    }
    std::vector<std::span<const std::uint8_t>> windows(held.begin(), held.end());
    out.Result = GuessReadings(where, windows, start, top);
    // Enough bytes may still yield no candidate; this gets the same message as a short range and
    // keeps Ranked non-empty for callers.
    if (out.Result.Ranked.empty()) {
      console.Error(FormatText(Text(CliMessageId::guessTooShort), {path, Decimal(bytes)}));
      return std::nullopt;
    }
  } catch (const FileException& e) {
    console.Error("[ " + path + " ]\n" + FailedMidwayText(e));
    return std::nullopt;
  }
  return out;
}

// "pcm 16-bit signed big-endian, 2 channels": the reading in words of the
// options, shown beside them.
std::string ReadingText(const Reading& r) {
  std::string text = std::string(EncodingName(r.Encoding)) + " " + std::to_string(r.Bits) + "-bit";
  // Signedness is named only for pcm, and byte order only where a sample spans several bytes, as a
  // single byte has no order.
  if (r.Encoding == SampleEncoding::pcm) text += r.Signed ? " signed" : " unsigned";
  if (SampleBytes(r) > 1) text += r.Order == ByteOrder::little ? " little-endian" : " big-endian";
  return text + ", " + std::to_string(r.Channels) + " ch";
}

// A file that cannot be guessed gives a failed status but does not end the walk. Results go
// straight to standard output rather than through the console, so quiet does not hide them.
int RunGuess(const GuessOptions& o) {
  const Console console(o.Quiet);
  return WalkFiles(o.Files, {o.Script.Recursive, o.Script.Hidden}, console, [&](const std::string& path) {
    const std::optional<FileGuess> g = GuessFile(path, o.Skip, o.Length, o.Top, console);
    if (!g) return kExitFileFailed;
    if (o.Json) {
      JsonWriter json;
      json.BeginObject().Key(json::kFile).String(path).Key(json::kSize).Number(g->Size);
      json.Key(json::kAudio).Bool(g->Result.Audio).Key(json::kHypotheses).BeginArray();
      for (const Hypothesis& h : g->Result.Ranked) WriteReadingJson(json, h.Reading, h.Score);
      json.EndArray().EndObject();
      std::fputs((json.Text() + "\n").c_str(), stdout);
      return kExitOk;
    }
    // Candidates are listed even when nothing sounds like a signal; only the heading differs.
    std::string table = FormatText(Text(g->Result.Audio ? CliMessageId::guessSignal : CliMessageId::guessNoSignal),
                                   {path, Decimal(g->Size)}) + "\n";
    for (std::size_t i = 0; i < g->Result.Ranked.size(); ++i) {
      const Hypothesis& h = g->Result.Ranked[i];
      char rank[24];
      // Ranks start at 1 and are padded to two places, so 1 to 99 line up; the buffer holds the
      // digits of a 64-bit number.
      std::snprintf(rank, sizeof rank, "%2zu", i + 1);
      table += std::string(rank) + "  " + ScoreText(h.Score) + "  " + ReadingText(h.Reading) + "  " +
               Joined(ReadingOptions(h.Reading)) + "\n";
    }
    std::fputs(table.c_str(), stdout);
    return kExitOk;
  });
}

}  // namespace

// Signedness and byte order are written for every reading, even where the table leaves them out.
// The options form an array of separate words, so a script can pass them on without splitting a
// string.
void WriteReadingJson(JsonWriter& json, const Reading& r, double score) {
  json.BeginObject()
      .Key(json::kEncoding).String(EncodingName(r.Encoding))
      .Key(json::kBits).Number(unsigned{r.Bits})
      .Key(json::kSigned).Bool(r.Signed)
      .Key(json::kByteOrder).String(r.Order == ByteOrder::little ? "little" : "big")
      .Key(json::kChannels).Number(unsigned{r.Channels})
      .Key(json::kSkip).Number(r.Skip)
      .Key(json::kOffsetBits).Number(r.OffsetBits)
      .Key(json::kScore).Number(score)
      .Key(json::kOptions).BeginArray();
  for (const std::string& word : ReadingOptions(r)) json.String(word);
  json.EndArray().EndObject();
}

// The flag is bound by reference, so guess must outlive the parsing of cmd.
void AddGuessFlag(CLI::App& cmd, bool& guess) {
  cmd.add_flag("--guess", guess,
               HelpText("形式（符号化方式、ビット数、チャンネル数、バイト順、先頭削除サイズ、オフセット）をバイト列から推測した最良の読み方にします。--skip はそこから推測します。サンプリング周波数は推測できないので --rate のままです"));
}

bool GuessAlone(const CLI::App& cmd, const Console& console) {
  for (const char* name : kFormatOptions) {
    // Gives null where the command lacks the option, so one list serves commands with different
    // options. The count tells a given option from one left at its default, so this is meaningful
    // only after parsing.
    const CLI::Option* option = cmd.get_option_no_throw(name);
    if (option != nullptr && option->count() > 0) {
      console.Error(FormatText(Text(CliMessageId::guessWithFormat), {name}));
      return false;
    }
  }
  return true;
}

std::optional<Reading> GuessedReading(const std::string& path, std::uint64_t skip,
                                      std::optional<std::uint64_t> length, const Console& console) {
  // Asks for a single candidate, since only the best is used.
  const std::optional<FileGuess> g = GuessFile(path, skip, length, 1, console);
  if (!g) return std::nullopt;
  const Hypothesis& best = g->Result.Ranked.front();
  // The best of a poor field is still ranked first, so a ranking without a signal is refused here
  // instead of being applied.
  if (!g->Result.Audio) {
    console.Error(FormatText(Text(CliMessageId::guessNothingSounds), {path}));
    return std::nullopt;
  }
  console.Error(FormatText(Text(CliMessageId::guessTaken),
                           {path, Joined(ReadingOptions(best.Reading)), ScoreText(best.Score)}));
  return best.Reading;
}

// Overwrites the caller's format settings, including the skip the guess began from, which becomes
// the reading's own.
void ApplyReading(const Reading& r, WaveOptions& wave, std::string& offsetBits, std::uint64_t& skip) {
  wave.Encoding = std::string(EncodingName(r.Encoding));
  wave.Bits = r.Bits;
  wave.BitsGiven = true;
  wave.Channels = std::to_string(r.Channels);
  // A reading that WAV cannot declare is given the AIFF container instead.
  wave.Container = WaveCanDeclare(r) ? "wav" : "aiff";
  wave.ByteOrder = r.Order == ByteOrder::little ? "little" : "big";
  wave.BlockAlign = static_cast<std::uint16_t>(r.BlockAlign);
  offsetBits = std::to_string(r.OffsetBits);
  skip = r.Skip;
}

void AddGuessCommand(CLI::App& app, int& exitCode) {
  // Shared with the callback at the end, which keeps the options alive after this function
  // returns; the options bound below and the raw pointer for the length depend on that.
  auto options = std::make_shared<GuessOptions>();
  CLI::App* cmd = app.add_subcommand(
      "guess", HelpText("各ファイルのバイト列の読み方（符号化方式、ビット数、符号、バイト順、チャンネル数、先頭の位置、ビットのずれ）を、信号らしさの点数の高い順に、変換や再生のオプションとともに表示します。サンプリング周波数はバイト列からは分からないので、--rate で指定してください"));
  cmd->add_option("--skip", options->Skip, HelpText("ファイルの先頭で読まないバイト数"))
      ->check(kByteCount)
      ->capture_default_str();
  // Set through a function so that Length stays empty unless the option is given.
  cmd->add_option_function<std::uint64_t>(
         "--length", [o = options.get()](const std::uint64_t& v) { o->Length = v; },
         HelpText("先頭を飛ばした後に読む最大バイト数（既定値: すべて）"))
      ->check(kByteCount);
  cmd->add_option("--top", options->Top, HelpText("表示する読み方の数"))
      ->check(CLI::Range(std::size_t{1}, std::size_t{1000}))
      ->capture_default_str();
  cmd->add_flag("--json", options->Json, HelpText("ファイルごとに1行のJSONオブジェクトを標準出力に書きます"));
  cmd->add_flag("-q,--quiet", options->Quiet, HelpText("エラーだけを表示します"));
  AddScriptOptions(*cmd, options->Script, false);
  cmd->add_option("FILE", options->Files, HelpText("入力ファイル"))->required();
  // Runs when the subcommand is parsed, and holds exitCode by reference, so the caller's variable
  // must still exist then.
  cmd->callback([options, &exitCode] { exitCode = RunGuess(*options); });
}

}  // namespace sonalt::cli
