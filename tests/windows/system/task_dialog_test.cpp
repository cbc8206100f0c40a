// The question box on Windows, answered as a user would: keys and clicks
// sent through the X server with xdotool to the box Wine shows. The owner is
// a window on a thread of its own, standing in for the UI thread.
//
// Dismissing the box is shown with Alt+F4, the close button's key: it closes
// a task dialog only when cancellation is allowed. Esc does the same on
// Windows, but Wine's task dialog ignores it unless the box has a Cancel
// button, so Esc is not sent here.
#include "platform/windows/task_dialog.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "windows/system/support/windows_test_support.hpp"

namespace zelvor::windows {
namespace {

using namespace std::chrono_literals;

// A plain top-level window and its message loop, on a thread of its own.
class OwnerWindow {
 public:
  OwnerWindow() {
    std::promise<HWND> created;
    auto ready = created.get_future();
    thread_ = std::thread([this, &created] {
      WNDCLASSW windowClass{};
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.lpszClassName = L"ZelvorTestOwner";
      RegisterClassW(&windowClass);
      HWND window = CreateWindowExW(0, L"ZelvorTestOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400,
                                    300, nullptr, nullptr, windowClass.hInstance, nullptr);
      threadId_ = GetCurrentThreadId();
      created.set_value(window);
      MSG message;
      while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      if (window != nullptr) DestroyWindow(window);
    });
    handle_ = ready.get();
  }
  ~OwnerWindow() {
    PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
    thread_.join();
  }
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;

  [[nodiscard]] HWND handle() const { return handle_; }
  // The window goes the way a closed window goes, on its own thread.
  void close() const { PostMessageW(handle_, WM_CLOSE, 0, 0); }

 private:
  std::thread thread_;
  DWORD threadId_ = 0;
  HWND handle_ = nullptr;
};

// One box's answer, and the thread that gave it.
struct Answer {
  std::atomic<int> value{-1};  // -1 until answered, then 0 or 1
  std::atomic<int> calls{0};
  std::atomic<DWORD> thread{0};

  std::move_only_function<void(bool)> callback() {
    return [this](bool accepted) {
      thread = GetCurrentThreadId();
      ++calls;
      value = accepted ? 1 : 0;
    };
  }
  bool waitForAnswer() {
    return test::waitUntil([&] { return value >= 0; });
  }
};

std::wstring textOf(HWND window) {
  wchar_t text[512] = {};
  GetWindowTextW(window, text, 512);
  return text;
}

// The visible top-level box with this title, once it is there.
HWND findBox(const std::wstring& title) {
  struct Search {
    std::wstring title;
    HWND found = nullptr;
  } search{title};
  test::waitUntil([&] {
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<Search*>(data);
          if (IsWindowVisible(window) && textOf(window) == s->title) {
            s->found = window;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found != nullptr;
  });
  return search.found;
}

// The box's push buttons, in their order on screen.
std::vector<std::pair<std::wstring, HWND>> buttonsOf(HWND box) {
  std::vector<std::pair<std::wstring, HWND>> buttons;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t className[64] = {};
        GetClassNameW(child, className, 64);
        if (lstrcmpiW(className, L"Button") == 0 && IsWindowVisible(child))
          reinterpret_cast<std::vector<std::pair<std::wstring, HWND>>*>(data)->emplace_back(textOf(child), child);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&buttons));
  std::ranges::sort(buttons, [](const auto& a, const auto& b) {
    RECT ra, rb;
    GetWindowRect(a.second, &ra);
    GetWindowRect(b.second, &rb);
    return ra.left < rb.left;
  });
  return buttons;
}

// Every text the box's controls hold.
std::vector<std::wstring> childTextsOf(HWND box) {
  std::vector<std::wstring> texts;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<std::wstring>*>(data)->push_back(textOf(child));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  return texts;
}

// The X window Wine made for `box`.
std::string xWindowOf(HWND box) {
  return std::to_string(reinterpret_cast<std::uintptr_t>(GetPropA(box, "__wine_x11_whole_window")));
}

// The key goes to the focused window: the box must be Wine's active window
// first, not only the X server's. Focusing is asked again until it holds:
// a box Wine has just shown may not be mapped on the X side yet, and X
// refuses the focus for an unmapped window.
// Presses again while the box stays unanswered: on a busy machine a key sent
// just after the box took the focus can be lost before Wine reads it. The X
// server routes each press to the window focused when it is sent, so a
// second press never reaches another window.
void pressKey(HWND box, const std::string& key, const std::atomic<int>& answered) {
  auto taken = [&] { return answered >= 0 || !IsWindow(box); };
  const bool focused = test::waitUntil([&] {
    if (taken()) return true;
    test::runLinuxProgram(ZELVOR_XDOTOOL, {"windowfocus", "--sync", xWindowOf(box)});
    if (!test::waitUntil([&] { return GetForegroundWindow() == box; }, 2s)) return false;
    test::runLinuxProgram(ZELVOR_XDOTOOL, {"key", key});
    return test::waitUntil(taken, 5s);
  });
  ASSERT_TRUE(focused) << "the box never took the key " << key;
}

// Clicks again while the box stays unanswered: a click that reaches the X
// server before the box is mapped there falls through to what lies beneath.
void clickButton(HWND box, HWND button, const std::atomic<int>& answered) {
  RECT r;
  GetWindowRect(button, &r);
  test::waitUntil([&] {
    test::runLinuxProgram(ZELVOR_XDOTOOL, {"mousemove", "--sync", std::to_string((r.left + r.right) / 2),
                                           std::to_string((r.top + r.bottom) / 2), "click", "1"});
    return test::waitUntil([&] { return answered >= 0 || !IsWindow(box); }, 2s);
  });
}

// "&Yes" reads as "Yes".
std::wstring withoutMnemonic(std::wstring label) {
  std::erase(label, L'&');
  return label;
}

QuestionBoxRequest request(const std::string& title, std::optional<std::pair<std::string, std::string>> labels,
                           HWND owner) {
  QuestionBoxRequest box;
  box.title = title;
  box.message = "Install ZELVOR经销商端 0.0.2 now?\n\nRelease Notes:\n\"fixes\"";
  box.icon = QuestionBoxRequest::Icon::Warning;
  box.buttonLabels = std::move(labels);
  box.owner = owner;
  return box;
}

TEST(TaskDialog, EveryWayOfClosingTheBoxIsOneAnswer) {
  OwnerWindow owner;
  ASSERT_NE(owner.handle(), nullptr);
  enum class Way { Return, Close, SecondButton };
  struct Case {
    std::string name;
    std::optional<std::pair<std::string, std::string>> labels;
    std::vector<std::wstring> buttons;
    Way way;
    bool expected;
  };
  const Case cases[] = {
      {"yes-no-return", std::nullopt, {L"Yes", L"No"}, Way::Return, true},
      {"yes-no-close", std::nullopt, {L"Yes", L"No"}, Way::Close, false},
      {"yes-no-second", std::nullopt, {L"Yes", L"No"}, Way::SecondButton, false},
      {"custom-return", std::pair{"安装", "Later"}, {test::wide("安装"), L"Later"}, Way::Return, true},
      {"custom-close", std::pair{"Yes", "No"}, {L"Yes", L"No"}, Way::Close, false},
      {"custom-second", std::pair{"Install", "Later"}, {L"Install", L"Later"}, Way::SecondButton, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string title = "问题 " + c.name;
    Answer answer;
    showTaskDialog(request(title, c.labels, owner.handle()), answer.callback());
    HWND box = findBox(test::wide(title));
    ASSERT_NE(box, nullptr) << "no box titled " << title;

    EXPECT_EQ(GetWindow(box, GW_OWNER), owner.handle());
    EXPECT_FALSE(IsWindowEnabled(owner.handle())) << "the owner waits for its box";
    const auto buttons = buttonsOf(box);
    std::vector<std::wstring> labels;
    for (const auto& [label, handle] : buttons) labels.push_back(withoutMnemonic(label));
    EXPECT_EQ(labels, c.buttons);
    const auto texts = childTextsOf(box);
    EXPECT_NE(std::ranges::find(texts, test::wide(request(title, c.labels, nullptr).message)), texts.end())
        << "the message, line breaks and quotes included";
    EXPECT_EQ(answer.value, -1) << "no answer before the user gives one";

    switch (c.way) {
      case Way::Return: pressKey(box, "Return", answer.value); break;
      case Way::Close: pressKey(box, "alt+F4", answer.value); break;
      case Way::SecondButton:
        ASSERT_EQ(buttons.size(), 2u);
        clickButton(box, buttons[1].second, answer.value);
        break;
    }
    ASSERT_TRUE(answer.waitForAnswer());
    EXPECT_EQ(answer.value, c.expected ? 1 : 0);
    EXPECT_NE(answer.thread, GetCurrentThreadId()) << "answered on the box's own thread";
    ASSERT_TRUE(test::waitUntil([&] { return !IsWindow(box); }));
    EXPECT_TRUE(test::waitUntil([&] { return IsWindowEnabled(owner.handle()) != FALSE; }));
    EXPECT_EQ(answer.calls, 1);
  }
}

TEST(TaskDialog, TwoBoxesAreOpenAtOnceAndEachGetsItsOwnAnswer) {
  OwnerWindow owner;
  Answer first, second;
  showTaskDialog(request("first box", std::nullopt, owner.handle()), first.callback());
  HWND firstBox = findBox(L"first box");
  ASSERT_NE(firstBox, nullptr);
  showTaskDialog(request("second box", std::pair{"Install", "Later"}, nullptr), second.callback());
  HWND secondBox = findBox(L"second box");
  ASSERT_NE(secondBox, nullptr);
  EXPECT_EQ(GetWindow(secondBox, GW_OWNER), nullptr) << "a box without an owner";

  pressKey(secondBox, "alt+F4", second.value);
  ASSERT_TRUE(second.waitForAnswer());
  EXPECT_EQ(second.value, 0);
  EXPECT_EQ(first.value, -1) << "the first box is still open";
  EXPECT_TRUE(IsWindowVisible(firstBox));

  pressKey(firstBox, "Return", first.value);
  ASSERT_TRUE(first.waitForAnswer());
  EXPECT_EQ(first.value, 1);
  EXPECT_NE(first.thread, second.thread) << "each box on a thread of its own";
}

TEST(TaskDialog, TheOwnerWaitsUntilTheLastOfItsBoxesIsAnswered) {
  OwnerWindow owner;
  Answer first, second;
  showTaskDialog(request("first of two", std::nullopt, owner.handle()), first.callback());
  HWND firstBox = findBox(L"first of two");
  ASSERT_NE(firstBox, nullptr);
  showTaskDialog(request("second of two", std::nullopt, owner.handle()), second.callback());
  HWND secondBox = findBox(L"second of two");
  ASSERT_NE(secondBox, nullptr);

  // The newer box first: the owner passes the focus on to it.
  pressKey(secondBox, "Return", second.value);
  ASSERT_TRUE(second.waitForAnswer());
  EXPECT_EQ(second.value, 1);
  ASSERT_TRUE(test::waitUntil([&] { return !IsWindow(secondBox); }));
  EXPECT_FALSE(IsWindowEnabled(owner.handle())) << "the first box is still open";

  // Wine hands the keyboard focus back to the disabled owner here, so the
  // first box is answered with the mouse.
  const auto buttons = buttonsOf(firstBox);
  ASSERT_EQ(buttons.size(), 2u);
  clickButton(firstBox, buttons[1].second, first.value);
  ASSERT_TRUE(first.waitForAnswer());
  EXPECT_EQ(first.value, 0);
  EXPECT_TRUE(test::waitUntil([&] { return IsWindowEnabled(owner.handle()) != FALSE; }));
}

TEST(TaskDialog, ABoxWhoseOwnerGoesAnswersNo) {
  OwnerWindow owner;
  Answer answer;
  showTaskDialog(request("owner goes", std::nullopt, owner.handle()), answer.callback());
  HWND box = findBox(L"owner goes");
  ASSERT_NE(box, nullptr);
  owner.close();
  ASSERT_TRUE(answer.waitForAnswer());
  EXPECT_EQ(answer.value, 0);
  EXPECT_TRUE(test::waitUntil([&] { return !IsWindow(box); }));
}

}  // namespace
}  // namespace zelvor::windows
