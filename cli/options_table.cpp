// sonalt-cli-options: prints sonalt-cli's command line as a table, read at
// build time to make the shell completions, so that an option exists in one
// place only (where its command sets it up). One line per entry, fields
// separated by tabs:
//   command  <tab> subcommand name  <tab> -        <tab>          <tab> description
//   option   <tab> subcommand or -  <tab> names    <tab> argument <tab> description
//   argument <tab> subcommand or -  <tab> name     <tab> argument <tab> description
// names are comma-separated (-o,--out-dir); argument is "none" for a flag,
// "dir" or "file" for a path, "choice:a b c" for a fixed set, else "text".
// The descriptions are English, as the shells' completion menus are; the
// table is not made without the English catalogue.

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "cli/command_line.h"
#include "platform/i18n/translation.h"

namespace {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n') c = ' ';
  }
  return text;
}

std::string Names(const CLI::Option& option) {
  std::string names;
  for (const std::string& s : option.get_snames()) names += (names.empty() ? "-" : ",-") + s;
  for (const std::string& l : option.get_lnames()) names += (names.empty() ? "--" : ",--") + l;
  return names;
}

// The choices CLI11 shows as "TYPE:{a,b,c}".
std::string Argument(const CLI::Option& option) {
  if (option.get_expected_max() == 0) return "none";
  const std::string type = option.get_type_name();
  const auto open = type.find('{');
  const auto close = type.find('}', open);
  if (open != std::string::npos && close != std::string::npos) {
    std::string choices = type.substr(open + 1, close - open - 1);
    for (char& c : choices) {
      if (c == ',') c = ' ';
    }
    return "choice:" + choices;
  }
  if (!option.nonpositional()) return "file";
  const std::string name = option.get_name(false, true);
  if (name.size() >= 4 && name.compare(name.size() - 4, 4, "-dir") == 0) return "dir";
  return "text";
}

void PrintOptions(const CLI::App& app, const std::string& command) {
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;  // hidden
    if (option->nonpositional()) {
      std::printf("option\t%s\t%s\t%s\t%s\n", command.c_str(), Names(*option).c_str(),
                  Argument(*option).c_str(), OneLine(option->get_description()).c_str());
    } else {
      std::printf("argument\t%s\t%s\t%s\t%s\n", command.c_str(), option->get_name().c_str(),
                  Argument(*option).c_str(), OneLine(option->get_description()).c_str());
    }
  }
}

}  // namespace

int main() {
  if (!sonalt::UseLanguage(sonalt::Language::english)) {
    std::fprintf(stderr, "sonalt-cli-options: the English catalogue is not found\n");
    return 1;
  }
  CLI::App app;
  int exitCode = 0;
  sonalt::cli::SetUpCommandLine(app, exitCode);
  PrintOptions(app, "-");
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    std::printf("command\t%s\t-\t\t%s\n", sub->get_name().c_str(), OneLine(sub->get_description()).c_str());
    PrintOptions(*sub, sub->get_name());
  }
  return 0;
}
