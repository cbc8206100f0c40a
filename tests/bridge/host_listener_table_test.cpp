// The host's own listener table: label filters, once-listeners, changes made
// from inside handlers, and many threads at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bridge/event_tables.hpp"

namespace zelvor {
namespace {

using bridge::HostListenerTable;
using Payload = std::optional<std::string>;

TEST(HostListenerTable, CallsListenersByLabelOnceListenersOnceAndStopsAfterUnlisten) {
  HostListenerTable table;
  std::vector<std::string> calls;
  auto record = [&](std::string tag) {
    return
        [&calls, tag](std::uint32_t, const Payload& payload) { calls.push_back(tag + "=" + payload.value_or("none")); };
  };
  const auto any = table.listen("e", std::nullopt, record("any"));
  table.listen("e", "main", record("main"));
  table.listen("e", "other", record("other"));
  table.once("e", std::nullopt, record("once"));
  table.once("e", "other", record("once-other"));
  table.listen("f", std::nullopt, record("f"));

  table.trigger("e", "main", "1");
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (std::vector<std::string>{"any=1", "main=1", "once=1"}));
  calls.clear();
  table.trigger("e", "main", std::nullopt);
  std::ranges::sort(calls);
  EXPECT_EQ(calls, (std::vector<std::string>{"any=none", "main=none"}));
  calls.clear();
  table.unlisten(any);
  table.unlisten(999999);                 // unknown: nothing happens
  table.trigger("e", std::nullopt, "2");  // an event from no window reaches only listeners for every window
  EXPECT_TRUE(calls.empty());
  // once-other is still waiting for an event from "other".
  EXPECT_EQ(table.size(), 4u);
  EXPECT_EQ(table.pendingCount(), 0u);
}

TEST(HostListenerTable, ChangesFromInsideAHandlerTakeEffectAfterTheTrigger) {
  HostListenerTable table;
  std::vector<std::string> calls;
  std::uint32_t self = 0;
  self = table.listen("a", std::nullopt, [&](std::uint32_t id, const Payload&) {
    EXPECT_EQ(id, self);
    calls.push_back("a");
    table.listen("a", std::nullopt, [&](std::uint32_t, const Payload&) { calls.push_back("late-a"); });
    table.trigger("b", std::nullopt, "from-a");
    table.unlisten(self);
    calls.push_back("a-done");
  });
  table.listen("b", std::nullopt, [&](std::uint32_t, const Payload& payload) { calls.push_back("b:" + *payload); });

  table.trigger("a", std::nullopt, std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "a-done", "b:from-a"}));
  calls.clear();
  table.trigger("a", std::nullopt, std::nullopt);
  EXPECT_EQ(calls, (std::vector<std::string>{"late-a"}));
}

// A listen or unlisten that arrives while a trigger that calls nobody holds
// the table must still be carried out when that trigger lets go; otherwise an
// install listener armed during an unrelated page emit would never fire.
//
// Both threads do a bounded amount of work: whoever holds the table carries
// out everything queued meanwhile, so an emitter that never stops could keep
// the listening thread draining its triggers for ever once it outpaces it.
TEST(HostListenerTable, OperationsQueuedBehindATriggerThatCalledNobodyAreCarriedOut) {
  HostListenerTable table;
  std::atomic<bool> stop{false};
  constexpr int kMaxTriggers = 1'000'000;
  std::thread emitter([&] {
    for (int sent = 0; sent < kMaxTriggers && !stop.load(); ++sent) table.trigger("unrelated", "main", "{}");
  });
  constexpr int kListens = 3000;
  std::atomic<int> calls{0};
  for (int i = 0; i < kListens; ++i) {
    table.listen("install", std::nullopt, [&](std::uint32_t, const Payload&) { ++calls; });
  }
  stop = true;
  emitter.join();
  EXPECT_EQ(table.pendingCount(), 0u);
  table.trigger("install", std::nullopt, std::nullopt);
  EXPECT_EQ(calls.load(), kListens);
}

// Eight threads listen, trigger and unlisten at once, and every handler
// listens and emits in turn: nothing deadlocks and no operation is lost.
TEST(HostListenerTable, EightThreadsWithHandlersThatListenAndEmitLoseNothing) {
  HostListenerTable table;
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::atomic<int> handlerCalls{0};
  std::atomic<int> onceCalls{0};
  std::atomic<int> wrongPayloads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "thread-" + std::to_string(t);
      for (int round = 0; round < kRounds; ++round) {
        const std::string payload = std::to_string(round);
        const auto id = table.listen(name, std::nullopt, [&, name, payload](std::uint32_t, const Payload& got) {
          if (got != payload) ++wrongPayloads;
          ++handlerCalls;
          table.once(name + "/nested", "main", [&](std::uint32_t, const Payload&) { ++onceCalls; });
          table.trigger(name + "/nested", "main", std::nullopt);
        });
        table.trigger(name, "main", payload);
        table.unlisten(id);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(handlerCalls.load(), kThreads * kRounds);
  EXPECT_EQ(onceCalls.load(), kThreads * kRounds);
  EXPECT_EQ(wrongPayloads.load(), 0);
  EXPECT_EQ(table.pendingCount(), 0u);
  EXPECT_EQ(table.size(), 0u);
}

}  // namespace
}  // namespace zelvor
