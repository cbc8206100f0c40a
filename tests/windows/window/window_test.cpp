// The Win32 main window against its definition: class, styles, size and
// place on the screen, icon, the web view it drives, its events, drops and
// the close request; the web view is a stand-in (no WebView2 runtime here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows/creation_pump.hpp"
#include "platform/windows/monitors.hpp"
#include "platform/windows/utf16.hpp"
#include "platform/windows/windows_platform.hpp"
#include "platform/windows/windows_theme.hpp"
#include "shell/page_channel.hpp"
#include "shell/window_rules.hpp"
#include "support/file_drop_data.hpp"
#include "support/window_fixture.hpp"

namespace zelvor::windows::testing {
namespace {

using WindowClassAndStyles = Win32WindowTest;
using WindowGeometry = Win32WindowTest;
using WindowIcon = Win32WindowTest;
using WindowEvents = Win32WindowTest;
using WindowWebView = Win32WindowTest;
using WindowDrops = Win32WindowTest;

// The style expected of the main window, without WS_VISIBLE, which the test below masks out and
// checks by itself.
constexpr DWORD kDecoratedResizable =
    WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_SIZEBOX | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD kOwnExStyles = WS_EX_WINDOWEDGE | WS_EX_ACCEPTFILES | WS_EX_APPWINDOW;

// The buffer starts zeroed, so a failed call gives an empty name; a name longer than 63 characters
// would be cut.
std::wstring className(HWND window) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  return name;
}

TEST_F(WindowClassAndStyles, TheMainWindowIsOfWindowClassWithTheStylesOfItsDefinition) {
  open();
  EXPECT_EQ(className(hwnd()), L"Window Class");
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCL_STYLE), static_cast<ULONG_PTR>(CS_HREDRAW | CS_VREDRAW | CS_OWNDC));
  // Zero for all three means the class itself supplies no icon, cursor or background brush.
  // Whatever the window shows of these has to be set per window or drawn by it.
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HICON), 0u);
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HCURSOR), 0u);
  EXPECT_EQ(GetClassLongPtrW(hwnd(), GCLP_HBRBACKGROUND), 0u);
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_STYLE));
  EXPECT_EQ(style & ~WS_VISIBLE, kDecoratedResizable) << std::hex << style;
  EXPECT_NE(style & WS_VISIBLE, 0u);
  const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd(), GWL_EXSTYLE));
  EXPECT_EQ(exStyle, kOwnExStyles) << std::hex << exStyle;
  EXPECT_EQ(GetWindow(hwnd(), GW_OWNER), nullptr);
  EXPECT_EQ(window_->title(), "ZELVOR经销商端");
}

// Checks the two style functions on definitions alone, without creating a window, so combinations
// the main window does not use are covered as well.
TEST(WindowStyles, FollowResizableDecorationsAndAlwaysOnTop) {
  struct Case {
    bool resizable, decorations, alwaysOnTop;
    DWORD style, exStyle;
  };
  // The same as kDecoratedResizable without WS_SIZEBOX and WS_MAXIMIZEBOX.
  constexpr DWORD fixedFrame = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_MINIMIZEBOX;
  const Case cases[] = {
      {true, true, false, kDecoratedResizable, kOwnExStyles},
      // No sizing border and no maximize box for a window that cannot be resized.
      {false, true, false, fixedFrame, kOwnExStyles},
      {true, true, true, kDecoratedResizable, kOwnExStyles | WS_EX_TOPMOST},
      // Frameless: a pop-up without caption or sizing border.
      {true, false, false, WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       kOwnExStyles},
  };
  for (const Case& c : cases) {
    WindowDefinition definition;
    definition.resizable = c.resizable;
    definition.decorations = c.decorations;
    definition.alwaysOnTop = c.alwaysOnTop;
    // A failure prints the three flags as digits: 010 is the decorated window that cannot be
    // resized.
    EXPECT_EQ(windowStyle(definition), c.style) << c.resizable << c.decorations << c.alwaysOnTop;
    EXPECT_EQ(windowExStyle(definition), c.exStyle) << c.resizable << c.decorations << c.alwaysOnTop;
  }
}

// Run at 96 dpi by CTest, and at 144 dpi in a Wine prefix of its own
// (ZELVOR_TEST_DPI names the DPI the prefix was given).
TEST_F(WindowGeometry, TheClientAreaIsTheDefinedSizeTimesTheScaleCentredOnTheFullMonitor) {
  const char* wanted = std::getenv("ZELVOR_TEST_DPI");
  // Without the variable the test expects 96 dpi. Text that is no number becomes 0, which then
  // fails the DPI comparison below.
  const UINT dpi = wanted != nullptr ? static_cast<UINT>(std::atoi(wanted)) : 96;
  open();
  // Stops the test on a mismatch, because each expected size below is worked out from this DPI.
  ASSERT_EQ(dpiOfWindow(hwnd()), dpi);
  EXPECT_DOUBLE_EQ(window_->scaleFactor(), dpi / 96.0);

  const auto monitor = window_->currentMonitor();
  ASSERT_TRUE(monitor);
  // The screen size is a precondition: the centring and the cut at 144 dpi are computed for 1920 x
  // 1080.
  ASSERT_EQ(monitor->size, (PhysicalSize{1920, 1080})) << "the tests run on a 1920 x 1080 screen";
  EXPECT_EQ(monitor->position, (PhysicalPosition{0, 0}));
  EXPECT_DOUBLE_EQ(monitor->scaleFactor, dpi / 96.0);
  ASSERT_TRUE(monitor->name);
  EXPECT_TRUE(monitor->name->starts_with("\\\\.\\DISPLAY")) << *monitor->name;
  const auto primary = window_->primaryMonitor();
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->name, monitor->name);
  EXPECT_EQ(window_->availableMonitors().size(), 1u);

  // The client area asked for, and the frame around it at this DPI.
  const PhysicalSize asked{1440 * dpi / 96, 900 * dpi / 96};
  const WindowDefinition definition = mainWindowSpec().definition;
  // The client rectangle starts at (0, 0), so the frame reaches into negative coordinates:
  // frame.left and frame.top are minus the widths of the left and top frame. Subtracting them
  // further down moves from the outer corner to the client corner.
  const RECT frame = outerRectForClient(RECT{0, 0, static_cast<LONG>(asked.width), static_cast<LONG>(asked.height)},
                                        windowStyle(definition), windowExStyle(definition), dpi);
  // What the frame adds to the client size. It is taken off the limited outer size again below to
  // get the client size that remains.
  const LONG frameWidth = frame.right - frame.left - static_cast<LONG>(asked.width);
  const LONG frameHeight = frame.bottom - frame.top - static_cast<LONG>(asked.height);
  // The system keeps a window within its largest tracking size (the screen
  // and a frame): at 144 dpi the 2160 x 1350 client area of 1440 x 900
  // logical pixels is larger than this screen and is cut to what fits.
  const LONG outerWidth = std::min<LONG>(frame.right - frame.left, GetSystemMetrics(SM_CXMAXTRACK));
  const LONG outerHeight = std::min<LONG>(frame.bottom - frame.top, GetSystemMetrics(SM_CYMAXTRACK));
  const PhysicalSize client{static_cast<std::uint32_t>(outerWidth - frameWidth),
                            static_cast<std::uint32_t>(outerHeight - frameHeight)};
  // Makes sure the limit above changed nothing at 96 dpi; otherwise the test could pass with a
  // window smaller than its definition.
  if (dpi == 96) {
    EXPECT_EQ(client, asked) << "1440 x 900 fits the screen at 96 dpi";
  }
  EXPECT_EQ(window_->innerSize(), client);
  EXPECT_EQ(window_->outerSize(),
            (PhysicalSize{static_cast<std::uint32_t>(outerWidth), static_cast<std::uint32_t>(outerHeight)}));
  // The outer frame's top-left corner sits where the client area would be
  // centred: off the exact centre by the frame's width and title bar.
  const PhysicalPosition corner = centredClientOrigin(PhysicalRect{0, 0, 1920, 1080}, client);
  // At 96 dpi, centring 1440 x 900 on 1920 x 1080 leaves (1920 - 1440) / 2 = 240 to the left and
  // (1080 - 900) / 2 = 90 above.
  EXPECT_EQ(window_->outerPosition(), corner);
  EXPECT_EQ(window_->innerPosition(), (PhysicalPosition{corner.x - frame.left, corner.y - frame.top}));
  // Asks the system directly, so the position does not rest on the window's own answer alone.
  RECT outer{};
  GetWindowRect(hwnd(), &outer);
  EXPECT_EQ(outer.left, corner.x);
  EXPECT_EQ(outer.top, corner.y);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(window_->isDecorated());
  EXPECT_TRUE(window_->isResizable());
  EXPECT_FALSE(window_->isMaximized());
  EXPECT_FALSE(window_->isMinimized());
  EXPECT_FALSE(window_->isFullscreen());
}

TEST_F(WindowIcon, TheSmallIconHoldsTheDefinitionsPixelsAndTheLargeOneIsUnset) {
  open();
  // Built anew from the same definition as the window's own specification, so its pixels are the
  // ones the window was given.
  const RgbaImage image = mainWindowSpec().icon;
  // The window keeps ownership of this icon, so the test must not destroy it.
  auto icon = reinterpret_cast<HICON>(SendMessageW(hwnd(), WM_GETICON, ICON_SMALL, 0));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(SendMessageW(hwnd(), WM_GETICON, ICON_BIG, 0), 0);

  ICONINFO info{};
  // GetIconInfo makes new copies of the colour and mask bitmaps, which is why both are deleted
  // below.
  ASSERT_TRUE(GetIconInfo(icon, &info));
  HDC dc = GetDC(nullptr);
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  format.bmiHeader.biWidth = 32;
  format.bmiHeader.biHeight = -32;  // top-down, as the RGBA rows
  format.bmiHeader.biPlanes = 1;
  // At 32 bits a row is 32 * 4 = 128 bytes without padding, so pixel i starts at byte i * 4, just
  // as in the RGBA data. The fourth byte carries the alpha value.
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(32 * 32 * 4);
  // The result is the number of rows copied; fewer than 32 would leave zeros in the buffer.
  ASSERT_EQ(GetDIBits(dc, info.hbmColor, 0, 32, bgra.data(), &format, DIB_RGB_COLORS), 32);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // Counted and checked once, so a wrong icon gives one failure and not up to 1024 of them.
  int differing = 0;
  for (std::size_t i = 0; i < 32 * 32; ++i) {
    const std::uint8_t* rgba = &image.rgba[i * 4];
    const std::uint8_t* got = &bgra[i * 4];
    // The bitmap is BGRA and the definition RGBA: red and blue change places, green and alpha stay
    // where they are.
    if (got[0] != rgba[2] || got[1] != rgba[1] || got[2] != rgba[0] || got[3] != rgba[3]) ++differing;
  }
  EXPECT_EQ(differing, 0) << "pixels differing from the definition's icon";
}

TEST_F(WindowIcon, InvalidIconBytesFailTheWindowAndLeaveNothingBehind) {
  WindowSpec windowSpec = mainWindowSpec();
  // One byte short, so the length no longer matches width times height times 4.
  windowSpec.icon.rgba.pop_back();
  auto window = Win32NativeWindow::create(windowSpec, sink_, standInWebViews(records_));
  ASSERT_FALSE(window);
  EXPECT_NE(window.error().text.find("invalid icon"), std::string::npos) << window.error().text;
  EXPECT_EQ(ourMainWindows(), 0);
  EXPECT_TRUE(records_->empty());
}

TEST_F(WindowWebView, AMissingWebEngineFailsTheWindowWithNoWindowLeftAndNoEvent) {
  auto window = Win32NativeWindow::create(mainWindowSpec(), sink_, defaultWebViewFactory());
  ASSERT_FALSE(window);
  EXPECT_NE(window.error().text.find("web engine's environment"), std::string::npos) << window.error().text;
  // Handles whatever the failed creation left in the queue, so a late event would still reach the
  // sink before the checks.
  pumpPending();
  EXPECT_EQ(ourMainWindows(), 0);
  EXPECT_TRUE(sink_.events.empty());
}

TEST_F(WindowWebView, TheWebViewFillsTheClientAreaAndFollowsSizeFocusMovesAndTheWindowsEnd) {
  open();
  // The reference stays good after the window is destroyed, because records_ shares ownership of
  // the record. The checks at the end depend on that.
  StandInRecord& view = page();
  EXPECT_EQ(view.parent, hwnd());
  EXPECT_EQ(view.url, "https://dealer.zelvor.com/dealer/");
  ASSERT_FALSE(sink_.navigations.empty());
  EXPECT_EQ(sink_.navigations.front(), "https://dealer.zelvor.com/dealer/");
  ASSERT_FALSE(view.themes.empty());
  EXPECT_EQ(view.themes.back(), std::nullopt) << "no theme of its own: the engine's automatic choice";
  RECT client{};
  GetClientRect(hwnd(), &client);
  EXPECT_TRUE(EqualRect(&view.bounds, &client));

  // 1000 x 700 is the outer size, so the client area is read again rather than assumed. The window
  // belongs to this thread, so its messages are handled before SetWindowPos returns and no pumping
  // is needed.
  SetWindowPos(hwnd(), nullptr, 0, 0, 1000, 700, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetClientRect(hwnd(), &client);
  EXPECT_TRUE(EqualRect(&view.bounds, &client));
  const auto resized = sink_.eventsOf<window_event::Resized>();
  ASSERT_FALSE(resized.empty());
  EXPECT_EQ(resized.back().size,
            (PhysicalSize{static_cast<std::uint32_t>(client.right), static_cast<std::uint32_t>(client.bottom)}));

  // Compared with the count so far, since opening and resizing may already have reported moves.
  const int moves = view.parentMoves;
  SetWindowPos(hwnd(), nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_GT(view.parentMoves, moves);
  const auto moved = sink_.eventsOf<window_event::Moved>();
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.back().position, (PhysicalPosition{40, 30}));

  // Relative counts: the real focus is shared with the other test processes
  // on this desktop, and moves into the page whenever this window regains it.
  int focusMoves = view.focusMoves;
  // Sent straight to the window procedure, so the desktop's real focus does not have to change.
  SendMessageW(hwnd(), WM_SETFOCUS, 0, 0);
  EXPECT_GT(view.focusMoves, focusMoves) << "focus gained";
  focusMoves = view.focusMoves;
  SendMessageW(hwnd(), WM_ENTERSIZEMOVE, 0, 0);
  EXPECT_GT(view.focusMoves, focusMoves) << "moving or sizing started";
  SendMessageW(hwnd(), WM_EXITSIZEMOVE, 0, 0);

  window_->evaluateScript("window.answer(1)");
  EXPECT_EQ(view.scripts, std::vector<std::string>{"window.answer(1)"});

  EXPECT_FALSE(view.released);
  window_->destroy();
  // Holds as soon as destroy() returns: the web view is released within the call, not by a later
  // message.
  EXPECT_TRUE(view.released);
  EXPECT_EQ(IsWindow(view.page), FALSE);
  EXPECT_EQ(sink_.eventsOf<window_event::Destroyed>().size(), 1u);
  // destroy() is a command and not a request, so the sink is not asked.
  EXPECT_TRUE(sink_.eventsOf<window_event::CloseRequested>().empty());
  window_->evaluateScript("dropped()");  // the window is gone: dropped silently
  // Still the one script from before, so the late call did not reach the released view.
  EXPECT_EQ(view.scripts.size(), 1u);
}

TEST_F(WindowWebView, PageTextsAreDecodedMouseTextsConsumedAndAPageCloseSkipsTheVeto) {
  open();
  sink_.vetoesLeft = 5;  // a veto must not matter to a page's own close
  const std::string& secret = pageChannelSecret();
  auto post = [&](const std::string& raw) { page().callbacks.webMessage(raw); };
  post(secret + "m" + R"({"cmd":"host"})");
  post("m" + std::string(R"({"cmd":"forged"})"));  // no secret: not the layer script's
  post(secret + "x" + "unknown kind");
  post(secret + "m" + kMouseMoveText);
  post(secret + "m" + kLeftMouseDownText);
  EXPECT_EQ(sink_.messages, std::vector<std::string>{R"({"cmd":"host"})"});
  EXPECT_EQ(IsWindow(hwnd()), TRUE);

  post(secret + "c");
  EXPECT_EQ(window_->handle(), nullptr);
  EXPECT_TRUE(page().released);
  EXPECT_TRUE(sink_.eventsOf<window_event::CloseRequested>().empty());
  EXPECT_EQ(sink_.eventsOf<window_event::Destroyed>().size(), 1u);
}

// Five vetoes are ready and no CloseRequested is raised, so this path does not ask the sink at
// all.
TEST_F(WindowWebView, TheEnginesOwnCloseDestroysTheWindowAtOnce) {
  open();
  sink_.vetoesLeft = 5;
  page().callbacks.pageClosed();
  EXPECT_EQ(window_->handle(), nullptr);
  EXPECT_TRUE(page().released);
  EXPECT_TRUE(sink_.eventsOf<window_event::CloseRequested>().empty());
  EXPECT_EQ(sink_.eventsOf<window_event::Destroyed>().size(), 1u);
}

// The engine pumps messages while it creates the web view; requests posted
// from another thread meanwhile wait for the window, then run in order.
TEST_F(WindowWebView, RequestsPostedWhileTheWebViewIsCreatedRunAfterTheFactoryInOrder) {
  std::vector<std::string> ran;
  bool insideFactory = false;
  bool ranInsideFactory = false;
  bool inProgressInFactory = false;
  WebViewFactory standIn = standInWebViews(records_);
  WebViewFactory slowEngine = [&](HWND parent, const WindowSpec& windowSpec, WebViewCallbacks callbacks) {
    insideFactory = true;
    inProgressInFactory = CreationPump::active();
    std::jthread([&] {
      for (const char* name : {"first", "second"}) {
        auto posted = ui_.post([&, name] {
          ran.emplace_back(name);
          ranInsideFactory = ranInsideFactory || insideFactory;
        });
        EXPECT_TRUE(posted) << posted.error().text;
      }
    }).join();
    // The wake-up is in this thread's queue now: dispatched as the engine would.
    pumpPending();
    auto host = standIn(parent, windowSpec, std::move(callbacks));
    insideFactory = false;
    return host;
  };
  auto window = Win32NativeWindow::create(mainWindowSpec(), sink_, slowEngine);
  ASSERT_TRUE(window) << window.error().text;
  window_ = std::move(*window);
  EXPECT_TRUE(inProgressInFactory);
  EXPECT_FALSE(CreationPump::active());
  EXPECT_TRUE(ran.empty()) << "a request ran before the window was complete";
  EXPECT_TRUE(pumpUntil([&] { return ran.size() == 2; }));
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
  EXPECT_FALSE(ranInsideFactory);
}

// The platform's box is the task dialog on a thread of its own; its answer
// comes back through the UI loop, once.
TEST_F(WindowEvents, AQuestionBoxAnswersOnTheUiThreadOnceItsOwnerGoes) {
  open();
  const DWORD uiThread = GetCurrentThreadId();
  int answers = 0;
  std::optional<bool> answer;
  bool onUiThread = false;
  // The title doubles as the key by which the box is found below, and the last value names this
  // window as its owner.
  QuestionBoxRequest request{"owner goes away", "Proceed?", QuestionBoxRequest::Icon::Info, std::nullopt,
                             window_->nativeHandle()};
  platform_->showQuestionBox(request, [&](bool accepted) {
    ++answers;
    answer = accepted;
    onUiThread = GetCurrentThreadId() == uiThread;
  });
  HWND box = nullptr;
  // The box appears on another thread, so the test polls for it and keeps the handle that the
  // successful search returned.
  ASSERT_TRUE(pumpUntil([&] { return (box = FindWindowW(nullptr, L"owner goes away")) != nullptr; }));
  // Nothing has been answered while the box is open; the answer must come from the owner's end.
  EXPECT_EQ(answers, 0);
  window_->destroy();
  ASSERT_TRUE(pumpUntil([&] { return answers > 0; }));
  EXPECT_TRUE(pumpUntil([&] { return IsWindow(box) == FALSE; }));
  // One more round after the box is gone, so a second answer still in the queue would be counted.
  pumpPending();
  EXPECT_EQ(answers, 1);
  // The optional tells a refusal from no answer at all: a box that loses its owner counts as "no".
  EXPECT_EQ(answer, false);
  EXPECT_TRUE(onUiThread);
}

TEST_F(WindowEvents, ACloseRequestCanBeVetoedAndOtherwiseDestroysTheWindow) {
  open();
  // One veto covers the first request; the second finds none left and the sink destroys the
  // window.
  sink_.vetoesLeft = 1;
  // The close button and Alt+F4 arrive as SC_CLOSE, which becomes WM_CLOSE.
  PostMessageW(hwnd(), WM_SYSCOMMAND, SC_CLOSE, 0);
  // The message is posted and not sent, so it has to be pumped before the request shows up.
  ASSERT_TRUE(pumpUntil([&] { return sink_.eventsOf<window_event::CloseRequested>().size() == 1; }));
  EXPECT_EQ(IsWindow(hwnd()), TRUE);
  EXPECT_TRUE(window_->isVisible());
  EXPECT_TRUE(sink_.eventsOf<window_event::Destroyed>().empty());

  // Kept in a local because hwnd() gives null once the window is destroyed.
  HWND window = hwnd();
  PostMessageW(window, WM_CLOSE, 0, 0);
  ASSERT_TRUE(pumpUntil([&] { return !sink_.eventsOf<window_event::Destroyed>().empty(); }));
  // Both requests were raised, the vetoed one and the one that was carried out.
  EXPECT_EQ(sink_.eventsOf<window_event::CloseRequested>().size(), 2u);
  EXPECT_EQ(IsWindow(window), FALSE);
  EXPECT_TRUE(page().released);
}

TEST_F(WindowEvents, FocusAndScaleChangesAreRaised) {
  open();
  SendMessageW(hwnd(), WM_ACTIVATE, WA_INACTIVE, 0);
  SendMessageW(hwnd(), WM_ACTIVATE, WA_ACTIVE, 0);
  const auto focus = sink_.eventsOf<window_event::Focused>();
  // Opening the window may raise focus events of its own, so the last two are compared and not the
  // whole list.
  ASSERT_GE(focus.size(), 2u);
  EXPECT_FALSE(focus[focus.size() - 2].focused);
  EXPECT_TRUE(focus.back().focused);

  // A move to a 144-dpi monitor, as the system reports it: the suggested
  // rectangle keeps the logical size.
  RECT suggested{100, 50, 100 + 2200, 50 + 1400};
  // The message carries the DPI twice, once for each axis; 144 / 96 gives the factor 1.5 expected
  // below.
  SendMessageW(hwnd(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  const auto scale = sink_.eventsOf<window_event::ScaleFactorChanged>();
  ASSERT_EQ(scale.size(), 1u);
  EXPECT_DOUBLE_EQ(scale[0].scaleFactor, 1.5);
  // The event reports the client size that holds after the change, not the one before it.
  EXPECT_EQ(scale[0].size, window_->innerSize());
  // The top-left corner of the suggested rectangle, which shows that the window moved to it.
  EXPECT_EQ(window_->outerPosition(), (PhysicalPosition{100, 50}));
}

// The frame's dark-mode attribute as the window sets it, recorded in place
// of the desktop window manager's call.
struct FrameCall {
  HWND window;
  DWORD attribute;
  BOOL dark;
};
// Global because the recorder is a plain function with no object to keep its calls in; SetUp
// clears both for each test.
std::vector<FrameCall> gFrameCalls;
bool gRefuseNewAttribute = false;

// Plays the system's side: it records the call and accepts it, unless a test asks for attribute 20
// to be refused.
HRESULT recordFrameAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
  EXPECT_EQ(size, sizeof(BOOL));
  gFrameCalls.push_back(FrameCall{window, attribute, *static_cast<const BOOL*>(value)});
  return gRefuseNewAttribute && attribute == 20 ? E_INVALIDARG : S_OK;
}

class WindowFrameTheme : public Win32WindowTest {
 protected:
  void SetUp() override {
    Win32WindowTest::SetUp();
    gFrameCalls.clear();
    gRefuseNewAttribute = false;
    // Installed before a test opens its window, because the first frame call comes during
    // creation.
    setFrameAttributeSetter(&recordFrameAttribute);
  }
  void TearDown() override {
    // The window goes first, so a call it makes on its way out still reaches the recorder.
    Win32WindowTest::TearDown();
    setFrameAttributeSetter(nullptr);
  }
  // Dark is stored as 0 in a value that is named for light. Light is restored by deleting the
  // value, not by writing 1, which returns the registry to the state of a new prefix. The key is
  // created if it is not there yet.
  static void setAppsDark(bool dark) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                              0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    if (dark) {
      const DWORD light = 0;
      RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&light), sizeof(light));
    } else {
      RegDeleteValueW(key, L"AppsUseLightTheme");
    }
    RegCloseKey(key);
  }
};

TEST_F(WindowFrameTheme, TheFrameFollowsTheSystemUnlessTheDefinitionFixesATheme) {
  open();
  // One call is enough while the first attribute is accepted; the next test shows the refused
  // case.
  ASSERT_EQ(gFrameCalls.size(), 1u);
  EXPECT_EQ(gFrameCalls[0].window, hwnd());
  EXPECT_EQ(gFrameCalls[0].attribute, 20u);
  EXPECT_EQ(gFrameCalls[0].dark, FALSE) << "apps are light in a new prefix";

  // The apps' dark setting, then the system's notice of the change. (The
  // only test that changes the setting: tests run in parallel on one prefix.)
  setAppsDark(true);
  SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"WindowMetrics"));  // not a colour change
  EXPECT_EQ(gFrameCalls.size(), 1u);
  SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  // Put back before the assertions, since a failing ASSERT leaves the test at once and would leave
  // the dark setting to the tests running beside it. The notice above was sent, so the window has
  // already handled it.
  setAppsDark(false);
  ASSERT_EQ(gFrameCalls.size(), 2u);
  EXPECT_EQ(gFrameCalls[1].dark, TRUE);
  const auto theme = sink_.eventsOf<window_event::ThemeChanged>();
  ASSERT_EQ(theme.size(), 1u);
  EXPECT_EQ(theme[0].theme, Theme::Dark);
  EXPECT_EQ(window_->theme(), Theme::Dark);
  EXPECT_EQ(page().themes.back(), std::nullopt) << "the engine's automatic choice follows the system";

  // A fixed theme is drawn at once and never follows the system.
  window_.reset();
  gFrameCalls.clear();
  sink_.events.clear();
  WindowSpec windowSpec = mainWindowSpec();
  windowSpec.definition.theme = Theme::Dark;
  open(windowSpec);
  ASSERT_EQ(gFrameCalls.size(), 1u);
  EXPECT_EQ(gFrameCalls[0].dark, TRUE);
  EXPECT_EQ(page().themes.back(), std::optional<Theme>(Theme::Dark));
  SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
  // The apps are light again by now, so a window that followed the system would have made a second
  // call here.
  EXPECT_EQ(gFrameCalls.size(), 1u);
  EXPECT_TRUE(sink_.eventsOf<window_event::ThemeChanged>().empty());
}

// The refused call with attribute 20 is recorded too, so two calls are expected: the refusal and
// the second try with 19.
TEST_F(WindowFrameTheme, SystemsBeforeTheCurrentAttributeGetTheOlderOne) {
  gRefuseNewAttribute = true;
  open();
  ASSERT_EQ(gFrameCalls.size(), 2u);
  EXPECT_EQ(gFrameCalls[0].attribute, 20u);
  EXPECT_EQ(gFrameCalls[1].attribute, 19u);
}

// Calls the drop target by hand in the order OLE uses: enter, over and leave for a drag that goes
// away, then enter and drop for one that ends here. Data without files takes the same path
// afterwards.
TEST_F(WindowDrops, FilesDraggedOverDroppedAndDraggedOutGiveTheirPathsAndTheCursorPosition) {
  open();
  IDropTarget* target = window_->dropTarget();
  ASSERT_NE(target, nullptr);
  // Registered with OLE: a second registration is refused.
  EXPECT_EQ(RegisterDragDrop(hwnd(), target), DRAGDROP_E_ALREADYREGISTERED);

  const std::vector<std::wstring> paths = {L"C:\\users\\张三\\报价单.xlsx", L"C:\\data\\folder"};
  const std::vector<std::string> utf8 = {"C:\\users\\张三\\报价单.xlsx", "C:\\data\\folder"};
  POINT origin{0, 0};
  // OLE passes the cursor in screen coordinates, while the events report it relative to the client
  // area. A cursor 120 and 80 pixels from the client's corner must therefore come back as (120,
  // 80), wherever the window stands.
  ClientToScreen(hwnd(), &origin);
  const POINTL cursor{origin.x + 120, origin.y + 80};
  IDataObject* files = makeFileDropData(paths);
  // The source allows all three effects, and the target has to narrow them to copy.
  DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
  EXPECT_EQ(target->DragEnter(files, MK_LBUTTON, cursor, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  effect = DROPEFFECT_COPY;
  EXPECT_EQ(target->DragOver(MK_LBUTTON, POINTL{cursor.x + 5, cursor.y}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  EXPECT_EQ(target->DragLeave(), S_OK);

  effect = DROPEFFECT_COPY;
  // The leave ended the first drag, so the drop needs an enter of its own, which raises the second
  // hover event.
  target->DragEnter(files, MK_LBUTTON, cursor, &effect);
  EXPECT_EQ(target->Drop(files, MK_LBUTTON, POINTL{cursor.x + 10, cursor.y + 10}, &effect), S_OK);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
  // Gives up the reference that came with the factory's pointer.
  files->Release();

  const auto hovered = sink_.eventsOf<window_event::FileDropHovered>();
  // One for each enter; the move in between raised no further hover event.
  ASSERT_EQ(hovered.size(), 2u);
  EXPECT_EQ(hovered[0].paths, utf8);
  EXPECT_EQ(hovered[0].position, (PhysicalPosition{120, 80}));
  EXPECT_EQ(sink_.eventsOf<window_event::FileDropCancelled>().size(), 1u);
  const auto dropped = sink_.eventsOf<window_event::FileDropped>();
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0].paths, utf8);
  // The place of the drop and not of the enter: 120 + 10 and 80 + 10.
  EXPECT_EQ(dropped[0].position, (PhysicalPosition{130, 90}));
  EXPECT_EQ(sink_.eventsOf<window_event::FileDropCancelled>().size(), 1u) << "a drop is no cancel";

  // Data without files (text dragged from another program) is refused and raises nothing.
  const std::size_t before = sink_.events.size();
  IDataObject* text = makeDataWithoutFiles();
  effect = DROPEFFECT_COPY;
  // The effect starts as copy, so a target that left it alone would fail the next check.
  target->DragEnter(text, MK_LBUTTON, cursor, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  target->DragLeave();
  effect = DROPEFFECT_COPY;
  // Dropped in spite of the refusal, to show that the target refuses here too and does not report
  // the earlier paths again.
  target->Drop(text, MK_LBUTTON, cursor, &effect);
  EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
  text->Release();
  // The total count covers events of every kind, not just the three about drops.
  EXPECT_EQ(sink_.events.size(), before);
}

TEST_F(WindowDrops, FileDropOffRegistersNoTarget) {
  WindowSpec windowSpec = mainWindowSpec();
  // Set before the window is created, because the drop target is already there once open()
  // returns.
  windowSpec.webView.fileDropEnabled = false;
  open(windowSpec);
  EXPECT_EQ(window_->dropTarget(), nullptr);
}

}  // namespace
}  // namespace zelvor::windows::testing
