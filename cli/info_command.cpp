/*
 * Tells what sound files declare without decoding them. The subcommand's callback hands the parsed
 * options to RunInfo, which walks the given paths and has Read fill one Declared per file from the
 * AIFF or the WAV reader, followed by a chunk listing. The same Declared then goes to InJson or
 * InWords, which share Agrees, NeedsLength and Seconds so that both forms give the same verdicts.
 * A file that fails changes the exit status but does not end the run.
 */
#include "cli/info_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/byte_streams.h"
#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "cli/console.h"
#include "cli/file_report.h"
#include "cli/json_fields.h"
#include "cli/tree_walk.h"
#include "core/text/json_writer.h"
#include "core/text/messages.h"
#include "core/wave/aiff_reader.h"
#include "core/wave/chunk_list.h"
#include "core/wave/wave_format.h"
#include "core/wave/wave_reader.h"
#include "platform/sys/file.h"

namespace sonalt::cli {

namespace {

// Filled while the command line is parsed and read by RunInfo afterwards. Quiet goes to the
// Console only; the findings in words are written straight to standard output.
struct InfoOptions {
  ScriptOptions Script;
  bool Quiet = false;
  std::vector<std::string> Files;
};

// What info tells of one file.
struct Declared {
  // The size read once from the open file; both the container reader and the chunk listing work
  // within it.
  std::uint64_t FileBytes = 0;
  std::vector<ChunkEntry> Chunks;
  WaveFileInfo Info;
  std::string Container;    // "wav", "rf64", "aiff", "aifc"
  std::string Encoding;     // empty: a tag of no name we know
  std::uint64_t Frames = 0;
  bool FramesKnown = false;  // AIFF's COMM declares them
  // Copied from the reader's DataLength. It can differ from the declared size, and WAV frames are
  // counted from it.
  std::uint64_t Present = 0;  // the data bytes the file holds
};

// An unknown tag gives an empty string rather than an error, so the file is still reported;
// InWords then shows the tag in hexadecimal.
std::string EncodingOfTag(std::uint16_t tag) {
  switch (tag) {
    case kTagPcm: return "pcm";
    case kTagAdpcm: return "adpcm";
    case kTagIeeeFloat: return "float";
    case kTagAlaw: return "alaw";
    case kTagUlaw: return "ulaw";
    default: return {};
  }
}

// Matches all four characters exactly, so case and the trailing space of "raw " count. Byte order
// and sample width are not told apart here: "twos" and "sowt" are both pcm, "fl32" and "fl64" both
// float.
std::string AiffEncoding(const std::array<char, 4>& c) {
  const std::string type(c.begin(), c.end());
  if (type == "NONE" || type == "twos" || type == "sowt" || type == "raw ") return "pcm";
  if (type == "fl32" || type == "FL32" || type == "fl64" || type == "FL64") return "float";
  if (type == "ulaw" || type == "ULAW") return "ulaw";
  if (type == "alaw" || type == "ALAW") return "alaw";
  return {};
}

// Replaces each byte outside printable ASCII with '?', one for one, so a damaged id cannot send
// control characters to the terminal and the text stays four characters wide. InJson passes the
// id's bytes on unchanged instead.
std::string IdText(const std::array<char, 4>& id) {
  std::string text;
  for (const char c : id) text += (c >= 0x20 && c < 0x7F) ? c : '?';
  return text;
}

// Returns nothing once the reason has been given to the console, so the caller only has to set the
// status and, for JSON, collect that message.
std::optional<Declared> Read(const std::string& path, const Console& console) {
  File file;
  FileException error;
  if (!file.Open(path, File::modeRead | File::typeBinary, &error)) {
    console.Error(path, CauseText(error));
    return std::nullopt;
  }
  Declared d;
  const ReadAtFunction readAt = ReadAtOf(file);
  try {
    d.FileBytes = file.GetLength();
    std::uint8_t head[4] = {};
    // The count is tested first, so the signature is looked for only in four bytes really read. A
    // file shorter than that goes to the WAV reader, whose error is then reported.
    const bool aiff = readAt(0, head) == 4 && LooksLikeAiff(head);
    WaveReadError readError = WaveReadError::none;
    d.FramesKnown = aiff;
    if (aiff) {
      const AiffReadResult r = ReadAiffInfo(d.FileBytes, readAt);
      readError = r.Error;
      d.Info = r.Info;
      d.Container = r.Compressed ? "aifc" : "aiff";
      d.Encoding = AiffEncoding(r.Comm.Compression);
      d.Frames = r.Comm.Frames;
      // COMM has no block or byte rate of its own: a frame of whole bytes.
      d.Info.Fmt.BlockAlign = static_cast<std::uint16_t>(r.Comm.Channels * ((r.Comm.Bits + 7u) / 8u));
      // Uses the block align just set: 24-bit stereo at 44100 Hz has 2 * 3 = 6 bytes a frame and
      // so 264600 bytes a second. A 12-bit sample would count as 2 bytes.
      d.Info.Fmt.ByteRate = d.Info.Fmt.BlockAlign * r.Comm.SampleRate;
    } else {
      const WaveReadResult r = ReadWaveInfo(d.FileBytes, readAt);
      readError = r.Error;
      d.Info = r.Info;
      d.Container = r.Info.Form == Container::rf64 ? "rf64" : "wav";
      // An extensible format keeps its real encoding in the subformat, so the name comes from
      // there. Info.Fmt.FormatTag is left as it was, and the JSON reports that outer tag beside
      // the name.
      const std::uint16_t tag = r.Info.Fmt.FormatTag == kTagExtensible ? r.Info.Fmt.SubFormatTag : r.Info.Fmt.FormatTag;
      d.Encoding = EncodingOfTag(tag);
    }
    // Both branches leave their result in readError, so one test serves them. Chunks are listed
    // only for a file its reader accepted.
    if (readError != WaveReadError::none) {
      console.Error(path, WaveReadErrorText(readError));
      return std::nullopt;
    }
    d.Chunks = ListChunks(d.FileBytes, readAt);
  } catch (const FileException& e) {
    console.Error(path, CauseText(e));
    return std::nullopt;
  }
  const WaveFmtFields& fmt = d.Info.Fmt;
  d.Present = d.Info.DataLength;
  if (!d.FramesKnown) {  // a WAV's frames are its data's: what the file holds of it
    d.FramesKnown = true;
    // The first comparison keeps the unsigned subtraction below from wrapping round, and the
    // channel test keeps the division from dividing by zero. An ADPCM header that fails either
    // falls through to the plain division.
    if (d.Encoding == "adpcm" && fmt.BlockAlign > 7u * fmt.Channels && fmt.Channels > 0) {
      // Each channel has a 7-byte block header that carries two samples; every byte after the
      // headers holds two more. A mono block of 256 bytes gives (256 - 7) * 2 + 2 = 500 frames,
      // and a stereo block of 512 gives (512 - 14) * 2 / 2 + 2 = 500.
      const std::uint64_t perBlock = (fmt.BlockAlign - 7u * fmt.Channels) * 2u / fmt.Channels + 2u;
      // Divides before multiplying, so a partial last block adds no frames.
      d.Frames = d.Present / fmt.BlockAlign * perBlock;
    } else {
      d.Frames = fmt.BlockAlign == 0 ? 0 : d.Present / fmt.BlockAlign;
    }
  }
  return d;
}

// Stricter than the reverse of NeedsLength: a declared size that merely differs from the bytes
// present also counts as disagreement, though it does not by itself call for --length.
bool Agrees(const Declared& d) {
  return !d.Info.SizeUnknown && !d.Info.CutShort && d.Info.DataDeclared == d.Present;
}

// A restore takes the whole data chunk: only a size that is not the data's
// own (a stream's "to the end", or a file cut short) needs --length to say
// where the bytes end.
bool NeedsLength(const Declared& d) { return d.Info.SizeUnknown || d.Info.CutShort; }

// A sample rate of zero gives 0 seconds, which keeps an infinity or NaN out of the JSON and the
// text.
double Seconds(const Declared& d) {
  return d.Info.Fmt.SampleRate == 0 ? 0.0 : static_cast<double>(d.Frames) / d.Info.Fmt.SampleRate;
}

std::string InJson(const std::string& path, const Declared& d) {
  const WaveFmtFields& f = d.Info.Fmt;
  JsonWriter json;
  json.BeginObject();
  json.Key(json::kFile).String(path);
  json.Key(json::kFileBytes).Number(d.FileBytes);
  json.Key(json::kChunks).BeginArray();
  for (const ChunkEntry& c : d.Chunks) {
    json.BeginObject();
    // The id is four characters with no terminator, so its length is passed explicitly.
    json.Key(json::kChunkId).String(std::string_view(c.Id.data(), c.Id.size()));
    json.Key(json::kChunkOffset).Number(c.Offset);
    json.Key(json::kChunkSize).Number(c.Size);
    json.EndObject();
  }
  json.EndArray();
  json.Key(json::kFormat);
  WriteFormat(json, ReportFormat{d.Container, d.Encoding, f.FormatTag, f.Channels, f.BitsPerSample, f.SampleRate,
                                 f.ByteRate, f.BlockAlign});
  json.Key(json::kDataOffset).Number(d.Info.DataOffset);
  json.Key(json::kDataBytes);
  // A size the file leaves open is written as null, so a script cannot take a placeholder for a
  // real byte count. The bytes present are still given as a number.
  if (d.Info.SizeUnknown) {
    json.Null();
  } else {
    json.Number(d.Info.DataDeclared);
  }
  json.Key(json::kDataBytesPresent).Number(d.Present);
  json.Key(json::kDataSizeAgrees).Bool(Agrees(d));
  json.Key(json::kFrames).Number(d.Frames);
  json.Key(json::kDurationSeconds).Number(Seconds(d));
  json.Key(json::kRestoreNeedsLength).Bool(NeedsLength(d));
  json.EndObject();
  return json.Text();
}

std::string InWords(const std::string& path, const Declared& d) {
  const WaveFmtFields& f = d.Info.Fmt;
  std::string out = path + "\n";
  out += "  " + FormatText(Text(CliMessageId::infoContainer), {d.Container, std::to_string(d.FileBytes)}) + "\n";
  out += "  " + std::string(Text(CliMessageId::infoChunks)) + "\n";
  for (const ChunkEntry& c : d.Chunks) {
    // Large enough for any entry: two 64-bit numbers take at most 20 digits each, and with the id,
    // spaces, mark and line end that makes 53 characters. The " !" marks a chunk that runs past
    // the end of the file.
    char line[96];
    std::snprintf(line, sizeof line, "    %-4s %12llu %12llu%s\n", IdText(c.Id).c_str(),
                  static_cast<unsigned long long>(c.Offset), static_cast<unsigned long long>(c.Size),
                  c.PastEnd ? " !" : "");
    out += line;
  }
  out += "  " + FormatText(Text(CliMessageId::infoFormat),
                           {d.Encoding.empty() ? "0x" + [&] {
                              char hex[8];
                              std::snprintf(hex, sizeof hex, "%04X", f.FormatTag);
                              return std::string(hex);
                            }()
                                               : d.Encoding,
                            std::to_string(f.BitsPerSample), std::to_string(f.Channels), std::to_string(f.SampleRate),
                            std::to_string(f.ByteRate), std::to_string(f.BlockAlign)}) +
         "\n";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", Seconds(d));
  out += "  " + FormatText(Text(CliMessageId::infoFrames), {std::to_string(d.Frames), seconds}) + "\n";
  const std::string declared = d.Info.SizeUnknown ? std::string("0xFFFFFFFF") : std::to_string(d.Info.DataDeclared);
  out += "  " + FormatText(Text(Agrees(d) ? CliMessageId::infoDataAgrees : CliMessageId::infoDataDiffers),
                           {std::to_string(d.Info.DataOffset), declared, std::to_string(d.Present)}) +
         "\n";
  out += "  " + std::string(Text(NeedsLength(d) ? CliMessageId::infoNeedsLength : CliMessageId::infoNoLength));
  return out;
}

// Carries on after a failed file, so one bad file does not hide the others; the status remembers
// the failure to the end.
int RunInfo(const InfoOptions& o) {
  const Console console(o.Quiet, o.Script.Json);
  if (o.Files.empty()) {
    console.Error(sonalt::Text(MessageId::noFiles));
    return kExitUsage;
  }
  int status = kExitOk;
  TreeWalker walker(o.Files, {o.Script.Recursive, o.Script.Hidden},
                    [&](const std::string& path, PassedOver why, int error) {
                      if (TellPassedOver(console, path, why, error) == FileOutcome::failed) status = kExitFileFailed;
                    });
  bool first = true;
  while (const std::optional<WalkedFile> entry = walker.Next()) {
    // Messages from earlier files or passed-over paths are dropped here, so that the error taken
    // below belongs to this file.
    console.ForgetMessages();
    const std::optional<Declared> declared = Read(entry->Path, console);
    if (!declared) {
      status = kExitFileFailed;
      // A failed file still gets its own JSON line, with the path and the cause in place of the
      // findings.
      if (o.Script.Json) {
        JsonWriter json;
        json.BeginObject().Key(json::kFile).String(entry->Path).Key(json::kError).String(console.TakeMessages()).EndObject();
        console.Json(json.Text());
      }
      continue;
    }
    if (o.Script.Json) {
      console.Json(InJson(entry->Path, *declared));
    } else {
      // What info finds is its result: on standard output, even with -q.
      std::fputs(((first ? "" : "\n") + InWords(entry->Path, *declared) + "\n").c_str(), stdout);
    }
    // Reached only after a file was reported, so the blank line separates reports and never leads
    // the output, even when the first files fail.
    first = false;
  }
  return status;
}

}  // namespace

// The callback shares ownership of the options, which must outlast this function because parsing
// fills them later. exitCode is held by reference and has to live until parsing is done.
void AddInfoCommand(CLI::App& app, int& exitCode) {
  auto o = std::make_shared<InfoOptions>();
  CLI::App* cmd = app.add_subcommand(
      "info", HelpText("WAV、RF64、AIFFのファイルが宣言すること（チャンク、形式、フレーム数、長さ、データの大きさがファイルと合うか、restore に --length が要るか）を表示します"));
  AddScriptOptions(*cmd, o->Script, false);
  cmd->add_flag("--json", o->Script.Json, HelpText("ファイルごとにJSONオブジェクトを1行、標準出力に書きます"));
  AddVerbosityFlags(*cmd, o->Quiet);
  cmd->add_option("FILE", o->Files, HelpText("WAV、RF64、AIFF、AIFF-Cのファイル"))->required();
  cmd->callback([o, &exitCode] { exitCode = RunInfo(*o); });
}

}  // namespace sonalt::cli
