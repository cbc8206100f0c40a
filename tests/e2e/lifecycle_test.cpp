// How the window and the process end: a page's own window.close(), a close
// request with and without the veto, and a start-up that cannot make its
// profile folder.
#include <gtest/gtest.h>

#include <fstream>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {
namespace {

class LifecycleTest : public WindowTest {};

TEST_F(LifecycleTest, APageClosingItsWindowEndsTheProcessWithoutACloseRequest) {
  auto client = startLoadedClient();
  client->send("eval window.close()");
  EXPECT_EQ(client->waitForExit(), 0);
  EXPECT_TRUE(client->waitForLine("event destroyed"));
  EXPECT_TRUE(client->linesStartingWith("event close-requested").empty());
  EXPECT_TRUE(client->waitForLine("exit 0"));
}

TEST_F(LifecycleTest, ACloseRequestWithoutVetoClosesAndExitsZero) {
  auto client = startLoadedClient();
  client->send("close");
  EXPECT_EQ(client->waitForExit(), 0);
  const auto lines = client->lines();
  const auto at = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) - lines.begin(); };
  EXPECT_LT(at("event close-requested"), at("event destroyed"));
  EXPECT_LT(at("event destroyed"), at("exit 0"));
  EXPECT_LT(at("exit 0"), static_cast<long>(lines.size()));
}

TEST_F(LifecycleTest, AVetoedCloseRequestKeepsTheWindowUntilThePageClosesIt) {
  auto client = startLoadedClient({"--veto-close"});
  std::size_t from = client->lineCount();
  client->send("close");
  ASSERT_TRUE(client->waitForLine("event close-requested", from));
  // Still there: the page answers after the close request was handled.
  client->send("eval window.ipc.postMessage('still here')");
  EXPECT_TRUE(client->waitForLine("message " + portal_->origin() + "dealer/\tstill here", from));
  EXPECT_TRUE(client->linesStartingWith("event destroyed").empty());
  // Only the page can close it now.
  client->send("eval window.close()");
  EXPECT_EQ(client->waitForExit(), 0);
}

TEST_F(LifecycleTest, AProfileFolderThatCannotBeMadeEndsStartUpWith101AndNoWindow) {
  // $XDG_DATA_HOME is a file, so the profile folder below it cannot exist.
  const std::string blocker = temp_->path() + "/not-a-folder";
  std::ofstream(blocker) << "x";
  auto client = startClient({}, {{"XDG_DATA_HOME", blocker}});
  EXPECT_EQ(client->waitForExit(), 101);
  EXPECT_NE(client->stderrText().find("error while running application: failed to create the profile folder " +
                                      blocker + "/com.zelvor.dev"),
            std::string::npos)
      << client->stderrText();
  EXPECT_TRUE(client->linesStartingWith("ready").empty());
  EXPECT_TRUE(client->linesStartingWith("event").empty());
}

}  // namespace
}  // namespace zelvor::e2e
