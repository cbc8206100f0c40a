// Question boxes answered with the button pressed, as a user presses it.
// GTK only: keys are pressed in the box by its X window, which the Windows
// platform part does not give (it names HWNDs); the task dialog's own tests
// (tests/windows/system/) answer the Windows box.
#include <gtest/gtest.h>

#include "contract/support/contract_fixture.hpp"
#include "e2e/support/child_process.hpp"

namespace zelvor {
namespace {

TEST_F(BackendContract, QuestionBoxesAnswerWithTheButtonPressed) {
  drive([&] {
    openWindow();
    struct Box {
      std::string title;
      std::string key;
      std::optional<std::pair<std::string, std::string>> labels;
      bool expected;
    };
    const std::vector<Box> boxes = {
        {uniqueTitle("accept"), "Return", std::nullopt, true},
        {uniqueTitle("reject"), "Escape", std::nullopt, false},
        {uniqueTitle("labels"), "Return", std::pair<std::string, std::string>{"继续", "取消"}, true},
    };
    for (const Box& box : boxes) {
      auto answer = std::make_shared<std::optional<bool>>();
      onUi([&] {
        QuestionBoxRequest request{box.title, "Proceed?", QuestionBoxRequest::Icon::Info, box.labels,
                                   window_->nativeHandle()};
        platform_->showQuestionBox(request, [answer](bool accepted) { *answer = accepted; });
        return true;
      });
      const std::string xid = shownWindowTitled(box.title);
      ASSERT_FALSE(xid.empty()) << box.title;
      e2e::runTool({"xdotool", "windowfocus", "--sync", xid});
      e2e::runTool({"xdotool", "key", box.key});
      ASSERT_TRUE(waitFor([&] { return answer->has_value(); })) << box.title;
      EXPECT_EQ(onUi([&] { return answer->value(); }), box.expected) << box.title;
    }
  });
}

}  // namespace
}  // namespace zelvor
