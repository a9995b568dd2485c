#include "cli/cli_messages.h"

namespace sonalt::cli {

namespace {

std::string_view SourceText(CliMessageId id) {
  switch (id) {
    case CliMessageId::outputExistsSkipped: return "sonalt-cli: %s exists; %s skipped";
    case CliMessageId::textOutputExistsSkipped: return "sonalt-cli: %s exists; skipped";
    case CliMessageId::adpcmNeedsStereo:
      return "sonalt-cli: 4 bit is ADPCM, which exists only as stereo; use --channels stereo or --bits 8|16";
    case CliMessageId::transferRateOutside:
      return "sonalt-cli: the transfer rate %s is outside 1000..800000; give --byte-rate or another --rate";
    case CliMessageId::headerRefused: return "sonalt-cli: the header cannot describe these settings";
    case CliMessageId::noReadBuffer: return "Cannot get memory area";
    case CliMessageId::currentFolderUnreadable:
      return "sonalt-cli: the current folder cannot be read (%s); give the output folder with -o";
    case CliMessageId::playing: return "playing %s";
    case CliMessageId::playStopped: return "sonalt-cli: stopped";
    case CliMessageId::playRefused: return "sonalt-cli: %s cannot be played with these settings";
    case CliMessageId::cannotPlay: return "sonalt-cli: %s (%s)";
    case CliMessageId::ownOutputKept:
      return "sonalt-cli: warning: %s was written earlier in this run and is kept; this file goes to %s";
  }
  return {};
}

}  // namespace

std::string_view Text(CliMessageId id) { return Translate(SourceText(id)); }

std::string HelpText(std::string_view source) { return std::string(Translate(source)); }

}  // namespace sonalt::cli
