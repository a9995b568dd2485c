#pragma once
// The diagnostic trace sink. Trace lines (those beginning with "※" or "●",
// the header dump) are formatted by their callers and handed here. By
// default they are discarded; this is the one place to turn tracing on:
// set SONALT_TRACE=1 in the environment to have them on standard error, or
// install a sink (tests capture lines that way).

#include <string_view>

namespace sonalt {

using TraceSink = void (*)(std::string_view text);

void TraceOut(std::string_view text);

// False while lines are discarded: callers skip formatting them.
bool TraceEnabled();

// Installs sink (nullptr restores the default) and returns the previous one.
// Meant to be called while no worker thread runs.
TraceSink SetTraceSink(TraceSink sink);

}  // namespace sonalt
