#include "cli/stop_signals.h"

#include <cassert>

namespace sonalt::cli {

namespace {

constexpr int kStopSignals[3] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kMaxWords = 4;

// Only lock-free atomics may be stored from a handler.
static_assert(std::atomic<int>::is_always_lock_free);
static_assert(std::atomic<std::atomic<int>*>::is_always_lock_free);

std::atomic<int> g_signal{0};
std::atomic<std::atomic<int>*> g_words[kMaxWords];

extern "C" void OnStopSignal(int signal) {
  g_signal.store(signal);
  for (auto& word : g_words) {
    if (std::atomic<int>* w = word.load()) w->store(1);
  }
}

}  // namespace

StopSignals::StopSignals() {
  g_signal.store(0);
  for (auto& word : g_words) word.store(nullptr);
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Blocking calls go on after the store; the runs look at their words.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < 3; ++i) {
    sigaction(kStopSignals[i], nullptr, &previous[i]);
    // An ignored signal stays ignored: under nohup a hang-up must not stop
    // the run, nor Ctrl-C one started in the background by a script.
    if (previous[i].sa_handler == SIG_IGN) continue;
    sigaction(kStopSignals[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (int i = 0; i < 3; ++i) sigaction(kStopSignals[i], &previous[i], nullptr);
  for (auto& word : g_words) word.store(nullptr);
}

void StopSignals::Follow(std::atomic<int>& word) {
  for (auto& slot : g_words) {
    std::atomic<int>* expected = nullptr;
    if (!slot.compare_exchange_strong(expected, &word)) continue;
    // A signal between the two lines sets it twice, never not at all.
    if (g_signal.load() != 0) word.store(1);
    return;
  }
  assert(false && "StopSignals follows at most four words");
}

int StopSignals::Received() const { return g_signal.load(); }

}  // namespace sonalt::cli
