// The run-state questions over every combination of the raw run's state,
// the text or sine run's state and the question asked.

#include <gtest/gtest.h>

#include <array>

#include "app/run_state.h"

namespace sonalt {
namespace {

// Checks seven run-state predicates against a table of expected answers for all nine pairings of
// three raw-run states with three text-or-sine states. StateOf turns a pairing into the four flags
// that the predicates read, and the table is indexed in enumerator order. A second test goes the
// other way and has ReadRunState build those flags from the process-wide worker words and a
// copy-worker flag. It resets the shared words before and after changing them, because they
// outlive a single test.
enum class Raw { idle, copying, betweenFiles };
// ending: the worker has cleared WorkerBusy and not yet WorkerThread.
enum class TextOrSine { idle, running, ending };

// CopyWorkerDone is true when idle as well as between files, so RawRunActive is what tells these
// two apart. For example, betweenFiles with ending gives active true, done true, busy false and
// thread true.
RunState StateOf(Raw raw, TextOrSine other) {
  RunState s;
  s.RawRunActive = raw != Raw::idle;
  s.CopyWorkerDone = raw != Raw::copying;
  s.TextOrSineBusy = other == TextOrSine::running;
  s.TextOrSineThread = other != TextOrSine::idle;
  return s;
}

struct Question {
  const char* name;
  bool (*ask)(const RunState&);
  // answers[raw][textOrSine]
  std::array<std::array<bool, 3>, 3> answers;
};

// An empty {} row value-initializes to three false answers, so "closing waits for a copy" is true
// in the copying row alone.
TEST(RunStateTest, EveryQuestionInEveryState) {
  // answers: {raw idle, copying, between files} x {text/sine idle, running, ending}
  const Question kQuestions[] = {
      {"any run active", AnyRunActive, {{{false, true, true}, {true, true, true}, {true, true, true}}}},
      {"popup opens", MayOpenPopup, {{{true, false, false}, {false, false, false}, {true, false, false}}}},
      {"text or sine starts", MayStartTextOrSineRun, {{{true, false, false}, {true, false, false}, {true, false, false}}}},
      {"commands back after text or sine", MayEnableCommandsAfterTextOrSine, {{{true, true, true}, {}, {}}}},
      {"dialog ends (OK, close, Escape)", MayEndDialog, {{{true, false, false}, {true, false, false}, {true, false, false}}}},
      {"run timer takes the next file", MayTakeNextFile, {{{true, true, true}, {}, {true, true, true}}}},
      {"closing waits for a copy", CopyWorkerToStop, {{{}, {true, true, true}, {}}}},
  };
  // These two arrays must keep the order of the rows and columns of answers, since r and o index
  // both.
  constexpr Raw kRaw[] = {Raw::idle, Raw::copying, Raw::betweenFiles};
  constexpr TextOrSine kOther[] = {TextOrSine::idle, TextOrSine::running, TextOrSine::ending};
  for (const Question& q : kQuestions) {
    for (std::size_t r = 0; r < 3; ++r) {
      for (std::size_t o = 0; o < 3; ++o) {
        SCOPED_TRACE(testing::Message() << q.name << ", raw " << r << ", text/sine " << o);
        EXPECT_EQ(q.ask(StateOf(kRaw[r], kOther[o])), q.answers[r][o]);
      }
    }
  }
}

// The two reads expect opposite values for each of the four flags, so a flag stuck at one value
// fails in one of them.
TEST(RunStateTest, TheWordsAreReadAsTheyStand) {
  ResetProcessState();
  std::atomic<int> workerDone{0};
  RunState s = ReadRunState(true, workerDone);
  EXPECT_TRUE(s.RawRunActive);
  EXPECT_FALSE(s.CopyWorkerDone);
  EXPECT_FALSE(s.TextOrSineBusy);
  EXPECT_FALSE(s.TextOrSineThread);
  WorkerBusy = 1;
  WorkerThread = reinterpret_cast<Worker*>(&workerDone);  // any non-null worker
  workerDone = 1;
  s = ReadRunState(false, workerDone);
  EXPECT_FALSE(s.RawRunActive);
  EXPECT_TRUE(s.CopyWorkerDone);
  EXPECT_TRUE(s.TextOrSineBusy);
  EXPECT_TRUE(s.TextOrSineThread);
  ResetProcessState();
  EXPECT_TRUE(IsSineTimer(3, 3));
  EXPECT_FALSE(IsSineTimer(0, 0)) << "no sine timer";
  EXPECT_FALSE(IsSineTimer(3, 4));
}

}  // namespace
}  // namespace sonalt
