#pragma once
// sonalt-cli guess: the ranked readings of each file's bytes (core/guess),
// each with the options that convert or play it; and the guess that
// convert --guess and play --guess take in place of their format options.
// The sample rate is never guessed: it stays the user's --rate.

#include <CLI/CLI.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "cli/console.h"
#include "cli/wave_options.h"
#include "core/guess/guess.h"
#include "core/text/json_writer.h"

namespace sonalt::cli {

void AddGuessCommand(CLI::App& app, int& exitCode);

// Adds --guess to convert or play.
void AddGuessFlag(CLI::App& cmd, bool& guess);

// --guess with a format option given on cmd: says so and returns false.
bool GuessAlone(const CLI::App& cmd, const Console& console);

// The best reading of path from skip on (at most length bytes), printed on
// standard error; none, with the reason printed, when the file cannot be
// read or nothing in it sounds like a signal.
std::optional<Reading> GuessedReading(const std::string& path, std::uint64_t skip,
                                      std::optional<std::uint64_t> length, const Console& console);

// Sets the format options, the bit delay and the skip to the reading's.
void ApplyReading(const Reading& reading, WaveOptions& wave, std::string& offsetBits, std::uint64_t& skip);

// The JSON object of one reading (guess's hypotheses, scan's regions).
void WriteReadingJson(JsonWriter& json, const Reading& reading, double score);

}  // namespace sonalt::cli
