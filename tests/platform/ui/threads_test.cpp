// Workers and the UI thread: Invoke runs on the UI thread and waits, Post
// runs later in order, and a UI thread waiting for a worker keeps serving
// it, so the two never deadlock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/headless/headless_host.h"
#include "platform/ui/worker.h"
#include "tests/platform/ui/test_layout.h"

namespace sonalt {
namespace {

using namespace std::chrono_literals;
using namespace testing_layout;

// Generous: only reached when a wait is broken.
constexpr auto kBroken = 30s;

// The thread that runs the test also builds the host and acts as the UI thread; the bodies passed
// to Invoke and Post are expected to run on it.
class ThreadsTest : public testing::Test {
 protected:
  ThreadsTest() { host.OpenWindow(dialog); }
  HeadlessHost host;
  Dialog dialog{Layout(), host};
};

// The vector needs no lock, as the bodies passed to Invoke all run on the UI thread. If the wait
// did not serve requests, the worker would block in its first Invoke while the UI thread waited
// for it, until kBroken ran out.
TEST_F(ThreadsTest, WaitingForAWorkerServesItsInvokes) {
  auto* progress = dialog.Item<ProgressBar>(kProgress);
  std::vector<std::thread::id> ranOn;
  Worker worker(host);
  ASSERT_TRUE(worker.Start([&] {
    for (int pos = 1; pos <= 100; ++pos) {
      host.Invoke([&, pos] {
        ranOn.push_back(std::this_thread::get_id());
        progress->SetPos(pos);
      });
    }
  }));
  ASSERT_TRUE(host.WaitForWorker(worker, kBroken));
  EXPECT_FALSE(worker.Joinable());
  EXPECT_EQ(progress->GetPos(), 100);
  ASSERT_EQ(ranOn.size(), 100u);
  for (const std::thread::id id : ranOn) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST_F(ThreadsTest, AWorkerAsksTheUserThroughInvokeAndGetsTheAnswer) {
  host.AnswerMessageBox(IDYES);
  std::atomic<int> answer{0};
  Worker worker(host);
  worker.Start([&] {
    // A plain int is enough, because Invoke returns only after its body has run.
    int got = 0;
    host.Invoke([&] { got = host.MessageBox("上書きしますか？", MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2); });
    answer = got;
  });
  ASSERT_TRUE(host.WaitForWorker(worker, kBroken));
  EXPECT_EQ(answer, IDYES);
}

// Queuing the request and waiting would hang here, since the UI thread is the one that would have
// to serve it.
TEST_F(ThreadsTest, InvokeOnTheUiThreadRunsAtOnce) {
  bool ran = false;
  host.Invoke([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(host.PendingCount(), 0u);
}

TEST_F(ThreadsTest, PostedRequestsRunLaterInOrderStepByStep) {
  std::vector<int> order;
  host.Post([&] { order.push_back(1); });
  host.Post([&] {
    order.push_back(2);
    host.Post([&] { order.push_back(4); });  // queued while draining
  });
  host.Post([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(host.PendingCount(), 3u);
  EXPECT_TRUE(host.ProcessOne());
  EXPECT_EQ(order, std::vector<int>{1});
  // Counts 3, not 2: the request that pushes 4 is queued while this call is draining, and the same
  // call still serves it.
  EXPECT_EQ(host.ProcessPending(), 3);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_FALSE(host.ProcessOne());
}

TEST_F(ThreadsTest, RunUntilServesTheQueueUntilThePredicateHolds) {
  std::atomic<bool> release{false};
  // Needs no atomic: the posted body changes it and the predicate reads it, both on the UI thread.
  int posted = 0;
  Worker worker(host);
  worker.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
    host.Post([&] { ++posted; });
  });
  // The worker cannot post before it is released, so this call has to run into its timeout.
  EXPECT_FALSE(host.RunUntil([&] { return posted == 1; }, 20ms));
  release = true;
  EXPECT_TRUE(host.RunUntil([&] { return posted == 1; }, kBroken));
  ASSERT_TRUE(host.WaitForWorker(worker, kBroken));
}

TEST_F(ThreadsTest, AWaitWithATimeoutLeavesARunningWorkerAlone) {
  std::atomic<bool> release{false};
  Worker worker(host);
  ASSERT_TRUE(worker.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  }));
  EXPECT_FALSE(worker.Start([] {}));  // one thread at a time
  // A timeout only ends the wait. The worker keeps its thread, and Start is refused until a later
  // wait succeeds and joins it.
  EXPECT_FALSE(host.WaitForWorker(worker, 10ms));
  EXPECT_TRUE(worker.IsRunning());
  release = true;
  EXPECT_TRUE(host.WaitForWorker(worker, kBroken));
  EXPECT_TRUE(worker.IsFinished());
  EXPECT_TRUE(worker.Start([] {}));  // joined: free for the next run
  EXPECT_TRUE(host.WaitForWorker(worker, kBroken));
}

// The message box has no scripted answer, so it throws on the UI thread and the exception leaves
// WaitForWorker there. The worker's Invoke still returns and it carries on. The second wait is
// needed because the first was left before the worker was joined.
TEST_F(ThreadsTest, AFailingInvokeSurfacesOnTheUiThreadAndFreesTheWorker) {
  std::atomic<bool> workerWentOn{false};
  Worker worker(host);
  worker.Start([&] {
    host.Invoke([&] { host.MessageBox("unexpected"); });
    workerWentOn = true;
  });
  EXPECT_THROW(host.WaitForWorker(worker, kBroken), HeadlessScriptError);
  ASSERT_TRUE(host.WaitForWorker(worker, kBroken));
  EXPECT_TRUE(workerWentOn);
}

class TickingDialog : public Dialog {
 public:
  explicit TickingDialog(Host& owner) : Dialog(Layout(), owner) { MessageMapFor(this).Timer(&TickingDialog::OnTimer); }
  std::vector<unsigned> ticks;

 private:
  // Stops its own timer from inside the third tick, so a fourth entry would mean a tick delivered
  // after KillTimer.
  void OnTimer(unsigned id) {
    ticks.push_back(id);
    if (ticks.size() == 3) KillTimer(id);
  }
};

TEST(HeadlessRealTimeTimers, RunUntilDeliversTicksButAWaitForAWorkerDoesNot) {
  HeadlessHost host;
  host.SetRealTimeTimers(true);
  TickingDialog dialog(host);
  host.OpenWindow(dialog);
  ASSERT_EQ(dialog.SetTimer(5, 1), 5u);

  std::atomic<bool> release{false};
  Worker worker(host);
  worker.Start([&] {
    while (!release) std::this_thread::sleep_for(1ms);
  });
  // The timer has a 1 ms period, so ticks fall due many times during these 30 ms. None may reach
  // the dialog, because waiting for a worker serves the worker's requests but not timers.
  EXPECT_FALSE(host.WaitForWorker(worker, 30ms));
  EXPECT_TRUE(dialog.ticks.empty());
  release = true;
  ASSERT_TRUE(host.WaitForWorker(worker, kBroken));

  EXPECT_TRUE(host.RunUntil([&] { return dialog.ticks.size() == 3; }, kBroken));
  EXPECT_FALSE(dialog.HasTimer(5));
  // Runs on for another 20 ms to show that the stopped timer delivers nothing more, so this call
  // must time out.
  EXPECT_FALSE(host.RunUntil([&] { return dialog.ticks.size() > 3; }, 20ms));
  EXPECT_EQ(dialog.ticks, (std::vector<unsigned>{5, 5, 5}));
}

}  // namespace
}  // namespace sonalt
