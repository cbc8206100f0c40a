// The web view's addresses and the page's channel to the host, for real:
// currentUrl follows top-level navigations only, and only the top document
// reaches the dispatcher; a page that cannot be loaded is named on standard
// error by its origin.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {
namespace {

class NavigationTest : public WindowTest {};

TEST_F(NavigationTest, FirstNavigationIsTheDealerPageAndCurrentUrlPrecedesItsScripts) {
  auto client = startLoadedClient();
  const std::string dealer = portal_->origin() + "dealer/";
  // The page's very first script posts at once; currentUrl is read when it arrives.
  const auto first = client->waitForLineContaining("\tfirst-script ");
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, "message " + dealer + "\tfirst-script " + dealer);
  EXPECT_EQ(ask(*client, "url", "url "), "url " + dealer);
}

TEST_F(NavigationTest, SubFramesNeitherMoveCurrentUrlNorReachTheDispatcher) {
  auto client = startLoadedClient();
  // frame.html posted through every road it has, then navigated itself;
  // frame-next.html told the top document, which forwards it through its own channel.
  ASSERT_TRUE(client->waitForLine("message " + portal_->origin() + "dealer/\tframe-done"));
  EXPECT_TRUE(client->linesStartingWith("message " + portal_->origin() + "dealer/\tfrom-frame").empty());
  for (const auto& line : client->lines()) EXPECT_EQ(line.find("from-frame"), std::string::npos) << line;
  EXPECT_EQ(ask(*client, "url", "url "), "url " + portal_->origin() + "dealer/");
  // The frame's window.close() is no page close either.
  EXPECT_TRUE(client->linesStartingWith("event destroyed").empty());
}

TEST_F(NavigationTest, ALinkToAnotherOriginIsFollowedInsideTheWindow) {
  auto client = startLoadedClient();
  const std::string other = "https://localhost:" + std::to_string(portal_->port()) + "/other/";
  ASSERT_TRUE(client->waitForLine("message " + portal_->origin() + "dealer/\tframe-done"));  // the page is settled
  const std::size_t from = client->lineCount();
  client->send("eval document.getElementById('other').click()");
  auto arrived = client->waitForLine("message " + other + "\tother " + other, from);
  ASSERT_TRUE(arrived) << client->stderrText();
  EXPECT_EQ(ask(*client, "url", "url "), "url " + other);
}

// A loopback port that nothing listens on: bound, read back, closed.
int closedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

TEST_F(NavigationTest, APageThatCannotBeLoadedIsNamedByItsOriginAlone) {
  const int port = closedLoopbackPort();
  ASSERT_NE(port, 0);
  const std::string origin = "https://127.0.0.1:" + std::to_string(port);
  auto client = startClient({"--origin", origin + "/"});
  const auto text = client->waitForStderr(" could not be loaded: ");
  ASSERT_TRUE(text) << client->stderrText();
  // The line up to the reason: the origin and nothing of the path.
  const std::size_t end = text->find(" could not be loaded: ");
  const std::size_t begin = text->rfind('\n', end) == std::string::npos ? 0 : text->rfind('\n', end) + 1;
  EXPECT_EQ(text->substr(begin, end - begin), "the page at " + origin) << *text;
}

}  // namespace
}  // namespace zelvor::e2e
