// The persistent web profile: what the portal stores survives a restart.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/support/e2e_fixture.hpp"

namespace zelvor::e2e {
namespace {

class ProfileTest : public WindowTest {};

TEST_F(ProfileTest, LocalStorageAndThePortalsCookieSurviveARestart) {
  const std::string storage = "message " + portal_->origin() + "dealer/\tstorage ";
  {
    auto first = startLoadedClient();
    // A fresh profile: the page counts its first visit; the portal's cookie
    // arrives with the response, so the page already sees visit 1.
    EXPECT_EQ(first->waitForLine(storage), storage + "1 zelvor_visits=1");
    first->send("close");
    ASSERT_EQ(first->waitForExit(), 0);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dataHome_ + "/com.zelvor.dev"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dataHome_ + "/com.zelvor.dev/cookies.sqlite"));
  auto second = startLoadedClient();
  EXPECT_EQ(second->waitForLine(storage), storage + "2 zelvor_visits=2");
}

}  // namespace
}  // namespace zelvor::e2e
