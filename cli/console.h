#pragma once
// Where sonalt-cli's texts go: everything on standard error, so standard
// output stays free for the names of the files written (or JSON). -q keeps
// only the errors. Each message starts "sonalt-cli: FILE: ", as
// command-line tools write them; the lines of a message box follow as they
// are.

#include <string>
#include <string_view>

namespace sonalt::cli {

// Exit status of every subcommand.
inline constexpr int kExitOk = 0;          // every file was written
inline constexpr int kExitFileFailed = 1;  // a file was skipped or failed
inline constexpr int kExitUsage = 2;       // bad usage or refused settings; nothing written

class Console {
 public:
  explicit Console(bool quiet, bool json = false) : errorsOnly(quiet), asJson(json) {}

  // A message of the system (the dialog's message boxes): always shown.
  // file, when given, is the file it is about.
  void Error(std::string_view text) const { Error({}, text); }
  void Error(std::string_view file, std::string_view text) const;
  // Status texts; silent with -q.
  void Info(std::string_view text) const { Info({}, text); }
  void Info(std::string_view file, std::string_view text) const;
  // A status text that is no file's cause (a file's progress label): as
  // Info, but never among the messages TakeMessages gives.
  void Status(std::string_view text) const;
  // A result line on standard output (the name of a file written); silent
  // with -q, and with --json, where the objects say it.
  void Result(std::string_view text) const;
  // One JSON object on its line of standard output; shown even with -q:
  // it is the run's data, not a status.
  void Json(std::string_view object) const;

  bool Quiet() const { return errorsOnly; }
  bool JsonOutput() const { return asJson; }

  // The texts of the messages since the last call (without the program's
  // prefix, several joined by "; "), and forgets them: the cause a JSON
  // object gives for its file.
  std::string TakeMessages() const;
  // Forgets the messages so far (the status line of a file starting).
  void ForgetMessages() const { messages.clear(); }

  // Flushes standard output: 0 when everything written there (result
  // lines, help, version) reached it, else the errno of the first failure.
  static int FinishStandardOutput();

 private:
  void Remember(std::string_view file, std::string_view text) const;

  bool errorsOnly;
  bool asJson;
  mutable std::string messages;
};

// text as standard error shows it: "sonalt-cli: " (once, whether the text
// has it or not), then "file: " when a file is given, then the text. A
// message box's "[ path ]" first line becomes the file when none is given,
// and is dropped when it names the given one.
std::string MessageLine(std::string_view file, std::string_view text);

}  // namespace sonalt::cli
