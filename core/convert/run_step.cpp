/*
 * Settles one list entry in a fixed order: name the output, check the space, then look for a
 * clash. Each stage may end the decision early, and only a taken name reaches the switch over
 * ClashMode. files.OutPath is working state that the serial search may replace, so next.Output is
 * copied again after it.
 */
#include "core/convert/run_step.h"

#include "core/text/messages.h"
#include "core/text/trace.h"
#include "platform/sys/fs.h"

namespace sonalt {

std::string NoSerialNameText(const std::string& path) { return std::string(Text(MessageId::noSerialName)) + path + "\n"; }

std::string SameAsInputText(const std::string& path) { return TextWith(MessageId::outputIsInput, path); }

NextFile DecideNextFile(FileInfo& files, int index, ClashMode clash, const FreeSpaceQuery& freeSpace,
                        const WrittenOutputs* written) {
  NextFile next;
  if (index < 0 || index >= files.Count) return next;
  files.MakeOutFileName(index);
  next.Input = files.Paths[static_cast<std::size_t>(index)];
  files.GetFolderName(next.Name, index);
  next.Output = files.OutPath;
  if (CheckDiskFree(files, index, freeSpace)) {
    next.Step = FileStep::diskFull;
    return next;
  }
  next.Step = FileStep::convert;
  if (!FileExists(files.OutPath)) return next;
  // Replacing the input by its own output would lose it before a byte is read.
  if ((clash == ClashMode::ask || clash == ClashMode::overwrite) && SameFile(next.Input, files.OutPath)) {
    next.Step = FileStep::sameAsInput;
    return next;
  }
  switch (clash) {
    case ClashMode::ask:
      next.Step = FileStep::askOverwrite;
      break;
    case ClashMode::overwrite:
      // Without a record, or for a name this run has not written, the step stays convert and the
      // old file is replaced.
      if (written == nullptr || !written->contains(files.OutPath)) break;
      next.Step = FileStep::writtenBefore;
      // Saved before MakeSerialName puts the new name into OutPath.
      next.Kept = files.OutPath;
      if (files.MakeSerialName() == 0) {
        next.Step = FileStep::noSerialName;
        TraceOut(NoSerialNameText(files.OutPath));
      }
      next.Output = files.OutPath;
      break;
    case ClashMode::skip:
      next.Step = FileStep::skippedExists;
      break;
    case ClashMode::serial:
      // On failure OutPath is unchanged, so the trace and Output both name the path that was
      // taken.
      if (files.MakeSerialName() == 0) {
        next.Step = FileStep::noSerialName;
        TraceOut(NoSerialNameText(files.OutPath));
      }
      next.Output = files.OutPath;
      break;
  }
  return next;
}

}  // namespace sonalt
