// The window's intake of page texts, the part every backend shares: what
// reaches the sink, what the window does itself, what is dropped (the
// framing itself is page_channel's, in window_rules_test.cpp).
#include "shell/page_intake.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/page_channel.hpp"

namespace zelvor {
namespace {

// Records what the intake asked of the window and the sink, in one list.
struct Recorder final : PageChannelWindow, WindowSink {
  void closeFromPage() override { seen.emplace_back("close"); }
  void onPageMouse(Mouse mouse) override { seen.emplace_back(mouse == Mouse::LeftPressed ? "pressed" : "moved"); }
  void onNavigationStarting(const std::string&) override {}
  void onPageMessage(const std::string& text) override { seen.push_back("message " + text); }
  void onWindowEvent(WindowEvent&) override {}
  std::vector<std::string> seen;
};

TEST(PageIntake, EachTextGoesToItsOneTakerAndForeignTextsToNone) {
  const std::string secret = pageChannelSecret();
  struct Case {
    std::string posted;
    std::vector<std::string> seen;
  };
  const std::vector<Case> cases = {
      {secret + "m" + R"({"cmd":"host"})", {R"(message {"cmd":"host"})"}},
      {secret + "m" + kMouseMoveText, {"moved"}},
      {secret + "m" + kLeftMouseDownText, {"pressed"}},
      {secret + "m" + kLeftMouseDownText + " ", {std::string("message ") + kLeftMouseDownText + " "}},
      {secret + "c", {"close"}},
      {"m" + std::string(R"({"cmd":"forged"})"), {}},  // no secret: page code on the engine's channel
      {"c", {}},
  };
  for (const Case& c : cases) {
    Recorder recorder;
    takePageText(c.posted, recorder, recorder);
    EXPECT_EQ(recorder.seen, c.seen) << c.posted;
  }
}

}  // namespace
}  // namespace zelvor
