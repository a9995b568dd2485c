/*
 * Turns what a run decided about each file into a JSON object or a console message, and folds many
 * files' statuses into one. A command fills a FileReport and passes it to Tell, which adds the
 * collected messages and the output's size before FileReportJson renders it. WalkFiles instead
 * hands each found path to a callback and reports what the walk passed over through
 * TellPassedOver. TellRunEnd comes last, once the run's status is final.
 */
#include "cli/file_report.h"

#include <algorithm>
#include <cstring>

#include "cli/cli_messages.h"
#include "cli/console.h"
#include "cli/json_fields.h"
#include "core/text/json_writer.h"
#include "core/text/messages.h"
#include "platform/sys/fs.h"

namespace sonalt::cli {

std::string_view OutcomeName(FileOutcome outcome) {
  switch (outcome) {
    case FileOutcome::written: return json::kWritten;
    case FileOutcome::skipped: return json::kSkipped;
    case FileOutcome::failed: return json::kFailed;
    case FileOutcome::stopped: return json::kStopped;
  }
  // Reached only by a value outside the enumerators; it reads as failed so that a script never
  // takes it for a file written.
  return json::kFailed;
}

std::string_view ContainerName(Container container) {
  switch (container) {
    case Container::riff: return "wav";
    case Container::rf64: return "rf64";
    case Container::aiff: return "aiff";
  }
  return "wav";
}

namespace {

// Writes the key even without a value, as null, so a script finds the same keys in each object.
template <typename T>
void Optional(JsonWriter& json, std::string_view key, const std::optional<T>& value) {
  json.Key(key);
  if (value) {
    json.Number(*value);
  } else {
    json.Null();
  }
}

}  // namespace

ReportFormat FormatOfConversion(const WaveFormat& format, Container container) {
  ReportFormat r;
  r.Container = ContainerName(container);
  r.Encoding = EncodingName(format.Encoding);
  r.FormatTag = TagOf(format.Encoding);
  r.Channels = format.Channels;
  r.Bits = format.Bits;
  r.SampleRate = format.SampleRate;
  r.ByteRate = EffectiveByteRate(format);
  r.BlockAlign = FmtBlockAlign(format);
  return r;
}

void WriteFormat(JsonWriter& json, const ReportFormat& f) {
  json.BeginObject();
  json.Key(json::kContainer).String(f.Container);
  json.Key(json::kEncoding);
  // An empty name means the tag has no known encoding; null tells that apart from a real name, and
  // the numeric tag still follows.
  if (f.Encoding.empty()) {
    json.Null();
  } else {
    json.String(f.Encoding);
  }
  json.Key(json::kFormatTag).Number(unsigned{f.FormatTag});
  json.Key(json::kChannels).Number(unsigned{f.Channels});
  json.Key(json::kBits).Number(unsigned{f.Bits});
  json.Key(json::kSampleRate).Number(f.SampleRate);
  json.Key(json::kByteRate).Number(f.ByteRate);
  json.Key(json::kBlockAlign).Number(f.BlockAlign);
  json.EndObject();
}

std::string FileReportJson(const FileReport& report) {
  JsonWriter json;
  json.BeginObject();
  json.Key(json::kCommand).String(report.Command);
  json.Key(json::kInput).String(report.Input);
  json.Key(json::kOutput);
  if (report.Output) {
    json.String(*report.Output);
  } else {
    json.Null();
  }
  json.Key(json::kOutcome).String(OutcomeName(report.Outcome));
  json.Key(json::kCause);
  if (report.Cause.empty()) {
    json.Null();
  } else {
    json.String(report.Cause);
  }
  Optional(json, json::kInputBytes, report.InputBytes);
  Optional(json, json::kOutputBytes, report.OutputBytes);
  json.Key(json::kSerialName).Bool(report.SerialName);
  json.Key(json::kDryRun).Bool(report.DryRun);
  json.Key(json::kFormat);
  if (report.Format) {
    WriteFormat(json, *report.Format);
  } else {
    json.Null();
  }
  json.EndObject();
  return json.Text();
}

FileOutcome TellPassedOver(const Console& console, const std::string& path, PassedOver why, int error) {
  // Starts this path with no messages from an earlier file, since Tell uses the collected messages
  // as the cause.
  console.ForgetMessages();
  switch (why) {
    case PassedOver::special: console.Info(path, Text(CliMessageId::walkPassedSpecial)); break;
    case PassedOver::folderLink: console.Info(path, Text(CliMessageId::walkPassedFolderLink)); break;
    case PassedOver::unreadable:
      console.Error(path, FormatText(Text(CliMessageId::walkFolderUnreadable), {std::strerror(error)}));
      return FileOutcome::failed;
  }
  return FileOutcome::skipped;
}

int WalkFiles(const std::vector<std::string>& inputs, WalkOptions options, const Console& console,
              const std::function<int(const std::string& path)>& each) {
  // Must be declared before walker, whose callback writes to it by reference. Taking the maximum
  // relies on worse exit statuses having larger numbers, and a later success cannot lower the
  // result.
  int status = kExitOk;
  TreeWalker walker(inputs, options, [&](const std::string& path, PassedOver why, int error) {
    if (TellPassedOver(console, path, why, error) == FileOutcome::failed) status = std::max(status, kExitFileFailed);
  });
  while (const std::optional<WalkedFile> file = walker.Next()) status = std::max(status, each(file->Path));
  return status;
}

void Tell(const Console& console, FileReport report) {
  if (!console.JsonOutput()) return;
  const std::string messages = console.TakeMessages();
  // Replaces any cause the caller set. Only a file written under the name asked for keeps its own
  // Cause, so notes told along the way do not look like a problem.
  if (report.Outcome != FileOutcome::written || report.SerialName) report.Cause = messages;
  // A failed or stopped file is measured too, since part of its output may exist. A dry run or a
  // skipped file is not: a file already at that path would give a size this run did not write.
  if (report.Output && !report.DryRun && report.Outcome != FileOutcome::skipped) {
    if (const std::optional<FileStatus> status = GetFileStatus(*report.Output)) report.OutputBytes = status->size;
  }
  console.Json(FileReportJson(report));
}

// The dry run's note follows either ending, so a run with failures still says that nothing was
// written.
void TellRunEnd(const Console& console, int status, bool dryRun) {
  if (status == kExitOk) {
    console.Info(sonalt::Text(MessageId::runCompleted));
  } else {
    console.Error(Text(CliMessageId::runEndedWithFailures));
  }
  if (dryRun) console.Info(Text(CliMessageId::dryRunNothingWritten));
}

}  // namespace sonalt::cli
