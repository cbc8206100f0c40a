// The WebView2 glue against the stand-in engine, found by the real loader:
// the engine calls creation makes, with their arguments, before navigating; the
// calls the window drives; what the engine's events reach; and creation
// failing at either step.
#include "platform/windows/webview2_host.hpp"

#include <WebView2.h>
#include <gtest/gtest.h>
#include <objbase.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string_view>

#include "platform/windows/creation_pump.hpp"
#include "platform/windows/engine_channel.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/host_scheme.hpp"
#include "shell/utf8_path.hpp"
#include "support/stand_in_engine.hpp"

namespace zelvor::windows {
namespace {

using zelvor::testing::StandInEngine;
using zelvor::testing::TestParentWindow;

// portalWindow() sets this on each window, so the engine must receive it unchanged, as the
// additionalBrowserArguments of the environment call. Only a creation case with arguments of its
// own replaces it, and then completely: nothing is merged.
constexpr char kDefaultBrowserArgs[] = "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection";

// What the engine reported to the window.
struct Reports {
  std::vector<std::string> navigations;
  std::vector<std::string> messages;
  int pageClosed = 0;
  int pageLoaded = 0;
};

WebViewCallbacks callbacksInto(Reports& reports) {
  WebViewCallbacks callbacks;
  callbacks.navigationStarting = [&reports](const std::string& url) { reports.navigations.push_back(url); };
  callbacks.webMessage = [&reports](const std::string& text) { reports.messages.push_back(text); };
  callbacks.pageClosed = [&reports] { ++reports.pageClosed; };
  callbacks.pageLoaded = [&reports] { ++reports.pageLoaded; };
  return callbacks;
}

// Each test has a profile folder of its own: environments are kept per
// folder for the whole process.
std::string profileFolderOfThisTest() {
  // Set only while a test runs, so this may be called from a test's body or SetUp, not from static
  // initialisation.
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  // Parameterised tests have slashes in both names: suite Settings/WebView2CreationTest with case
  // .../Dark becomes Settings_WebView2CreationTest....._Dark, which stays a single folder name.
  std::replace(name.begin(), name.end(), '/', '_');
  return "C:\\users\\profiles\\" + name;
}

// The language the environment call is expected to carry, worked out here from the user's
// interface language instead of being asked of the host. The buffer starts zeroed, so a failed
// lookup gives an empty string.
std::string userInterfaceLocaleName() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
  LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0);
  return utf8FromWide(name).value_or("");
}

std::string hex(HWND window) {
  char text[32];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(window)));
  return text;
}

std::vector<std::string> sorted(std::vector<std::string> calls) {
  std::ranges::sort(calls);
  return calls;
}

std::vector<std::string> callsStartingWith(const std::vector<std::string>& calls, std::string_view prefix) {
  std::vector<std::string> matching;
  std::ranges::copy_if(calls, std::back_inserter(matching),
                       [prefix](const std::string& call) { return call.starts_with(prefix); });
  return matching;
}

// The engine layer script's exact text stands in the calls by a name, so a
// failure's listing stays readable; any other text is left as it is.
constexpr char kLayerScriptCall[] = "AddScriptToExecuteOnDocumentCreated <the engine layer script>";
std::vector<std::string> withLayerScriptNamed(std::vector<std::string> calls) {
  std::ranges::replace(calls, "AddScriptToExecuteOnDocumentCreated " + engineLayerScript(), kLayerScriptCall);
  return calls;
}

// The four edges, not a position and a size: a rectangle from (10, 20) to (110, 70) gives
// "10,20,110,70".
std::string rectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The host scheme as the core gives it to every window: the asset table
// behind the window origin.
const std::map<std::string, Asset> kAssets{{"app.js", Asset{"console.log(1)", "text/javascript"}}};

WindowSpec portalWindow() {
  WindowSpec windowSpec;
  windowSpec.label = "main";
  windowSpec.definition.label = "main";
  windowSpec.webView.url = "https://portal.test/dealer/";
  windowSpec.webView.initScripts = {"window.first = 1;", "window.second = 2;"};
  windowSpec.webView.windowOrigin = "https://portal.test";
  windowSpec.webView.schemes.emplace(kHostScheme, [](const SchemeRequest& request) {
    return serveHostScheme(kAssets, "https://portal.test", std::nullopt, request.url, [](const std::string&) {});
  });
  windowSpec.webView.profileFolder = profileFolderOfThisTest();
  return windowSpec;
}

// A creation that waits for nothing must end at once; one that waits for a
// completion that never comes ends here with the "message loop ended" error
// instead of hanging the test.
class Watchdog {
 public:
  // Without a window the timer's callback runs from whatever loop dispatches messages on this
  // thread, here the one inside creation. After 20 seconds it posts a quit message, which ends
  // that loop.
  Watchdog() : timer_(SetTimer(nullptr, 0, 20000, [](HWND, UINT, UINT_PTR, DWORD) { PostQuitMessage(3); })) {}
  // The message queue belongs to the thread and outlives the test. A quit message left in it would
  // end the next loop on this thread, perhaps a later test's creation, so any is taken out once
  // the timer is stopped.
  ~Watchdog() {
    KillTimer(nullptr, timer_);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
  }

 private:
  // The id the system chose: with no window, the id passed to SetTimer names no existing timer,
  // and only the returned one can stop it.
  UINT_PTR timer_;
};

class WebView2HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine.reset();
    // A fatal failure in SetUp skips the test's body, so the tests can use the parent without
    // checking it again.
    ASSERT_NE(parent.handle(), nullptr);
  }

  // The watchdog covers creation alone: its timer is gone when this returns, so it cannot
  // interrupt a test that pumps messages afterwards.
  Result<std::unique_ptr<WebViewHost>> create(const WindowSpec& windowSpec) {
    Watchdog watchdog;
    return createWebView2Host(parent.handle(), windowSpec, callbacksInto(reports));
  }

  // For tests about what happens after creation. A failure is recorded here and null returned,
  // because gtest's ASSERT macros cannot be used in a function that returns a value; callers
  // therefore assert on the result before using it.
  std::unique_ptr<WebViewHost> createOrFail(const WindowSpec& windowSpec) {
    auto host = create(windowSpec);
    EXPECT_TRUE(host) << (host ? "" : host.error().text);
    engine.reset();  // later expectations see only what happens after creation
    return host ? std::move(*host) : nullptr;
  }

  // Every call creation makes before navigating, with its arguments: the
  // environment, the controller made from it, then the settings, scripts and
  // handlers, whose order among themselves the test leaves open but for the
  // scripts'.
  std::vector<std::string> expectedCreation(const WindowSpec& windowSpec, const std::string& colourScheme,
                                            const std::string& browserArgs) {
    RECT client{};
    GetClientRect(parent.handle(), &client);
    std::vector<std::string> calls{
        "CreateCoreWebView2EnvironmentWithOptions userDataFolder=" + windowSpec.webView.profileFolder +
            " language=" + userInterfaceLocaleName() + " additionalBrowserArguments=" + browserArgs +
            " targetCompatibleBrowserVersion=" + utf8FromWide(ZELVOR_WEBVIEW2_TARGET_VERSION).value_or(""),
        "CreateCoreWebView2Controller " + hex(parent.handle()),
        "add_WindowCloseRequested",
        "put_IsStatusBarEnabled 0",
        "put_AreDefaultContextMenusEnabled 1",
        "put_IsZoomControlEnabled 0",
        "put_IsPinchZoomEnabled 0",
        "put_AreDevToolsEnabled 0",
        "put_Bounds " + rectText(client),
        "put_PreferredColorScheme " + colourScheme,
        "add_NavigationStarting",
        "add_NavigationCompleted",
        "add_WebMessageReceived",
        "AddWebResourceRequestedFilter https://host.* 0",
        "add_WebResourceRequested",
        "put_AllowExternalDrop 0",
    };
    if (windowSpec.webView.userAgent) calls.push_back("put_UserAgent " + *windowSpec.webView.userAgent);
    for (const std::string& script : expectedScripts(windowSpec)) calls.push_back(script);
    return calls;
  }

  // The engine's layer first, then the window's own scripts in their order.
  static std::vector<std::string> expectedScripts(const WindowSpec& windowSpec) {
    std::vector<std::string> calls{kLayerScriptCall};
    for (const std::string& script : windowSpec.webView.initScripts)
      calls.push_back("AddScriptToExecuteOnDocumentCreated " + script);
    return calls;
  }

  StandInEngine& engine = StandInEngine::instance();
  TestParentWindow parent{640, 480};
  Reports reports;
};

struct CreationCase {
  const char* name;
  std::optional<Theme> theme;
  std::optional<std::string> browserArgs;  // none: the backend's default
  std::optional<std::string> userAgent;
  std::string colourScheme;  // COREWEBVIEW2_PREFERRED_COLOR_SCHEME
};

class WebView2CreationTest : public WebView2HostTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(WebView2CreationTest, MakesEveryEngineCallWithItsArgumentsBeforeNavigating) {
  const CreationCase& c = GetParam();
  WindowSpec windowSpec = portalWindow();
  windowSpec.definition.theme = c.theme;
  if (c.browserArgs) windowSpec.webView.additionalBrowserArgs = *c.browserArgs;
  windowSpec.webView.userAgent = c.userAgent;

  // Creation pumps messages while it waits: this one is taken before it returns.
  constexpr UINT kOtherMessage = WM_APP + 99;
  PostThreadMessageW(GetCurrentThreadId(), kOtherMessage, 0, 0);
  auto host = create(windowSpec);
  ASSERT_TRUE(host) << host.error().text;
  MSG msg;
  const bool otherMessageHandled = !PeekMessageW(&msg, nullptr, kOtherMessage, kOtherMessage, PM_REMOVE);

  const std::vector<std::string> calls = withLayerScriptNamed(engine.calls());
  const auto firstNavigation =
      std::ranges::find_if(calls, [](const std::string& call) { return call.starts_with("Navigate "); });
  const std::vector<std::string> beforeNavigation(calls.begin(), firstNavigation);
  const std::vector<std::string> expected =
      expectedCreation(windowSpec, c.colourScheme, c.browserArgs.value_or(kDefaultBrowserArgs));
  // Each call once, with its arguments, and all of them before the page is
  // asked for: a handler or script added later misses the first document.
  EXPECT_EQ(sorted(beforeNavigation), sorted(expected));
  // The parent is hidden, so it has no focus to hand on (webview2_focus_test.cpp).
  EXPECT_EQ(std::vector<std::string>(firstNavigation, calls.end()),
            std::vector<std::string>{"Navigate https://portal.test/dealer/"});
  // Everything else is asked of the controller, which is made from the environment.
  ASSERT_GE(beforeNavigation.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(beforeNavigation.begin(), beforeNavigation.begin() + 2),
            std::vector<std::string>(expected.begin(), expected.begin() + 2));
  // Scripts run in every document in the order they were added.
  EXPECT_EQ(callsStartingWith(calls, "AddScriptToExecuteOnDocumentCreated "), expectedScripts(windowSpec));
  EXPECT_TRUE(otherMessageHandled);
  EXPECT_NE(engine.pageWindow(), nullptr);
  EXPECT_EQ(GetParent(engine.pageWindow()), parent.handle());
}

// The row's name becomes part of the test's name and so of its profile folder. Each row therefore
// gets a fresh environment, and the environment call that expectedCreation() puts first does take
// place.
INSTANTIATE_TEST_SUITE_P(
    Settings, WebView2CreationTest,
    ::testing::Values(CreationCase{"NoTheme", std::nullopt, std::nullopt, std::nullopt, "0"},
                      CreationCase{"Light", Theme::Light, std::nullopt, std::nullopt, "1"},
                      CreationCase{"Dark", Theme::Dark, std::nullopt, std::nullopt, "2"},
                      CreationCase{"OwnBrowserArgs", std::nullopt, "--lang=de --no-first-run", std::nullopt, "0"},
                      CreationCase{"OwnUserAgent", std::nullopt, std::nullopt, "ZelvorTest/1.0", "0"}),
    [](const ::testing::TestParamInfo<CreationCase>& param) { return std::string(param.param.name); });

TEST_F(WebView2HostTest, HostSchemeAddressIsLoadedInTheEnginesForm) {
  WindowSpec windowSpec = portalWindow();
  windowSpec.webView.url = "host://localhost/index.html";
  auto host = create(windowSpec);
  ASSERT_TRUE(host) << host.error().text;
  EXPECT_EQ(engine.calls().back(), "Navigate https://host.localhost/index.html");
}

TEST_F(WebView2HostTest, WindowsWithOneProfileFolderShareOneEnvironment) {
  WindowSpec first = portalWindow();
  WindowSpec second = portalWindow();
  WindowSpec other = portalWindow();
  other.webView.profileFolder += "-other";
  auto a = create(first);
  auto b = create(second);
  auto c = create(other);
  // All three hosts are alive together here, so the second window shares an environment that is in
  // use.
  ASSERT_TRUE(a && b && c);
  std::vector<std::string> environments;
  for (const std::string& call : engine.calls())
    if (call.starts_with("CreateCoreWebView2EnvironmentWithOptions")) environments.push_back(call);
  ASSERT_EQ(environments.size(), 2u);
  // The space after the folder matters: the other folder is this one with "-other" added, so
  // without the space this would match either environment's call.
  EXPECT_NE(environments[0].find(first.webView.profileFolder + " "), std::string::npos);
  EXPECT_NE(environments[1].find(other.webView.profileFolder + " "), std::string::npos);
}

TEST_F(WebView2HostTest, WindowDrivesBoundsFocusParentMovesThemeAndScripts) {
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  // Larger than the parent's client area on purpose or not, the rectangle must reach the engine as
  // given.
  host->setBounds(RECT{0, 0, 800, 600});
  host->moveFocus();
  host->notifyParentMoved();
  host->setPreferredTheme(Theme::Dark);
  host->setPreferredTheme(std::nullopt);
  // Text outside ASCII shows that the script survives the conversion to the engine's UTF-16.
  host->evaluateScript("window._42(\"中文\")");
  EXPECT_EQ(engine.calls(),
            (std::vector<std::string>{"put_Bounds 0,0,800,600", "MoveFocus 0", "NotifyParentWindowPositionChanged",
                                      "put_PreferredColorScheme 2", "put_PreferredColorScheme 0",
                                      "ExecuteScript window._42(\"中文\")"}));
  // The script's completion arrives later and finds nothing to do.
  EXPECT_TRUE(zelvor::testing::drainMessages());
}

TEST_F(WebView2HostTest, NavigationStartsAreReportedInTheSchemesOwnFormAndNeverCancelled) {
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  // The control returns 1 while a handler of the host is attached, and 0 once the host is
  // destroyed, as the tests of closing check.
  EXPECT_EQ(engine.navigationStarting(L"https://portal.test/dealer/"), 1);
  EXPECT_EQ(engine.navigationStarting(L"https://elsewhere.test/"), 1);
  EXPECT_EQ(engine.navigationStarting(L"https://host.localhost/page"), 1);
  EXPECT_EQ(reports.navigations, (std::vector<std::string>{"https://portal.test/dealer/", "https://elsewhere.test/",
                                                           "host://localhost/page"}));
  // A handler stops a navigation through put_Cancel, so its absence from the calls shows that even
  // the foreign address was let through.
  for (const std::string& call : engine.calls()) EXPECT_FALSE(call.starts_with("put_Cancel")) << call;
}

// A row pairs the address of the last navigation with the address of the posting document; the
// message is passed on only if it is a string and the two agree in scheme, host and port.
struct MessageCase {
  const char* name;
  std::wstring document;  // where the last navigation went
  std::wstring source;    // the posting document
  std::wstring text;
  // False posts the text as a JSON value, which cannot be read as a string.
  bool asString;
  bool reaches;
};

class WebView2MessageTest : public WebView2HostTest, public ::testing::WithParamInterface<MessageCase> {};

TEST_P(WebView2MessageTest, OnlyStringsFromTheCurrentDocumentsOriginReachTheWindow) {
  const MessageCase& c = GetParam();
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  engine.navigationStarting(c.document);
  EXPECT_EQ(engine.webMessage(c.source, c.text, c.asString), 1);
  if (c.reaches) {
    EXPECT_EQ(reports.messages, std::vector<std::string>{*utf8FromWide(c.text)});
  } else {
    EXPECT_TRUE(reports.messages.empty());
  }
  const auto calls = engine.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "TryGetWebMessageAsString"), calls.end());
}

// Of two addresses with one origin, path, query and fragment do not count: /other?q#f may post to
// /dealer/. A different port (8443 against the default 443) or http in place of https makes the
// origin a different one.
INSTANTIATE_TEST_SUITE_P(
    Messages, WebView2MessageTest,
    ::testing::Values(MessageCase{"PortalString", L"https://portal.test/dealer/", L"https://portal.test/dealer/",
                                  L"{\"cmd\":\"x\"}", true, true},
                      MessageCase{"OtherPathSameOrigin", L"https://portal.test/dealer/",
                                  L"https://portal.test/other?q#f", L"中文", true, true},
                      MessageCase{"JsonValueNotString", L"https://portal.test/dealer/", L"https://portal.test/dealer/",
                                  L"{\"cmd\":\"x\"}", false, false},
                      // A remote page that navigates to the portal keeps posting until the
                      // portal's document commits: dropped.
                      MessageCase{"RemoteSenderWhileNavigatingToPortal", L"https://portal.test/dealer/",
                                  L"https://evil.test/", L"{}", true, false},
                      MessageCase{"PortalSenderWhileNavigatingAway", L"https://evil.test/",
                                  L"https://portal.test/dealer/", L"{}", true, false},
                      MessageCase{"OtherPort", L"https://portal.test/dealer/", L"https://portal.test:8443/dealer/",
                                  L"{}", true, false},
                      MessageCase{"PlainHttp", L"https://portal.test/dealer/", L"http://portal.test/dealer/", L"{}",
                                  true, false}),
    [](const ::testing::TestParamInfo<MessageCase>& param) { return std::string(param.param.name); });

// The engine gives both addresses in the https sub-host form; they are
// compared in the scheme's own form, so the host scheme's page reaches the
// window whichever form is compared.
TEST_F(WebView2HostTest, HostSchemeSenderIsJudgedInTheSchemesOwnForm) {
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  engine.navigationStarting(L"https://host.localhost/");
  EXPECT_EQ(reports.navigations, std::vector<std::string>{"host://localhost/"});
  engine.webMessage(L"https://host.localhost/index.html", L"x", true);
  EXPECT_EQ(reports.messages, std::vector<std::string>{"x"});
}

TEST_F(WebView2HostTest, HostSchemeRequestIsAnsweredAndAFailingOneIsNot) {
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  // The query plays no part in the lookup: app.js?v=1 finds the entry "app.js". Answering takes
  // two calls, one to build the response and one to attach it to the request.
  EXPECT_TRUE(engine.resourceRequest(L"https://host.localhost/app.js?v=1"));
  EXPECT_EQ(engine.calls(), (std::vector<std::string>{
                                "CreateWebResourceResponse 200 OK [Access-Control-Allow-Origin: https://portal.test|"
                                "Content-Type: text/javascript] console.log(1)",
                                "put_Response 200 OK [Access-Control-Allow-Origin: https://portal.test|Content-Type: "
                                "text/javascript] console.log(1)"}));
  engine.reset();
  // The asset table has no such entry and no index.html to fall back to.
  EXPECT_FALSE(engine.resourceRequest(L"https://host.localhost/missing"));
  // No response is built either, so the request is left to the engine and not answered with an
  // error page.
  EXPECT_TRUE(engine.calls().empty());
}

// The start-up update check waits for the first page load: a failed load is none.
TEST_F(WebView2HostTest, OnlyASuccessfulTopLevelLoadIsReportedAsLoaded) {
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  // The 1 shows that the handler ran for the failed load too; it is the host that withholds the
  // report.
  EXPECT_EQ(engine.navigationCompleted(false), 1);
  EXPECT_EQ(reports.pageLoaded, 0);
  EXPECT_EQ(engine.navigationCompleted(true), 1);
  EXPECT_EQ(reports.pageLoaded, 1);
  host.reset();
  EXPECT_EQ(engine.navigationCompleted(true), 0) << "a closed web view still reports loads";
}

TEST_F(WebView2HostTest, PageCloseReachesTheWindowWhichMayDestroyTheHostInsideTheHandler) {
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  reports = {};
  // As the window does: destroy the web view at once, from inside the engine's handler.
  auto created = createWebView2Host(parent.handle(), portalWindow(), [&] {
    WebViewCallbacks c = callbacksInto(reports);
    c.pageClosed = [&] {
      // Counted before the reset: destroying the host may also destroy this callback, so nothing
      // it captured is used afterwards.
      ++reports.pageClosed;
      host.reset();
    };
    return c;
  }());
  ASSERT_TRUE(created);
  // The assignment destroys the first web view, whose own removal calls are then cleared by the
  // reset below. From here on the close callback destroys the very host that runs it.
  host = std::move(*created);
  engine.reset();
  EXPECT_EQ(engine.windowCloseRequested(), 1);
  EXPECT_EQ(reports.pageClosed, 1);
  EXPECT_EQ(host, nullptr);
  // Every handler is removed before Close, so no event can reach the host while the controller
  // shuts down. The list also shows that the teardown happens once.
  EXPECT_EQ(engine.calls(), (std::vector<std::string>{"remove_NavigationStarting", "remove_NavigationCompleted",
                                                      "remove_WebMessageReceived", "remove_WebResourceRequested",
                                                      "remove_WindowCloseRequested", "Close"}));
  // Nothing of the closed web view is reachable any more.
  EXPECT_EQ(engine.navigationStarting(L"https://portal.test/"), 0);
  EXPECT_EQ(engine.webMessage(L"https://portal.test/", L"x", true), 0);
}

TEST_F(WebView2HostTest, ReleasingTheHostReleasesEveryEngineObjectButTheSharedEnvironment) {
  // Environments kept by earlier tests are still counted, so only the difference from this number
  // means anything.
  const int before = engine.liveObjects();
  {
    auto host = createOrFail(portalWindow());
    ASSERT_TRUE(host);
    host->evaluateScript("1");
    // Lets the script's completion arrive while the host is still alive, so that nothing pending
    // blurs the count below.
    ASSERT_TRUE(zelvor::testing::drainMessages());
  }
  EXPECT_EQ(engine.liveObjects(), before + 1);  // this test's profile folder keeps its environment
}

// A step can fail in two ways: the call itself returns an error, or it is accepted and its
// completion later delivers one. Creation has to end in both.
struct FailureCase {
  const char* name;
  StandInStep step;
  StandInFailure failure;
  const char* cause;  // in the error text
};

class WebView2FailureTest : public WebView2HostTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(WebView2FailureTest, CreationFailsAtOnceAndLeavesNothingBehind) {
  const FailureCase& c = GetParam();
  const int before = engine.liveObjects();
  engine.failStep(c.step, c.failure);
  auto host = create(portalWindow());
  ASSERT_FALSE(host);
  // This text would mean that creation had kept waiting until the watchdog stopped it, and so had
  // missed the failure.
  EXPECT_EQ(host.error().text.find("message loop ended"), std::string::npos) << host.error().text;
  EXPECT_NE(host.error().text.find(c.cause), std::string::npos) << host.error().text;
  const auto calls = engine.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& s) { return s.starts_with("Navigate"); }),
            0);
  // When the controller fails, the environment was already made and stays with its folder, hence
  // one object more. When the environment fails, nothing may remain.
  EXPECT_EQ(engine.liveObjects(), before + (c.step == kStandInController ? 1 : 0));

  // The failure is not kept: the next window of the same folder starts afresh.
  engine.failStep(c.step, kStandInSucceed);
  // After a failed environment this needs a new one; after a failed controller it can use the one
  // that was kept. The new host is destroyed at the end of the statement.
  EXPECT_TRUE(create(portalWindow()));
}

// The causes are searched for as parts of the error text. 0x80070005 is access denied and
// 0x80004004 is an aborted operation; 0x8007 alone is the common start of codes made from Win32
// errors, so that row leaves the exact error open.
INSTANTIATE_TEST_SUITE_P(
    Failures, WebView2FailureTest,
    ::testing::Values(FailureCase{"EnvironmentRefused", kStandInEnvironment, kStandInRefuse, "0x80070005"},
                      // The loader goes on to look for another runtime, finds
                      // none and reports that instead of the stand-in's own error.
                      FailureCase{"EnvironmentFailsLater", kStandInEnvironment, kStandInCompleteWithError,
                                  "the web engine's environment: 0x8007"},
                      FailureCase{"ControllerRefused", kStandInController, kStandInRefuse, "0x80070005"},
                      FailureCase{"ControllerFailsLater", kStandInController, kStandInCompleteWithError, "0x80004004"}),
    [](const ::testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// The window closed by its user while creation waits (the pump handles the
// close): creation fails, whichever step was waiting, and asks nothing more.
TEST_F(WebView2HostTest, WindowClosedWhileTheEngineStartsFailsTheCreation) {
  // Posted, not sent: the message waits in the queue until creation pumps, so the window is closed
  // in the middle of the wait and not before it.
  PostMessageW(parent.handle(), WM_CLOSE, 0, 0);
  auto host = create(portalWindow());
  ASSERT_FALSE(host);
  EXPECT_FALSE(IsWindow(parent.handle()));
  EXPECT_EQ(host.error().text, "the window was destroyed while its web view was being created");
  // Only the environment was asked for. A controller call here would have named a window that no
  // longer exists.
  const auto calls = engine.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].starts_with("CreateCoreWebView2EnvironmentWithOptions"));
}

TEST_F(WebView2HostTest, WindowClosedWhileTheControllerIsBeingCreatedFailsTheCreation) {
  {
    // The folder's environment exists already, so only the controller is awaited.
    TestParentWindow first(320, 240);
    // The host is destroyed at the end of this statement and its window at the end of the block;
    // the folder's environment outlasts both.
    ASSERT_TRUE(createWebView2Host(first.handle(), portalWindow(), {}));
  }
  engine.reset();
  PostMessageW(parent.handle(), WM_CLOSE, 0, 0);
  auto host = create(portalWindow());
  ASSERT_FALSE(host);
  EXPECT_FALSE(IsWindow(parent.handle()));
  EXPECT_EQ(host.error().text.find("message loop ended"), std::string::npos) << host.error().text;
  const auto calls = engine.calls();
  // One call, and not for an environment, confirms that the wait interrupted was the controller's.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].starts_with("CreateCoreWebView2Controller"));
}

TEST_F(WebView2HostTest, UiThreadIsASingleThreadedApartmentAfterCreation) {
  auto host = create(portalWindow());
  ASSERT_TRUE(host) << host.error().text;
  // Asking for the other threading model is how the test learns the present one: on a
  // single-threaded apartment it is refused with RPC_E_CHANGED_MODE.
  const HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  EXPECT_EQ(again, RPC_E_CHANGED_MODE);
  // Only a successful call has to be balanced; after the refusal an uninitialise would take away
  // the apartment that creation set up.
  if (SUCCEEDED(again)) CoUninitialize();
}

// What the window's wake-up handler asks before it runs UI requests.
bool gSeenDuringCreation = false;

TEST_F(WebView2HostTest, CreationInProgressIsTrueOnlyWhileTheFactoryWaits) {
  gSeenDuringCreation = false;
  // A stand-in for the loop's request window and its wake-up message.
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = [](HWND window, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (message == WM_APP) gSeenDuringCreation = CreationPump::active();
    return DefWindowProcW(window, message, wParam, lParam);
  };
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"ZelvorWakeProbe";
  RegisterClassW(&windowClass);
  HWND wake =
      CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(wake, nullptr);
  PostMessageW(wake, WM_APP, 0, 0);
  EXPECT_FALSE(CreationPump::active());
  auto host = create(portalWindow());
  ASSERT_TRUE(host) << host.error().text;
  EXPECT_TRUE(gSeenDuringCreation);
  EXPECT_FALSE(CreationPump::active());
  DestroyWindow(wake);
}

// --- the extra CA of test and demo builds ------------------------------------

// The certificates make_certificates.sh made on the host for this run (CTest
// names the folder, as Wine sees it).
std::string certificateFolder() {
  const char* folder = std::getenv("ZELVOR_WEBVIEW2_CERTIFICATES");
  return folder != nullptr ? folder : "";
}

std::string certificateFile(const std::string& name) { return certificateFolder() + "\\" + name; }

std::wstring pemOf(const std::string& name) {
  std::ifstream in(pathFromUtf8(certificateFile(name)), std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  EXPECT_TRUE(in) << "cannot read " << certificateFile(name);
  return wideFromUtf8(content.str());
}

constexpr int kAlwaysAllow = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW;
constexpr int kEnginesDefault = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
constexpr int kIsInvalid = COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID;

struct CertificateCase {
  const char* name;
  const char* certificate;               // file of the certificate folder
  std::vector<std::string> issuerChain;  // files: the rest of what the server sent
  const wchar_t* uri;
  int errorStatus;  // COREWEBVIEW2_WEB_ERROR_STATUS
  int action;       // what the client leaves
};

class WebView2ExtraCaTest : public WebView2HostTest, public ::testing::WithParamInterface<CertificateCase> {
 protected:
  void SetUp() override {
    WebView2HostTest::SetUp();
    ASSERT_FALSE(certificateFolder().empty()) << "run through CTest, which makes the certificates first";
  }

  WindowSpec extraCaWindow() {
    WindowSpec windowSpec = portalWindow();
    windowSpec.webView.extraCaFile = certificateFile("main-ca.pem");
    return windowSpec;
  }
};

// Trusted: what the CA issued, for the address's host, valid now, through the
// intermediates the server sent. Everything else keeps the engine's default,
// as the GTK build keeps the failure: another CA, no CA, dates, name, and a
// fault the engine names that is not the issuer's.
TEST_P(WebView2ExtraCaTest, OnlyWhatTheCaIssuedForTheHostIsAllowed) {
  const CertificateCase& c = GetParam();
  auto host = createOrFail(extraCaWindow());
  ASSERT_TRUE(host);
  std::vector<std::wstring> chain;
  for (const std::string& name : c.issuerChain) chain.push_back(pemOf(name));
  const auto answer = engine.serverCertificateError(c.uri, c.errorStatus, pemOf(c.certificate), chain);
  EXPECT_EQ(answer.handlers, 1);
  EXPECT_EQ(answer.action, c.action);
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, WebView2ExtraCaTest,
    ::testing::Values(
        CertificateCase{
            "IssuedByTheCa", "main-server.pem", {}, L"https://localhost:48443/dealer/", kIsInvalid, kAlwaysAllow},
        CertificateCase{"IssuedByTheCaForAnIpAddress",
                        "main-server.pem",
                        {},
                        L"https://127.0.0.1:48443/",
                        kIsInvalid,
                        kAlwaysAllow},
        CertificateCase{"ThroughAnIntermediateTheServerSent",
                        "via-intermediate.pem",
                        {"intermediate.pem"},
                        L"https://localhost/dealer/",
                        kIsInvalid,
                        kAlwaysAllow},
        CertificateCase{
            "IntermediateNotSent", "via-intermediate.pem", {}, L"https://localhost/", kIsInvalid, kEnginesDefault},
        CertificateCase{
            "IssuedByAnotherCa", "other-server.pem", {}, L"https://localhost/", kIsInvalid, kEnginesDefault},
        CertificateCase{"OtherCaPosingAsIntermediate",
                        "other-server.pem",
                        {"other-ca.pem"},
                        L"https://localhost/",
                        kIsInvalid,
                        kEnginesDefault},
        CertificateCase{"SelfSigned", "self-signed.pem", {}, L"https://localhost/", kIsInvalid, kEnginesDefault},
        CertificateCase{
            "ExpiredCertificateOfTheCa", "main-expired.pem", {}, L"https://localhost/", kIsInvalid, kEnginesDefault},
        CertificateCase{"ForAnotherHost", "main-otherhost.pem", {}, L"https://localhost/", kIsInvalid, kEnginesDefault},
        CertificateCase{
            "IpAddressItDoesNotName", "main-server.pem", {}, L"https://127.0.0.2/", kIsInvalid, kEnginesDefault},
        CertificateCase{"AddressOfAHostItDoesNotName",
                        "main-server.pem",
                        {},
                        L"https://portal.example/",
                        kIsInvalid,
                        kEnginesDefault},
        CertificateCase{"RevokedByTheEnginesWord",
                        "main-server.pem",
                        {},
                        L"https://localhost/",
                        COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED,
                        kEnginesDefault},
        CertificateCase{"NotACertificate", "main-server.key", {}, L"https://localhost/", kIsInvalid, kEnginesDefault}),
    [](const ::testing::TestParamInfo<CertificateCase>& param) { return std::string(param.param.name); });

TEST_F(WebView2ExtraCaTest, HandlerIsRegisteredAfterTheOthersAndRemovedWithTheWebView) {
  auto created = create(extraCaWindow());
  ASSERT_TRUE(created) << created.error().text;
  auto calls = engine.calls();
  const auto dropTarget = std::find(calls.begin(), calls.end(), "put_AllowExternalDrop 0");
  ASSERT_NE(dropTarget, calls.end());
  EXPECT_EQ(*std::prev(dropTarget), "add_ServerCertificateErrorDetected");
  engine.reset();
  created->reset();
  calls = engine.calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "remove_ServerCertificateErrorDetected"), calls.end());
  EXPECT_EQ(engine.serverCertificateError(L"https://localhost/", kIsInvalid, pemOf("main-server.pem"), {}).handlers, 0);
}

// A shipped build names no extra CA: the system's store alone decides.
TEST_F(WebView2ExtraCaTest, ShippedBuildRegistersNoHandler) {
  auto host = createOrFail(portalWindow());
  ASSERT_TRUE(host);
  const auto answer = engine.serverCertificateError(L"https://localhost/", kIsInvalid, pemOf("main-server.pem"), {});
  EXPECT_EQ(answer.handlers, 0);
  EXPECT_EQ(answer.action, kEnginesDefault);
}

TEST_F(WebView2ExtraCaTest, UnusableCaFileFailsTheWindow) {
  for (const auto& [file, cause] :
       {std::pair<std::string, std::string>{certificateFile("missing.pem"), "cannot be opened"},
        {certificateFile("main-ca.key"), "holds no certificate"}}) {
    WindowSpec windowSpec = portalWindow();
    windowSpec.webView.extraCaFile = file;
    auto host = create(windowSpec);
    ASSERT_FALSE(host) << file;
    EXPECT_EQ(host.error().text, "failed to read the extra CA file " + file + ": it " + cause);
  }
}

TEST(SenderMatchesDocument, ComparesSchemeHostAndPort) {
  EXPECT_TRUE(senderMatchesDocument("https://a.test/x", "https://a.test:443/y?z"));
  EXPECT_TRUE(senderMatchesDocument("host://localhost/a", "host://localhost/"));
  EXPECT_FALSE(senderMatchesDocument("https://a.test/", "https://b.test/"));
  EXPECT_FALSE(senderMatchesDocument("https://a.test/", ""));
  EXPECT_FALSE(senderMatchesDocument("about:blank", "https://a.test/"));
}

}  // namespace
}  // namespace zelvor::windows
