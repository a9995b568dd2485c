/*
 * Splits each file into regions by kind and prints them as text lines or as one JSON object.
 * ScanFile reads a batch of windows, one thread to each, and every thread classifies the blocks of
 * its own window. After all have joined, the results go to RegionBuilder in file order, and
 * BuildRegions makes the final list once the whole file has been seen. WalkFiles runs this for
 * each input, so files are scanned one after another.
 */
#include "cli/scan_command.h"

#include <algorithm>
#include <mutex>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/byte_streams.h"
#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/file_report.h"
#include "cli/guess_command.h"
#include "cli/json_fields.h"
#include "core/guess/scan.h"
#include "core/text/shell_word.h"
#include "core/text/json_writer.h"
#include "platform/sys/file.h"

namespace sonalt::cli {

namespace {

struct ScanOptions {
  std::uint64_t MinLength = 16384;
  bool Json = false;
  bool Quiet = false;
  ScriptOptions Script;  // -r and --hidden
  std::vector<std::string> Files;
};

// Each thread looks at one window of the file at a time: memory is
// threads x window, whatever the file's size.
constexpr std::size_t kWindowBytes = std::size_t{8} << 20;
// With 8 MiB windows this limits the window buffers to 64 MiB.
constexpr unsigned kMaxThreads = 8;

// The file as the scan reads it; a read that ends before the size found at
// the start is the file shrinking.
class FileScanSource final : public ScanSource {
 public:
  explicit FileScanSource(const std::string& name) : path(name) {}
  bool Open(FileException& error) { return file.Open(path, File::modeRead | File::typeBinary, &error); }
  std::uint64_t Size() const { return file.GetLength(); }

  std::size_t ReadAt(std::uint64_t offset, std::span<std::uint8_t> dest) override {
    // All workers share one File, so their reads take turns; only the classifying runs in
    // parallel.
    const std::lock_guard<std::mutex> hold(reads);
    return ReadFullyAt(file, offset, dest);
  }

 private:
  std::string path;
  File file;
  std::mutex reads;
};

// Builds the command line that plays one region. r.Best must hold a reading, as it is used
// unchecked here; only the path is quoted for the shell.
std::string PlayCommand(const Region& r, const std::string& path) {
  std::vector<std::string> words = {"sonalt-cli", "play"};
  const std::vector<std::string> options = ReadingOptions(*r.Best);
  words.insert(words.end(), options.begin(), options.end());
  words.emplace_back("--length");
  // The length counts from where the reading starts, not from the region's start: an End of 5000
  // with a Skip of 1002 gives 3998. The min turns a Skip beyond End into 0, where the unsigned
  // subtraction would wrap round to a huge number.
  words.push_back(std::to_string(r.End - std::min(r.End, r.Best->Skip)));
  words.push_back(ShellWord(path));
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

int ScanFile(const std::string& path, const ScanOptions& o, const Console& console) {
  if (!IsPlainFile(path, console)) return kExitFileFailed;
  FileScanSource source(path);
  FileException error;
  if (!source.Open(error)) {
    console.Error("[ " + path + " ]\n" + CauseText(error));
    return kExitFileFailed;
  }
  std::vector<Region> regions;
  std::uint64_t size = 0;
  try {
    size = source.Size();
    if (size == 0) {
      console.Error(FormatText(Text(CliMessageId::guessTooShort), {path, "0"}));
      return kExitFileFailed;
    }
    if (o.MinLength > size) {
      console.Error(FormatText(Text(CliMessageId::scanMinLengthBeyond),
                               {std::to_string(o.MinLength), path, std::to_string(size)}));
      return kExitUsage;
    }
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that one
    // thread.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
    std::vector<std::vector<std::uint8_t>> buffers(threads);
    std::vector<std::vector<BlockLook>> looks(threads);
    std::vector<std::size_t> got(threads);
    RegionBuilder builder;
    for (std::uint64_t at = 0; at < size;) {
      std::vector<std::thread> workers;
      unsigned used = 0;
      // Starts no thread for a window beyond the end: a 20 MiB file with 4 threads uses 3, the
      // last with 4 MiB.
      for (; used < threads && at + used * kWindowBytes < size; ++used) {
        // used is captured by value because the loop changes it while the threads run. The other
        // variables are shared by reference, which works since each thread touches only its own
        // slot and all are joined before the batch ends.
        workers.emplace_back([&, used] {
          const std::uint64_t from = at + used * kWindowBytes;
          buffers[used].resize(static_cast<std::size_t>(std::min<std::uint64_t>(kWindowBytes, size - from)));
          looks[used].clear();
          got[used] = 0;
          // An exception leaving a thread's function would end the whole program, so it is caught
          // here and shown to the main thread as a count of 0.
          try {
            got[used] = source.ReadAt(from, buffers[used]);
          } catch (const FileException&) {
            got[used] = 0;  // taken below as the file ending early
          }
          ClassifyBlocks(std::span(buffers[used]).first(got[used]), looks[used]);
        });
      }
      for (std::thread& w : workers) w.join();
      for (unsigned k = 0; k < used; ++k) {
        // Blocks are added by window number and not by which thread finished first, as regions
        // depend on the order of blocks in the file.
        builder.Add(looks[k]);
        // The first short window gives the offset where the file now ends: at + k windows + the
        // bytes got. Regions past it cannot be told, so the file fails without any being printed.
        if (got[k] < buffers[k].size()) {
          console.Error(FormatText(Text(CliMessageId::scanShrank), {path, std::to_string(at + k * kWindowBytes + got[k])}));
          return kExitFileFailed;
        }
      }
      at += used * kWindowBytes;
    }
    regions = BuildRegions(builder, size, source, o.MinLength, threads);
  } catch (const FileException& e) {
    console.Error("[ " + path + " ]\n" + FailedMidwayText(e));
    return kExitFileFailed;
  }
  if (o.Json) {
    JsonWriter json;
    json.BeginObject().Key(json::kFile).String(path).Key(json::kSize).Number(size).Key(json::kRegions).BeginArray();
    for (const Region& r : regions) {
      json.BeginObject().Key(json::kStart).Number(r.Start).Key(json::kEnd).Number(r.End);
      json.Key(json::kKind).String(RegionKindName(r.Kind));
      if (r.Best) {
        json.Key(json::kHypothesis);
        WriteReadingJson(json, *r.Best, r.Score);
      }
      json.EndObject();
    }
    json.EndArray().EndObject();
    std::fputs((json.Text() + "\n").c_str(), stdout);
    return kExitOk;
  }
  std::string text = FormatText(Text(CliMessageId::scanHeader), {path, std::to_string(size)}) + "\n";
  for (const Region& r : regions) {
    text += std::to_string(r.Start) + "-" + std::to_string(r.End) + "  " + RegionKindName(r.Kind);
    // Only regions with a reading get a command; the others end after their kind.
    if (r.Best) text += "  " + PlayCommand(r, path);
    text += "\n";
  }
  std::fputs(text.c_str(), stdout);
  return kExitOk;
}

int RunScan(const ScanOptions& o) {
  const Console console(o.Quiet);
  return WalkFiles(o.Files, {o.Script.Recursive, o.Script.Hidden}, console,
                   [&](const std::string& path) { return ScanFile(path, o, console); });
}

}  // namespace

// The callback's copy of the shared_ptr keeps the options alive until parsing runs it, after this
// function has returned.
void AddScanCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<ScanOptions>();
  CLI::App* cmd = app.add_subcommand(
      "scan", HelpText("各ファイルを領域に分けて1行ずつ表示します: audio（8000 Hzで1秒以上。最良の読み方と、それを再生するコマンド）、zeros、text、compressed（圧縮や乱数のようなバイト列）、other"));
  cmd->add_option("--min-length", options->MinLength, HelpText("これより短い領域は前の領域に含めます（バイト数）"))
      ->check(CLI::Range(std::uint64_t{1}, std::uint64_t{1} << 62))
      ->capture_default_str();
  cmd->add_flag("--json", options->Json, HelpText("ファイルごとに1行のJSONオブジェクトを標準出力に書きます"));
  cmd->add_flag("-q,--quiet", options->Quiet, HelpText("エラーだけを表示します"));
  AddScriptOptions(*cmd, options->Script, false);
  cmd->add_option("FILE", options->Files, HelpText("入力ファイル"))->required();
  cmd->callback([options, &exitCode] { exitCode = RunScan(*options); });
}

}  // namespace sonalt::cli
