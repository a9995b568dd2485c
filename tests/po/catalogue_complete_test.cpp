// The English catalogue against every source text the program shows: each
// id of the three message tables, every text of the dialog templates, the
// menus, the dialog framework's own checks, the sine entry's checks and
// the command line's help. A text added in Japanese without its English
// fails here, by name.

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <set>
#include <string>
#include <vector>

#include "app/app_messages.h"
#include "cli/cli_messages.h"
#include "cli/command_line.h"
#include "core/sinetext/sine_entry.h"
#include "core/sinetext/sine_text.h"
#include "core/text/messages.h"
#include "platform/i18n/catalogue.h"
#include "platform/i18n/translation.h"
#include "platform/ui/data_exchange.h"
#include "resources/resources.h"

namespace sonalt {
namespace {

struct Source {
  std::string where;
  std::string text;
  std::string context = {};  // a msgctxt, for a text worded for its place
};

// Every value of a table's id enum that has a text. Scoped enums have int
// as their fixed type, so any int is a value; gaps are passed over, and the
// bound is far past any table's size.
template <class Id>
void AddTable(std::vector<Source>& out, const char* table) {
  for (int i = 0; i < 4096; ++i) {
    const std::string_view text = Text(static_cast<Id>(i));
    if (!text.empty()) out.push_back({std::string(table) + " id " + std::to_string(i), std::string(text)});
  }
}

template <class Id>
void AddCliTable(std::vector<Source>& out, const char* table) {
  for (int i = 0; i < 4096; ++i) {
    const std::string_view text = cli::Text(static_cast<Id>(i));
    if (!text.empty()) out.push_back({std::string(table) + " id " + std::to_string(i), std::string(text)});
  }
}

void AddTemplate(std::vector<Source>& out, const DialogTemplate& t) {
  const std::string where = "dialog " + std::to_string(t.id);
  // The captions that carry the version are the same in every language.
  if (t.caption.find(kVersionText) == std::string::npos) out.push_back({where + " caption", t.caption});
  for (const ControlTemplate& c : t.controls) {
    if (c.kind == ControlKind::Icon || c.kind == ControlKind::ComboBox || c.text.empty()) continue;
    if (c.text.find(kVersionText) != std::string::npos) continue;
    out.push_back({where + " control " + std::to_string(c.id), c.text});
  }
}

void AddHelp(std::vector<Source>& out, const CLI::App& app, const std::string& where) {
  if (!app.get_description().empty()) out.push_back({where, app.get_description()});
  for (const CLI::Option* option : app.get_options()) {
    out.push_back({where + " " + option->get_name(), option->get_description()});
    out.push_back({where + " " + option->get_name() + " group", option->get_group()});
  }
  for (const CLI::App* sub : app.get_subcommands([](const CLI::App*) { return true; })) {
    out.push_back({where + " " + sub->get_name() + " group", sub->get_group()});
    AddHelp(out, *sub, where + " " + sub->get_name());
  }
}

// CLI11's own words as the help shows them.
void AddHelpLabels(std::vector<Source>& out, const CLI::App& app) {
  const auto formatter = app.get_formatter();
  for (const char* key : {"Usage", "Positionals", "REQUIRED", "TEXT", "INT", "UINT", "FLOAT", "NONNEGATIVE"}) {
    out.push_back({std::string("help label ") + key, formatter->get_label(key)});
  }
  for (const char* key : {"OPTIONS", "SUBCOMMAND", "SUBCOMMANDS"}) {
    out.push_back({std::string("help label ") + key, formatter->get_label(key), std::string(cli::kUsageLineContext)});
  }
}

std::vector<Source> AllSources() {
  std::vector<Source> out;
  AddTable<MessageId>(out, "core");
  AddTable<AppMessageId>(out, "app");
  AddCliTable<cli::CliMessageId>(out, "cli");
  for (int id : {kAboutDialogId, kConvertDialogId, kTextTestDialogId}) AddTemplate(out, *FindDialogTemplate(id));
  out.push_back({"popup menu", std::string(kTextTestMenuText)});
  out.push_back({"system menu", *LoadString(kAboutMenuStringId)});
  out.push_back({"data exchange", std::string(kNotAnIntegerText)});
  out.push_back({"data exchange range", std::string(kRangeMessagePattern)});
  for (std::string_view text : {kNotDigitsText, kOutputFrequencyTooLongText, kSamplingFrequencyTooLongText,
                                kOutputTimeInvalidText, kVolumeNotNumberText, kVolumeRangeText}) {
    out.push_back({"sine entry", std::string(text)});
  }
  for (std::string_view text : {kSineTextDoneText, kSineTextFailedText, kSineTextStoppedText, kSineTextInUseText}) {
    out.push_back({"sine run", std::string(text)});
  }
  CLI::App app;
  int exitCode = 0;
  cli::SetUpCommandLine(app, exitCode);
  AddHelp(out, app, "sonalt-cli");
  AddHelpLabels(out, app);
  return out;
}

Catalogue English() {
  std::optional<Catalogue> catalogue = Catalogue::Load(CataloguePath(SONALT_LOCALE_BUILD_DIR, Language::english));
  if (!catalogue) throw std::runtime_error("the English catalogue of the build tree does not load");
  return std::move(*catalogue);
}

// As a .po file writes it, so a failure can be pasted into po/en.po.
std::string PoString(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    if (ch == '\n') {
      out += "\\n";
    } else if (ch == '"' || ch == '\\') {
      out += '\\';
      out += ch;
    } else if (ch == '\t') {
      out += "\\t";
    } else {
      out += ch;
    }
  }
  return out + "\"";
}

std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(EnglishCatalogue, HasEverySourceText) {
  // The sources are read in the source language.
  ASSERT_TRUE(UseLanguage(Language::japanese));
  const std::vector<Source> sources = AllSources();
  ASSERT_GT(sources.size(), 100u);
  const Catalogue english = English();
  std::set<std::string> seen;
  for (const Source& s : sources) {
    // gettext keys a text of a context as context, EOT, text.
    const std::string key = s.context.empty() ? s.text : s.context + '\x04' + s.text;
    if (!seen.insert(key).second) continue;
    const std::string_view translation = english.Find(key);
    EXPECT_FALSE(translation.empty()) << s.where << " has no English:\n"
                                      << (s.context.empty() ? "" : "msgctxt " + PoString(s.context) + "\n")
                                      << "msgid " << PoString(s.text);
    if (translation.empty()) continue;
    // Formatting replaces "%s" in order; Qt's "%1" the same way.
    EXPECT_EQ(Count(translation, "%s"), Count(s.text, "%s")) << s.where << ": " << translation;
    // A trailing line break ends a status or trace line; keep it.
    EXPECT_EQ(translation.ends_with('\n'), s.text.ends_with('\n')) << s.where << ": " << translation;
  }
}

TEST(EnglishCatalogue, IsWhatTheLayerShows) {
  ASSERT_TRUE(UseLanguage(Language::english, SONALT_LOCALE_BUILD_DIR));
  EXPECT_EQ(Text(MessageId::runCompleted), English().Find("実行完了しました"));
  EXPECT_NE(Text(MessageId::runCompleted), "実行完了しました");
  EXPECT_EQ(Translate("no such source text"), "no such source text");
  ASSERT_TRUE(UseLanguage(Language::japanese));
  EXPECT_EQ(Text(MessageId::runCompleted), "実行完了しました");
}

}  // namespace
}  // namespace sonalt
