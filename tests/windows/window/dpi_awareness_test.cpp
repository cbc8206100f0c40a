// The order in which the process asks for DPI awareness, through the seam:
// Wine refuses every call, so the order is shown with recorded stand-ins.
#include "platform/windows/dpi_awareness.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zelvor::windows {
namespace {

TEST(DpiAwareness, IsAskedForInThePreferredOrderAndStopsAtTheFirstGrant) {
  struct Case {
    std::string system;  // which functions exist: c(ontext), s(hcore), a(ware)
    std::vector<std::string> granting;
    std::vector<std::string> asked;
    DpiAwareness result;
  };
  const std::vector<Case> cases = {
      {"csa", {"v2"}, {"v2"}, DpiAwareness::PerMonitorV2},
      {"csa", {"v1"}, {"v2", "v1"}, DpiAwareness::PerMonitorV1},
      // With the context function present, its refusal is final: the
      // awareness was fixed before (a manifest), as it is under Wine.
      {"csa", {"shcore", "aware"}, {"v2", "v1"}, DpiAwareness::Refused},
      {"sa", {"shcore"}, {"shcore"}, DpiAwareness::ShcorePerMonitor},
      {"sa", {"aware"}, {"shcore", "aware"}, DpiAwareness::SystemAware},
      {"a", {"aware"}, {"aware"}, DpiAwareness::SystemAware},
      {"", {}, {}, DpiAwareness::Refused},
  };
  for (const Case& c : cases) {
    std::vector<std::string> asked;
    auto call = [&](std::string name) -> DpiAwarenessCall {
      return [&asked, &c, name] {
        asked.push_back(name);
        return std::ranges::find(c.granting, name) != c.granting.end();
      };
    };
    DpiAwarenessCalls calls;
    if (c.system.contains('c')) {
      calls.perMonitorV2Context = call("v2");
      calls.perMonitorV1Context = call("v1");
    }
    if (c.system.contains('s')) calls.shcorePerMonitor = call("shcore");
    if (c.system.contains('a')) calls.systemAware = call("aware");
    EXPECT_EQ(requestDpiAwareness(calls), c.result) << c.system;
    EXPECT_EQ(asked, c.asked) << c.system;
  }
}

TEST(DpiAwareness, TheProcessAsksOnceAndTheSystemOffersTheContextCalls) {
  const DpiAwarenessCalls calls = systemDpiAwarenessCalls();
  EXPECT_TRUE(calls.perMonitorV2Context && calls.perMonitorV1Context);
  const DpiAwareness first = makeProcessDpiAware();
  EXPECT_EQ(makeProcessDpiAware(), first);
}

}  // namespace
}  // namespace zelvor::windows
