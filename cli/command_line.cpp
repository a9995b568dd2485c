#include "cli/command_line.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_messages.h"
#include "cli/convert_command.h"
#include "cli/info_command.h"
#include "cli/guess_command.h"
#include "cli/scan_command.h"
#include "cli/restore_command.h"
#include "cli/play_command.h"
#include "cli/sine_command.h"
#include "cli/text_command.h"
#include "resources/version.h"

namespace sonalt::cli {

namespace {

// Terminal columns of UTF-8 text: two for the wide characters of CJK and
// the full-width forms, one for the rest.
std::size_t Columns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) code = (code << 6) | (text[i + k] & 0x3F);
    const bool wide = (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
                      (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
                      (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
                      (code >= 0xFFE0 && code <= 0xFFE6) || code >= 0x20000;
    columns += wide ? 2 : 1;
    i += length;
  }
  return columns;
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : between) + part;
  return out;
}

// CLI11's own words in the interface's language. A type name is shown by
// its word and its range, choices or check ("UINT:UINT in [0 - 16]" reads
// "UINT:[0 - 16]"), each in the interface's language where CLI11 has words.
class HelpFormatter final : public CLI::Formatter {
 public:
  HelpFormatter() {
    label("Usage", HelpText("使用法"));
    // The usage line's placeholders, worded apart from the headings.
    label("OPTIONS", HelpText(kUsageLineContext, "オプション"));
    label("SUBCOMMAND", HelpText(kUsageLineContext, "コマンド"));
    label("SUBCOMMANDS", HelpText(kUsageLineContext, "コマンド"));
    label("Positionals", HelpText("引数"));
    label("REQUIRED", HelpText("必須"));
    label("TEXT", HelpText("文字列"));
    label("INT", HelpText("整数"));
    label("UINT", HelpText("符号なし整数"));
    label("FLOAT", HelpText("実数"));
    label("NONNEGATIVE", HelpText("0以上"));
  }

  // As CLI11 lays it out, but padded by columns, not bytes: a Japanese
  // character takes three bytes and two columns.
  std::string make_option(const CLI::Option* opt, bool is_positional) const override {
    const std::string name = "  " + make_option_name(opt, is_positional) + make_option_opts(opt);
    const std::string description = make_option_desc(opt);
    const std::size_t width = get_column_width();
    const std::size_t columns = Columns(name);
    std::string out = name;
    if (description.empty()) return out + "\n";
    if (columns >= width) {
      out += "\n" + std::string(width, ' ');
    } else {
      out += std::string(width - columns, ' ');
    }
    for (const char c : description) {
      out += c;
      if (c == '\n') out += std::string(width, ' ');
    }
    return out + "\n";
  }

  std::string make_option_opts(const CLI::Option* opt) const override {
    if (!opt->get_option_text().empty() || opt->get_type_size() == 0) return CLI::Formatter::make_option_opts(opt);
    std::string out;
    if (!opt->get_type_name().empty()) out += " " + TypeText(opt->get_type_name());
    if (!opt->get_default_str().empty()) out += "=" + opt->get_default_str();
    if (opt->get_expected_max() == CLI::detail::expected_max_vector_size) {
      out += " ...";
    } else if (opt->get_expected_min() > 1) {
      out += " x " + std::to_string(opt->get_expected());
    }
    if (opt->get_required()) out += " " + get_label("REQUIRED");
    return out;
  }

 private:
  // "WORD", "WORD:{a,b}" or "WORD:WORD in [a - b]".
  std::string TypeText(const std::string& type) const {
    const std::size_t colon = type.find(':');
    const std::string word = type.substr(0, colon);
    if (colon == std::string::npos) return get_label(word);
    std::string rest = type.substr(colon + 1);
    // "WORD:TYPE in [a - b]": the range alone.
    if (const std::size_t in = rest.find(" in ["); in != std::string::npos) rest.erase(0, in + 4);
    return get_label(word) + ":" + get_label(rest);
  }
};

// A refused command line in our words, CLI11's own as the detail; then
// where its help is.
std::string UsageFailure(const CLI::App* app, const CLI::Error& e) {
  // By its type: CLI11 names some errors by the subcommand that raised them.
  const bool required = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr;
  const std::string detail = e.what();
  const std::vector<std::string> extras = app->remaining(true);
  std::string text;
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr || (required && !extras.empty())) {
    // An unknown word in place of the command is left over, not missing.
    text = FormatText(Text(CliMessageId::usageUnknownArguments), {Joined(extras, " ")});
  } else if (required && app->get_subcommands().empty()) {
    std::vector<std::string> commands;
    for (const CLI::App* sub : app->get_subcommands([](const CLI::App*) { return true; })) commands.push_back(sub->get_name());
    text = FormatText(Text(CliMessageId::usageNoCommand), {Joined(commands, ", ")});
  } else if (required) {
    text = FormatText(Text(CliMessageId::usageMissingArgument), {detail});
  } else if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr ||
             dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    text = FormatText(Text(CliMessageId::usageBadValue), {detail});
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    text = FormatText(Text(CliMessageId::usageValueCount), {detail});
  } else {
    text = FormatText(Text(CliMessageId::usageInvalid), {detail});
  }
  std::string command = "sonalt-cli";
  for (const CLI::App* sub : app->get_subcommands()) command += " " + sub->get_name();
  return text + "\n" + FormatText(Text(CliMessageId::usageSeeHelp), {command}) + "\n";
}

// What each option's value is, as the help and the manuals name it; a
// name missing here keeps CLI11's word for its type. Words in capitals
// are the same in every language, as in the manuals.
struct ValueName {
  const char* option;  // its long name
  const char* value;
};
constexpr ValueName kValueNames[] = {
    {"channels", "CHANNELS"}, {"bits", "BITS"},        {"encoding", "ENCODING"}, {"rate", "HZ"},
    {"byte-rate", "BYTES/S"}, {"out-dir", "DIR|FILE"},   {"on-exists", "MODE"},    {"offset-bits", "BITS"},
    {"skip", "BYTES"},        {"length", "BYTES"},       {"rf64", "WHEN"},         {"volume", "PERCENT"},
    {"freq", "HZ"},           {"phase", "DEGREES"},      {"time", "SECONDS"},      {"start", "SECONDS"},
    {"container", "TYPE"},    {"byte-order", "ORDER"},
};

void NameValues(CLI::App& cmd) {
  for (CLI::Option* option : cmd.get_options()) {
    if (!option->nonpositional()) {
      option->type_name("");  // its name says what it is: FILE, OUTPUT
      continue;
    }
    // A value that is one of a set is named by the set ({stereo,mono,1,...}).
    if (option->get_type_name().starts_with("{")) continue;
    for (const ValueName& name : kValueNames) {
      if (option->check_lname(name.option)) option->type_name(name.value);
    }
    // An option of a command added later and missing above: a value, at least not "TEXT".
    if (option->get_type_name().starts_with("TEXT")) option->type_name("VALUE");
  }
}

// The examples that end each command's help; the program's own lists a few
// of every command.
struct Examples {
  const char* command;
  const char* text;
};
constexpr Examples kExamples[] = {
    {"", "例:\n"
         "  sonalt-cli convert data.bin                  data.bin を New_data.wav に\n"
         "  sonalt-cli convert -r -o out/ folder/        フォルダの木を out/ の下に同じ形で\n"
         "  sonalt-cli restore New_data.wav              New_data.raw に戻す\n"
         "  sonalt-cli info --json New_data.wav          WAVの宣言をJSONで\n"
         "  sonalt-cli play --bits 8 data.bin            変換したものを聴く"},
    {"convert", "例:\n"
                "  sonalt-cli convert data.bin\n"
                "  sonalt-cli convert --bits 8 --channels mono --rate 8000 -o out.wav data.bin\n"
                "  sonalt-cli convert -r --dry-run -o out/ folder/\n"
                "  sonalt-cli convert --json *.bin | jq -r .output\n"
                "  cat data.bin | sonalt-cli convert -o - - > data.wav"},
    {"restore", "例:\n"
                "  sonalt-cli restore New_data.wav\n"
                "  sonalt-cli restore -o data.bin New_data.wav\n"
                "  sonalt-cli convert -o - data.bin | sonalt-cli restore -o - - > same.bin"},
    {"text", "例:\n"
             "  sonalt-cli text samples.txt\n"
             "  sonalt-cli text --channels mono --bits 16 -o out/ *.txt\n"
             "  sonalt-cli text -r --dry-run -o out/ texts/\n"
             "  sonalt-cli text -r --json texts/ | jq -r .output"},
    {"sine", "例:\n"
             "  sonalt-cli sine --freq 1000 --time 2 tone.txt && sonalt-cli text tone.txt"},
    {"play", "例:\n"
             "  sonalt-cli play --bits 8 --channels mono data.bin\n"
             "  sonalt-cli play --start 30 data.bin"},
    {"guess", "例:\n"
              "  sonalt-cli guess data.bin\n"
              "  sonalt-cli guess -r --json --top 1 folder/"},
    {"scan", "例:\n"
             "  sonalt-cli scan data.bin\n"
             "  sonalt-cli scan -r --json folder/ | jq -c .regions"},
    {"info", "例:\n"
             "  sonalt-cli info New_data.wav\n"
             "  sonalt-cli info --json *.wav | jq .frames"},
};

void AddExamples(CLI::App& cmd) {
  for (const Examples& examples : kExamples) {
    if (cmd.get_name() == examples.command) cmd.footer("\n" + HelpText(examples.text));
  }
}

}  // namespace

void AddVerbosityFlags(CLI::App& cmd, bool& quiet) {
  // Taken as they come: the last of -q and -v wins, as a script that
  // appends -v to a quiet default expects.
  cmd.add_flag_callback("-q,--quiet", [&quiet] { quiet = true; }, HelpText("エラーだけを表示します"))
      ->trigger_on_parse();
  cmd.add_flag_callback("-v,--verbose", [&quiet] { quiet = false; },
                        HelpText("進み具合と結果も表示します（既定。-q を打ち消します）"))
      ->trigger_on_parse();
}

void AddScriptOptions(CLI::App& cmd, ScriptOptions& options, bool writes) {
  cmd.add_flag("-r,--recursive", options.Recursive,
               writes ? HelpText("フォルダをたどり、中のファイルをすべて処理します（フォルダへのシンボリックリンクはたどりません）。出力は -o のフォルダの下に同じ形で作ります")
                      : HelpText("フォルダをたどり、中のファイルをすべて処理します（フォルダへのシンボリックリンクはたどりません）"));
  cmd.add_flag("--hidden", options.Hidden, HelpText("-r で . で始まる名前のファイルとフォルダも処理します"));
  if (!writes) return;
  cmd.add_flag("--json", options.Json,
               HelpText("ファイルごとにJSONオブジェクトを1行、標準出力に書きます（入力、出力、結果、理由、サイズ、形式）。メッセージは標準エラー出力のままです"));
  cmd.add_flag("--dry-run", options.DryRun,
               HelpText("名前、連番、断り、空き容量をすべて決めて表示し、何も書きません"));
}

void SetUpCommandLine(CLI::App& app, int& exitCode, std::string_view only) {
  // The usage line names the program, not the path it was started by.
  app.name("sonalt-cli");
  // Set before the subcommands are added: they take the program's.
  app.formatter(std::make_shared<HelpFormatter>());
  app.option_defaults()->group(HelpText("オプション"));
  app.set_help_flag("-h,--help", HelpText("このヘルプを表示して終了します"));
  app.failure_message(UsageFailure);
  app.description(HelpText("sonalt-cli: 任意のファイルのバイト列をコマンドラインからWAVファイルにします"));
  app.set_version_flag("-V,--version", "sonalt-cli " + std::string(kVersionText),
                       HelpText("プログラム名とバージョンを表示して終了します"));
  app.require_subcommand(1);
  struct Command {
    std::string_view Name;
    void (*Add)(CLI::App&, int&);
  };
  static constexpr Command kCommands[] = {
      {"convert", AddConvertCommand}, {"restore", AddRestoreCommand}, {"text", AddTextCommand},
      {"sine", AddSineCommand},       {"play", AddPlayCommand},       {"info", AddInfoCommand},
      {"guess", AddGuessCommand},     {"scan", AddScanCommand},
  };
  const bool known = std::any_of(std::begin(kCommands), std::end(kCommands), [&](const Command& c) { return c.Name == only; });
  for (const Command& c : kCommands)
    if (!known || c.Name == only) c.Add(app, exitCode);
  AddExamples(app);
  for (CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    NameValues(*sub);
    AddExamples(*sub);
    sub->group(HelpText("コマンド"));
    // A subcommand makes its help flag before it takes the option defaults.
    if (CLI::Option* help = sub->get_help_ptr()) help->group(HelpText("オプション"));
  }
}

}  // namespace sonalt::cli
