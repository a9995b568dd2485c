/*
 * Settles where a file's output goes and returns that as a NextFile, whose Step says what the
 * caller must do. DecideNextFile takes a list entry, makes its output name and checks the room,
 * then leaves the name clash to DecideOutput, which callers with a name of their own use directly.
 * ClashAnswer covers the later moment when a name found free turns out to be taken, and follows
 * the same clash mode.
 */
#include "core/convert/run_step.h"

#include "core/convert/naming.h"
#include "core/text/messages.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"

namespace sonalt {

std::string NoSerialNameText(const std::string& path) { return std::string(Text(MessageId::noSerialName)) + path + "\n"; }

std::string SameAsInputText(const std::string& path) { return TextWith(MessageId::outputIsInput, path); }

File::NameClashHandler ClashAnswer(const NextFile& next, ClashMode clash, const WrittenOutputs* written) {
  if (!next.Free) return {};
  // base is copied, so next may go away before the handler is called; written is kept as a
  // pointer, so the set must live on, and names added to it later count.
  return [clash, base = next.Base, written](const std::string& taken) -> std::optional<std::string> {
    switch (clash) {
      case ClashMode::skip:
        return std::nullopt;
      case ClashMode::overwrite:
        if (written == nullptr || !written->contains(taken)) return taken;
        break;
      case ClashMode::ask:
      case ClashMode::serial:
        break;
    }
    return FirstFreeSerialPath(base);
  };
}

NextFile DecideOutput(std::string input, std::string output, ClashMode clash, const WrittenOutputs* written,
                      std::optional<std::uint64_t> needed, const FreeSpaceQuery& freeSpace, const WrittenOutputs* taken) {
  NextFile next;
  next.Input = std::move(input);
  next.Output = std::move(output);
  next.Base = next.Output;
  if (needed) {
    const std::size_t slash = next.Output.rfind('/');
    // "a.wav" gives ".", "/a.wav" gives "/" and "/x/a.wav" gives "/x".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : next.Output.substr(0, slash);
    if (TooLittleRoom(folder, *needed, freeSpace)) {
      next.Step = FileStep::diskFull;
      return next;
    }
  }
  next.Step = FileStep::convert;
  next.Free = !FileExists(next.Output) && (taken == nullptr || !taken->contains(next.Output));
  if (next.Free) return next;
  // Replacing the input by its own output would lose it before a byte is read.
  if ((clash == ClashMode::ask || clash == ClashMode::overwrite) && SameFile(next.Input, next.Output)) {
    next.Step = FileStep::sameAsInput;
    return next;
  }
  const auto serial = [&] {
    // When no serial name is left, Output stays the taken name and Free stays false.
    if (const std::optional<std::string> free = FirstFreeSerialPath(next.Base, 0, kSerialNumberEnd, nullptr, taken)) {
      next.Output = *free;
      next.Free = true;
      return;
    }
    next.Step = FileStep::noSerialName;
    TraceOut(NoSerialNameText(next.Output));
  };
  switch (clash) {
    case ClashMode::ask:
      next.Step = FileStep::askOverwrite;
      break;
    case ClashMode::overwrite:
      // A file this run did not write keeps the convert step with Free false, which means it is to
      // be replaced.
      if (written == nullptr || !written->contains(next.Output)) break;
      // Step and Kept are set before serial(), which changes Output and may turn the step into
      // noSerialName.
      next.Step = FileStep::writtenBefore;
      next.Kept = next.Output;
      serial();
      break;
    case ClashMode::skip:
      next.Step = FileStep::skippedExists;
      break;
    case ClashMode::serial:
      serial();
      break;
  }
  return next;
}

NextFile DecideNextFile(FileInfo& files, int index, ClashMode clash, const FreeSpaceQuery& freeSpace,
                        const WrittenOutputs* written, const WrittenOutputs* taken) {
  if (index < 0 || index >= files.Count) return {};
  files.MakeOutFileName(index);
  const std::string& input = files.Paths[static_cast<std::size_t>(index)];
  std::string name;
  files.GetFolderName(name, index);
  // The room is checked here against the listed size, so DecideOutput below gets no size: a second
  // query would deduct the file twice from a FreeSpaceBudget.
  if (CheckDiskFree(files, index, freeSpace)) {
    NextFile next;
    next.Step = FileStep::diskFull;
    next.Input = input;
    next.Name = std::move(name);
    next.Output = next.Base = files.OutPath;
    return next;
  }
  NextFile next = DecideOutput(input, files.OutPath, clash, written, std::nullopt, freeSpace, taken);
  next.Name = std::move(name);
  files.OutPath = next.Output;
  return next;
}

}  // namespace sonalt
