// Replies and event deliveries queued for a window in one turn of the UI loop
// reach its page as one evaluation: in their order, each part's exception
// contained and reported, and never joined across other UI work such as a
// reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "bridge/bridge_texts.hpp"
#include "bridge/call_resolver.hpp"
#include "bridge/process_names.hpp"
#include "bridge/support/bridge_host.hpp"

namespace zelvor {
namespace {

using bridge::CallResolver;
using bridge::Json;
using testing::BridgeHost;

void resolve(BridgeHost& host, std::uint64_t callback, Json value) {
  CallResolver(host.window().weak_from_this(), callback, callback + 1).resolve(value);
}

// The evaluations that mention `text`.
std::vector<std::string> evaluationsWith(BridgeHost& host, const std::string& text) {
  std::vector<std::string> found;
  std::ranges::copy_if(host.evaluated, std::back_inserter(found),
                       [&](const std::string& script) { return script.find(text) != std::string::npos; });
  return found;
}

const char kRecorder[] = "window.__order = []; window._101 = function (v) { __order.push(v) };";

TEST(JoinedEvaluations, OneTurnsRepliesAndEventsRunInOrderAndAThrowStopsOnlyItsOwnPart) {
  BridgeHost host;
  auto listened = host.await(
      "__HOST__.event.listen('tick', function (e) { __order.push('tick ' + e.payload) })"
      ".then(function () { return 'ready' })");
  ASSERT_EQ(listened.value, "ready");
  ASSERT_FALSE(host.page().run(std::string(kRecorder) + "window._201 = function () { throw new Error('boom') };"));
  host.evaluated.clear();

  // Queued from a task's thread while the UI thread is busy, as one emit
  // queues its delivery and then its reply.
  std::thread([&] {
    resolve(host, 101, 1);
    EXPECT_TRUE(host.bridge().emitToAll("main", "tick", 2));
    resolve(host, 201, nullptr);  // its callback throws
    resolve(host, 301, nullptr);  // no such callback: the reload warning
    resolve(host, 101, 3);
  }).join();
  host.pumpOnce();

  EXPECT_EQ(host.page().json("window.__order"), R"([1,"tick 2",3])");
  const auto joined = evaluationsWith(host, "_101");
  ASSERT_EQ(joined.size(), 1u);
  for (const std::string& part : std::vector<std::string>{"_201", "_301", bridge::processNames().deliveryFunction})
    EXPECT_NE(joined.front().find(part), std::string::npos) << part;
  // The reply without a callback warns; a reply to the page's own start-up
  // call may arrive late and warn for its own id, so only ours are counted.
  const auto& warnings = host.page().warnings;
  EXPECT_EQ(std::ranges::count(warnings, bridge::missingCallbackWarning("301")), 1)
      << ::testing::PrintToString(warnings);
  EXPECT_EQ(std::ranges::count(warnings, bridge::missingCallbackWarning("101")), 0)
      << ::testing::PrintToString(warnings);

  // The exception is reported as the same script evaluated alone reports it.
  testing::JsPage alone("about:blank");
  ASSERT_FALSE(alone.run("window._201 = function () { throw new Error('boom') }"));
  ASSERT_TRUE(alone.run(bridge::replyScript(201, "null")));
  EXPECT_EQ(host.page().exceptions, alone.exceptions);
}

TEST(JoinedEvaluations, APageEmitsDeliveryAndItsReplyRunInOneEvaluation) {
  BridgeHost host;
  auto emitted = host.await(
      "(async function () { window.__heard = [];"
      "  await __HOST__.event.listen('ping', function (e) { __heard.push(e.payload) });"
      "  var answer = await __HOST__.event.emit('ping', 7);"
      "  return [answer, __heard] })()");
  ASSERT_TRUE(emitted.resolved) << emitted.value;
  EXPECT_EQ(emitted.value, Json::parse("[null, [7]]"));
  // The emit's task holds its delivery until its reply is queued, so the UI
  // thread cannot take the delivery alone.
  const auto deliveries = evaluationsWith(host, bridge::processNames().deliveryFunction);
  ASSERT_EQ(deliveries.size(), 1u);
  EXPECT_NE(deliveries.front().find("](null)"), std::string::npos) << deliveries.front();
}

TEST(JoinedEvaluations, AReloadBetweenTwoRepliesKeepsEachInItsOwnDocument) {
  BridgeHost host;
  host.pumpOnce();
  ASSERT_FALSE(host.page().run(kRecorder));
  host.evaluated.clear();
  std::string oldDocument;

  std::thread([&] {
    resolve(host, 101, "old");
    EXPECT_TRUE(host.core().ui().post([&] {
      oldDocument = host.page().json("window.__order");
      host.reload();
      (void)host.page().run(kRecorder);
    }));
    resolve(host, 101, "new");
    resolve(host, 301, nullptr);
  }).join();
  host.pumpOnce();

  EXPECT_EQ(oldDocument, R"(["old"])");
  EXPECT_EQ(host.page().json("window.__order"), R"(["new"])");
  // The reply that crossed the reload warns; a reply to the page's own
  // start-up call may cross it too and warn for its own id, so only ours are
  // counted.
  const auto& warnings = host.page().warnings;
  EXPECT_EQ(std::ranges::count(warnings, bridge::missingCallbackWarning("301")), 1)
      << ::testing::PrintToString(warnings);
  EXPECT_EQ(std::ranges::count(warnings, bridge::missingCallbackWarning("101")), 0)
      << ::testing::PrintToString(warnings);
  // The reply before the reload went without the two after it (a reply of the
  // page's own start may have joined it); those two went together.
  const auto before = evaluationsWith(host, "\"old\"");
  const auto after = evaluationsWith(host, "\"new\"");
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(before.front().find("_301"), std::string::npos);
  EXPECT_NE(after.front().find("_301"), std::string::npos);
}

}  // namespace
}  // namespace zelvor
