// postToUiThread and the task runner on the tests' own loop (no toolkit needed).
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <stdexcept>
#include <thread>

#include "shell/reply_channel.hpp"
#include "shell/support/test_loop.hpp"
#include "shell/task_runner.hpp"

namespace zelvor {
namespace {

// run() needs a driver, but these tests do their work in queued requests and end the loop from one
// of them.
struct NoopDriver : UiLoop::Driver {
  void onReady() override {}
  void onIdle() override {}
};

TEST(PostToUiThread, KeepsEachThreadsOrderWhileTheUiThreadIsBusy) {
  UiThread ui;
  testing::TestLoop loop(ui);
  constexpr int kThreads = 4, kPerThread = 200;
  std::latch posted(kThreads);
  std::map<int, std::vector<int>> seen;  // touched on the UI thread only
  int runs = 0;
  std::atomic<bool> wrongThread = false;
  const auto uiId = std::this_thread::get_id();

  // Declared after everything the threads refer to. A jthread joins in its destructor, so the
  // posters are finished before the latch, the loop and the UiThread go away.
  std::vector<std::jthread> posters;
  // The first request keeps the UI thread busy until every poster is done.
  ASSERT_TRUE(ui.defer([&] { posted.wait(); }));
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        auto posted_ok = ui.post([&, t, i] {
          if (std::this_thread::get_id() != uiId) wrongThread = true;
          seen[t].push_back(i);
          // The loop ends on request number 4 * 200 = 800, so an early exit cannot hide a lost
          // request. A plain counter will do because the requests run on one thread.
          if (++runs == kThreads * kPerThread) loop.exit(0);
        });
        EXPECT_TRUE(posted_ok);
      }
      posted.count_down();
    });
  }
  NoopDriver driver;
  EXPECT_EQ(loop.run(driver), 0);
  EXPECT_FALSE(wrongThread);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t{kPerThread});
    // Order is promised within one thread's requests. How the four threads interleave is left
    // open, which is why the numbers are kept apart by thread.
    for (int i = 0; i < kPerThread; ++i) EXPECT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST(PostToUiThread, RunsAtOnceOnTheUiThreadAndFailsOnceTheLoopIsGone) {
  UiThread ui;
  {
    // The inner scope destroys the loop while the UiThread lives on, which detaches it and sets up
    // the second half of the test.
    testing::TestLoop loop(ui);
    bool ran = false;
    ASSERT_TRUE(ui.post([&] { ran = true; }));
    EXPECT_TRUE(ran);  // inside the call
  }
  std::atomic<bool> ran = false;
  Result<void> fromWorker;
  // A worker cannot run the request itself and has no loop to hand it to, so post() must return an
  // error and drop the closure instead of keeping it for later.
  std::thread([&] { fromWorker = ui.post([&] { ran = true; }); }).join();
  ASSERT_FALSE(fromWorker);
  EXPECT_NE(fromWorker.error().text.find("request dropped"), std::string::npos);
  EXPECT_FALSE(ran);
}

TEST(PostToUiThread, ARequestFromTheUiThreadWaitsBehindEarlierQueuedOnes) {
  UiThread ui;
  testing::TestLoop loop(ui);
  std::vector<std::string> order;
  // The work is deferred so that it runs inside a drain. The inner thread is joined first, so its
  // request is surely queued when the UI thread posts; running that post at once, as on an empty
  // queue, would overtake it.
  ASSERT_TRUE(ui.defer([&] {
    std::thread([&] { EXPECT_TRUE(ui.post([&] { order.push_back("from a task"); })); }).join();
    EXPECT_TRUE(ui.post([&] { order.push_back("from the UI thread"); }));
    // The exit is queued behind both entries, so they are in the list before the loop stops.
    EXPECT_TRUE(ui.post([&] { loop.exit(0); }));
  }));
  NoopDriver driver;
  loop.run(driver);
  EXPECT_EQ(order, (std::vector<std::string>{"from a task", "from the UI thread"}));
}

TEST(PostToUiThread, AReplyChannelCarriesTheAnswerOrClosesWhenDropped) {
  UiThread ui;
  testing::TestLoop loop(ui);
  std::optional<int> answered, dropped;
  std::jthread worker([&] {
    auto [sender, receiver] = ReplyChannel<int>::make();
    // The sender is moved into the request, so the request alone holds it and decides whether an
    // answer is sent.
    EXPECT_TRUE(ui.post([s = std::move(sender)]() mutable { s.send(42); }));
    answered = receiver.wait();
    auto [sender2, receiver2] = ReplyChannel<int>::make();
    // This request owns the sender but does not use it. Destroying the request destroys the
    // sender, which closes the channel and lets wait() return nullopt instead of blocking forever.
    EXPECT_TRUE(ui.post([s = std::move(sender2)] { /* dropped unanswered */ }));
    dropped = receiver2.wait();
    EXPECT_TRUE(ui.post([&] { loop.exit(0); }));
  });
  NoopDriver driver;
  loop.run(driver);
  // The worker writes both results, so it must have ended before they are read.
  worker.join();
  EXPECT_EQ(answered, 42);
  EXPECT_EQ(dropped, std::nullopt);
}

// Records what each text receiver got, call by call, in one shared log.
struct RecordingReceiver : UiTextReceiver {
  RecordingReceiver(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void receiveTexts(std::vector<std::string> texts) override {
    std::string call = name_ + ":";
    for (const auto& text : texts) call += " " + text;
    log_.push_back(call);
  }
  std::string name_;
  std::vector<std::string>& log_;
};

// "2" joins the call waiting for "a" even though texts for other receivers were queued in between.
// The plain request is a barrier: "3" was posted after it and must not be seen before it, so "3"
// and "4" form a second call.
TEST(PostToUiThread, TextsJoinTheirReceiversWaitingCallButNeverPassAnotherRequest) {
  UiThread ui;
  testing::TestLoop loop(ui);
  std::vector<std::string> log;  // UI thread
  auto a = std::make_shared<RecordingReceiver>("a", log);
  auto b = std::make_shared<RecordingReceiver>("b", log);
  auto gone = std::make_shared<RecordingReceiver>("gone", log);
  ASSERT_TRUE(ui.defer([&] {
    // Queued while the UI thread is busy, as tasks queue replies and events.
    std::thread([&] {
      EXPECT_TRUE(ui.postText(a, "1"));
      EXPECT_TRUE(ui.postText(b, "x"));
      EXPECT_TRUE(ui.postText(gone, "lost"));
      EXPECT_TRUE(ui.postText(a, "2"));
      EXPECT_TRUE(ui.post([&] { log.push_back("request"); }));
      EXPECT_TRUE(ui.postText(a, "3"));
      EXPECT_TRUE(ui.postText(gone, "lost too"));
      EXPECT_TRUE(ui.postText(a, "4"));
      EXPECT_TRUE(ui.post([&] { loop.exit(0); }));
    }).join();
    // The last owner lets go while its texts are still queued. The expected log has no "gone"
    // line, so the queue must not keep a receiver alive and has to skip one that has died.
    gone.reset();
  }));
  NoopDriver driver;
  loop.run(driver);
  EXPECT_EQ(log, (std::vector<std::string>{"a: 1 2", "b: x", "request", "a: 3 4"}));

  // On the UI thread with nothing queued a text is taken at once, alone.
  log.clear();
  ASSERT_TRUE(ui.postText(a, "now"));
  EXPECT_EQ(log, (std::vector<std::string>{"a: now"}));
}

// A hold gathers its thread's texts and posts them when it ends, or earlier if that thread posts a
// plain request, since the request must not pass texts sent before it.
TEST(PostToUiThread, AHoldPostsItsTextsTogetherAndBeforeItsThreadsNextRequest) {
  UiThread ui;
  testing::TestLoop loop(ui);
  std::vector<std::string> log;  // UI thread
  auto a = std::make_shared<RecordingReceiver>("a", log);
  // The UI thread runs meanwhile: without the hold it could take "1" alone.
  std::jthread task([&] {
    {
      // The inner scope ends this hold, so "1" and "2" are posted together at its closing brace.
      UiThread::TextHold hold(ui);
      EXPECT_TRUE(ui.postText(a, "1"));
      EXPECT_TRUE(ui.postText(a, "2"));
    }
    UiThread::TextHold hold(ui);
    EXPECT_TRUE(ui.postText(a, "3"));
    // Posting inside a hold first sends "3" on its way, then queues the request. "4" and "5" are
    // gathered anew and go out ahead of the exit request in the same manner.
    EXPECT_TRUE(ui.post([&] { log.push_back("request"); }));
    EXPECT_TRUE(ui.postText(a, "4"));
    EXPECT_TRUE(ui.postText(a, "5"));
    EXPECT_TRUE(ui.post([&] { loop.exit(0); }));
  });
  NoopDriver driver;
  loop.run(driver);
  task.join();
  // "3" joins "1 2" when the UI thread has not taken them yet.
  const std::vector<std::string> apart{"a: 1 2", "a: 3", "request", "a: 4 5"};
  const std::vector<std::string> joined{"a: 1 2 3", "request", "a: 4 5"};
  EXPECT_TRUE(log == apart || log == joined) << ::testing::PrintToString(log);
}

// The runner is made for one running task at a time. Both blocked tasks must start before the
// third is spawned, so the runner has to replace a worker that enters a BlockingRegion, and do so
// twice. If it did not, the test would hang on a latch instead of failing an expectation.
TEST(TaskRunner, BlockedTasksDoNotStarveOthers) {
  // Leaked on purpose: its detached workers may outlive the test.
  TaskRunner& runner = *new TaskRunner(1);
  std::latch release(1);
  std::latch blockedStarted(2);
  std::atomic<bool> otherRan = false;
  std::latch otherDone(1);
  for (int i = 0; i < 2; ++i) {
    runner.spawn([&] {
      // Has to come before the wait: it tells the runner that this worker is about to stop making
      // progress.
      TaskRunner::BlockingRegion blocking;
      blockedStarted.count_down();
      release.wait();
    });
  }
  blockedStarted.wait();
  runner.spawn([&] {
    otherRan = true;
    otherDone.count_down();
  });
  otherDone.wait();
  EXPECT_TRUE(otherRan);
  release.count_down();
}

// The end of the inner region must not mark the worker as running again while the outer one is
// still open, or no other worker would take the second task and otherDone would not be reached.
TEST(TaskRunner, NestedBlockingRegionsCountTheWorkerOnce) {
  // A flow that blocks asks the UI thread, which marks its wait too.
  TaskRunner& runner = *new TaskRunner(1);
  std::latch release(1);
  std::latch blockedStarted(1);
  std::latch otherDone(1);
  runner.spawn([&] {
    TaskRunner::BlockingRegion outer;
    { TaskRunner::BlockingRegion inner; }
    // Entered after one nested region has already closed, so the wait below also covers a repeated
    // entry under the same outer region.
    TaskRunner::BlockingRegion again;
    blockedStarted.count_down();
    release.wait();
  });
  blockedStarted.wait();
  runner.spawn([&] { otherDone.count_down(); });
  otherDone.wait();
  release.count_down();
}

TEST(TaskRunner, ATaskThatThrowsIsNamedAndItsWorkerGoesOn) {
  TaskRunner& runner = *new TaskRunner(1);
  std::latch done(1);
  ::testing::internal::CaptureStderr();
  runner.spawn([] { throw std::runtime_error("the task broke"); });
  runner.spawn([] { throw 7; });
  runner.spawn([&] { done.count_down(); });  // on the same, only worker
  done.wait();
  const std::string diagnostics = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(diagnostics,
            "a background task failed: the task broke\n"
            "a background task failed: an exception that is no std::exception\n");
}

}  // namespace
}  // namespace zelvor
