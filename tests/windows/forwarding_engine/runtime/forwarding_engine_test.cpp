// The forwarding engine's runtime DLL under Wine, found by the real loader,
// against the scripted relay (fake_relay.js, started by run_fake_relay_test.sh,
// which names it in ZELVOR_FORWARDING_RELAY and _TOKEN): the engine's calls
// reach the relay with their arguments, its replies and events come back as
// WebView2's completions and events from the message loop, and the relay's
// loss or absence ends every call with a failure instead of a wait.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlwapi.h>
#include <windows.h>
#include <winsock2.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/windows/webview2_com.hpp"
#include "platform/windows/webview2_host.hpp"
#include "platform/windows/webview2_options.hpp"
#include "shell/host_scheme.hpp"
#include "support/stand_in_engine.hpp"

namespace zelvor::windows {
namespace {

using Json = nlohmann::json;
using zelvor::testing::pumpUntil;
using zelvor::testing::TestParentWindow;

constexpr HRESULT kRelayLost = HRESULT_FROM_WIN32(ERROR_CONNECTION_ABORTED);
constexpr HRESULT kNoRelay = HRESULT_FROM_WIN32(ERROR_CONNECTION_REFUSED);

using EnvironmentCompleted =
    Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>;
using ControllerCompleted =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;
using ScriptAdded = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using NavigationStarting =
    Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*>;
using NavigationCompleted =
    Handler<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*>;
using WebMessageReceived =
    Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*>;
using WebResourceRequested =
    Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs*>;
using WindowCloseRequested = Handler<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>;
using CertificateError = Handler<ICoreWebView2ServerCertificateErrorDetectedEventHandler, ICoreWebView2*,
                                 ICoreWebView2ServerCertificateErrorDetectedEventArgs*>;

std::string take(LPWSTR text) { return takeEngineString(text).value_or("(none)"); }

// The loader's machine policy names the forwarding runtime for this program.
void nameTheForwardingRuntime() {
  static const bool named = [] {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::wstring full(path);
    const std::size_t slash = full.find_last_of(L"\\/");
    const std::wstring runtime = full.substr(0, slash) + L"\\webview2-forwarding-runtime";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Policies\\Microsoft\\Edge\\WebView2\\BrowserExecutableFolder",
                        0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    RegSetValueExW(key, full.substr(slash + 1).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(runtime.c_str()),
                   static_cast<DWORD>((runtime.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return true;
  }();
  ASSERT_TRUE(named);
}

std::wstring folderOfThisTest() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';
  return L"C:\\users\\forwarding\\" + wideFromUtf8(name);
}

struct Creation {
  HRESULT started = E_PENDING;
  bool done = false;
  bool calledInsideTheCall = false;
  HRESULT result = E_PENDING;
  ComPtr<ICoreWebView2Environment> environment;
};

Creation startEnvironment(const std::wstring& folder) {
  // The engine's objects live in the UI thread's single-threaded apartment, as the client's glue enters it.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  Creation creation;
  bool inCall = true;
  auto handler = EnvironmentCompleted::make(IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                                            [&](HRESULT result, ICoreWebView2Environment* environment) {
                                              creation.calledInsideTheCall = inCall;
                                              creation.result = result;
                                              creation.environment =
                                                  ComPtr<ICoreWebView2Environment>::borrow(environment);
                                              creation.done = true;
                                              return S_OK;
                                            });
  auto options = EnvironmentOptions::make(L"zh-CN", L"--test-argument");
  creation.started = CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), options.get(), handler.get());
  inCall = false;
  if (SUCCEEDED(creation.started)) pumpUntil([&] { return creation.done; });
  return creation;
}

class ForwardingEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nameTheForwardingRuntime();
    ASSERT_NE(parent.handle(), nullptr);
    Creation creation = startEnvironment(folderOfThisTest());
    ASSERT_EQ(creation.started, S_OK);
    ASSERT_TRUE(creation.done);
    ASSERT_EQ(creation.result, S_OK);
    ASSERT_FALSE(creation.calledInsideTheCall);
    environment = creation.environment;

    bool done = false;
    HRESULT result = E_PENDING;
    auto handler = ControllerCompleted::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                             [&](HRESULT r, ICoreWebView2Controller* made) {
                                               result = r;
                                               controller = ComPtr<ICoreWebView2Controller>::borrow(made);
                                               done = true;
                                               return S_OK;
                                             });
    ASSERT_EQ(environment->CreateCoreWebView2Controller(parent.handle(), handler.get()), S_OK);
    EXPECT_FALSE(done) << "the controller's handler was called inside the call";
    ASSERT_TRUE(pumpUntil([&] { return done; }));
    ASSERT_EQ(result, S_OK);
    ASSERT_EQ(controller->get_CoreWebView2(webview.put()), S_OK);
  }

  // Runs a script through the relay; its result text, or the failure.
  std::pair<HRESULT, std::string> execute(ICoreWebView2* target, const std::wstring& script) {
    bool done = false;
    std::pair<HRESULT, std::string> out{E_PENDING, ""};
    auto handler = ScriptExecuted::make(IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT r, LPCWSTR json) {
      out = {r, json != nullptr ? utf8FromWide(json).value_or("") : "(null)"};
      done = true;
      return S_OK;
    });
    const HRESULT started = target->ExecuteScript(script.c_str(), handler.get());
    if (FAILED(started)) return {started, "(refused)"};
    EXPECT_TRUE(pumpUntil([&] { return done; }));
    return out;
  }

  // What the relay received on this environment's connection, in order.
  Json record() {
    auto [result, json] = execute(webview.get(), L"record");
    EXPECT_EQ(result, S_OK);
    return Json::parse(json, nullptr, false);
  }

  static std::vector<Json> requestsOf(const Json& record, const std::string& method) {
    std::vector<Json> out;
    for (const Json& entry : record)
      if (entry["method"] == method) out.push_back(entry["params"]);
    return out;
  }

  void navigateAndWait(const std::wstring& uri, int* completed) {
    const int before = *completed;
    ASSERT_EQ(webview->Navigate(uri.c_str()), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return *completed > before; }));
  }

  TestParentWindow parent{320, 240};
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> webview;
};

TEST_F(ForwardingEngineTest, OpensTheEnvironmentAndViewWithTheirArguments) {
  LPWSTR version = nullptr;
  ASSERT_EQ(environment->get_BrowserVersionString(&version), S_OK);
  EXPECT_EQ(take(version), "fake 1.0");

  const Json received = record();
  ASSERT_EQ(received[0]["method"], "hello");
  EXPECT_EQ(received[0]["params"]["role"], "engine");
  const auto opened = requestsOf(received, "environment.open");
  ASSERT_EQ(opened.size(), 1u);
  // The client's folder as the relay on the Unix side sees it.
  const std::string folder = opened[0]["userDataFolder"];
  EXPECT_TRUE(folder.starts_with("/")) << folder;
  EXPECT_TRUE(folder.ends_with("/forwarding/ForwardingEngineTest.OpensTheEnvironmentAndViewWithTheirArguments"))
      << folder;
  EXPECT_EQ(opened[0]["language"], "zh-CN");
  EXPECT_EQ(opened[0]["additionalBrowserArguments"], "--test-argument");
  const auto created = requestsOf(received, "view.create");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0]["width"], 320);
  EXPECT_EQ(created[0]["height"], 240);
  EXPECT_EQ(created[0]["scale"], 1.0);

  HWND page = GetWindow(parent.handle(), GW_CHILD);
  ASSERT_NE(page, nullptr);
  RECT area{};
  GetClientRect(page, &area);
  EXPECT_EQ(area.right, 320);
  EXPECT_EQ(area.bottom, 240);
}

TEST_F(ForwardingEngineTest, NavigationRaisesItsEventsAndAnswersEachFilteredRequest) {
  std::vector<std::string> started;
  std::vector<std::string> messages;  // source, string or failure, JSON
  int completed = 0;
  std::vector<BOOL> successes;
  EventRegistrationToken token{};

  auto onStarting = NavigationStarting::make(IID_ICoreWebView2NavigationStartingEventHandler,
                                             [&](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                                               LPWSTR uri = nullptr;
                                               args->get_Uri(&uri);
                                               started.push_back(take(uri));
                                               return S_OK;
                                             });
  ASSERT_EQ(webview->add_NavigationStarting(onStarting.get(), &token), S_OK);
  auto onMessage = WebMessageReceived::make(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        LPWSTR source = nullptr;
        LPWSTR text = nullptr;
        LPWSTR json = nullptr;
        args->get_Source(&source);
        const HRESULT asString = args->TryGetWebMessageAsString(&text);
        args->get_WebMessageAsJson(&json);
        messages.push_back(take(source) + " | " + (asString == S_OK ? take(text) : describeHresult(asString)) + " | " +
                           take(json));
        return S_OK;
      });
  ASSERT_EQ(webview->add_WebMessageReceived(onMessage.get(), &token), S_OK);
  auto onCompleted = NavigationCompleted::make(IID_ICoreWebView2NavigationCompletedEventHandler,
                                               [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs* args) {
                                                 BOOL success = FALSE;
                                                 args->get_IsSuccess(&success);
                                                 successes.push_back(success);
                                                 ++completed;
                                                 return S_OK;
                                               });
  ASSERT_EQ(webview->add_NavigationCompleted(onCompleted.get(), &token), S_OK);

  // The handler answers /page and leaves /other alone.
  std::vector<std::string> requests;
  auto onRequest = WebResourceRequested::make(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [&](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        ComPtr<ICoreWebView2WebResourceRequest> request;
        args->get_Request(request.put());
        LPWSTR uri = nullptr;
        LPWSTR method = nullptr;
        request->get_Uri(&uri);
        request->get_Method(&method);
        ComPtr<ICoreWebView2HttpRequestHeaders> headers;
        request->get_Headers(headers.put());
        LPWSTR header = nullptr;
        headers->GetHeader(L"x-test", &header);
        const std::string address = take(uri);
        requests.push_back(take(method) + " " + address + " X-Test=" + take(header));
        if (!address.ends_with("/page")) return S_OK;
        const std::string body = "<p>answered</p>";
        auto stream = ComPtr<IStream>::adopt(
            SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
        ComPtr<ICoreWebView2WebResourceResponse> response;
        EXPECT_EQ(environment->CreateWebResourceResponse(stream.get(), 201, L"Made",
                                                         L"Content-Type: text/html\r\nX-A: b", response.put()),
                  S_OK);
        return args->put_Response(response.get());
      });
  ASSERT_EQ(webview->AddWebResourceRequestedFilter(L"https://host.*", COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL), S_OK);
  ASSERT_EQ(webview->add_WebResourceRequested(onRequest.get(), &token), S_OK);

  bool added = false;
  std::string scriptId;
  auto onAdded = ScriptAdded::make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                   [&](HRESULT r, LPCWSTR id) {
                                     EXPECT_EQ(r, S_OK);
                                     scriptId = utf8FromWide(id).value_or("");
                                     added = true;
                                     return S_OK;
                                   });
  ASSERT_EQ(webview->AddScriptToExecuteOnDocumentCreated(L"window.early = 1;", onAdded.get()), S_OK);
  EXPECT_FALSE(added);
  ASSERT_TRUE(pumpUntil([&] { return added; }));
  EXPECT_TRUE(scriptId.starts_with("script-"));

  navigateAndWait(L"https://host.localhost/page", &completed);
  navigateAndWait(L"https://host.localhost/other", &completed);
  navigateAndWait(L"https://remote.test/fail", &completed);

  EXPECT_EQ(started, (std::vector<std::string>{"https://host.localhost/page", "https://host.localhost/other",
                                               "https://remote.test/fail"}));
  EXPECT_EQ(requests, (std::vector<std::string>{"GET https://host.localhost/page X-Test=yes",
                                                "GET https://host.localhost/other X-Test=yes"}));
  EXPECT_EQ(successes, (std::vector<BOOL>{TRUE, TRUE, FALSE}));
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[0],
            "https://host.localhost/page | posted from https://host.localhost/page | "
            "\"posted from https://host.localhost/page\"");
  // A posted value that is no string: the text getter fails, the JSON is there.
  EXPECT_TRUE(messages[1].starts_with("https://host.localhost/page | 0x80070057")) << messages[1];
  EXPECT_TRUE(messages[1].ends_with("| {\"notA\":\"string\"}")) << messages[1];
  LPWSTR source = nullptr;
  ASSERT_EQ(webview->get_Source(&source), S_OK);
  EXPECT_EQ(take(source), "https://remote.test/fail");

  const Json received = record();
  const auto scripts = requestsOf(received, "view.addScript");
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0]["source"], "window.early = 1;");
  const auto filters = requestsOf(received, "view.addResourceFilter");
  ASSERT_EQ(filters.size(), 1u);
  EXPECT_EQ(filters[0]["uri"], "https://host.*");
  EXPECT_EQ(filters[0]["context"], COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  const auto responded = requestsOf(received, "resource.respond");
  ASSERT_EQ(responded.size(), 1u);
  EXPECT_EQ(responded[0]["statusCode"], 201);
  EXPECT_EQ(responded[0]["reasonPhrase"], "Made");
  EXPECT_EQ(responded[0]["headers"], "Content-Type: text/html\r\nX-A: b");
  EXPECT_EQ(responded[0]["bodyBase64"], "PHA+YW5zd2VyZWQ8L3A+");
  const auto continued = requestsOf(received, "resource.continue");
  ASSERT_EQ(continued.size(), 1u);
  EXPECT_NE(continued[0]["requestId"], responded[0]["requestId"]);
}

TEST_F(ForwardingEngineTest, RemovedTokensStopTheirHandlersAndCloseRequestsArrive) {
  int first = 0;
  int second = 0;
  int closes = 0;
  auto counting = [](int* count) {
    return NavigationStarting::make(IID_ICoreWebView2NavigationStartingEventHandler,
                                    [count](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs*) {
                                      ++*count;
                                      return S_OK;
                                    });
  };
  auto firstHandler = counting(&first);
  auto secondHandler = counting(&second);
  EventRegistrationToken firstToken{};
  EventRegistrationToken secondToken{};
  ASSERT_EQ(webview->add_NavigationStarting(firstHandler.get(), &firstToken), S_OK);
  ASSERT_EQ(webview->add_NavigationStarting(secondHandler.get(), &secondToken), S_OK);
  ASSERT_EQ(webview->remove_NavigationStarting(firstToken), S_OK);
  auto onClose =
      WindowCloseRequested::make(IID_ICoreWebView2WindowCloseRequestedEventHandler, [&](ICoreWebView2*, IUnknown*) {
        ++closes;
        return S_OK;
      });
  EventRegistrationToken closeToken{};
  ASSERT_EQ(webview->add_WindowCloseRequested(onClose.get(), &closeToken), S_OK);

  ASSERT_EQ(webview->Navigate(L"https://remote.test/close"), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return closes == 1; }));
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST_F(ForwardingEngineTest, CertificateErrorsAreAnsweredWithTheHandlersAction) {
  auto webview14 = webview.as<ICoreWebView2_14>(IID_ICoreWebView2_14);
  ASSERT_TRUE(webview14);
  std::string pem;
  std::string subject;
  UINT32 chain = 0;
  ComPtr<ICoreWebView2Deferral> deferral;
  auto onError =
      CertificateError::make(IID_ICoreWebView2ServerCertificateErrorDetectedEventHandler,
                             [&](ICoreWebView2*, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
                               ComPtr<ICoreWebView2Certificate> certificate;
                               args->get_ServerCertificate(certificate.put());
                               LPWSTR text = nullptr;
                               certificate->ToPemEncoding(&text);
                               pem = take(text);
                               certificate->get_Subject(&text);
                               subject = take(text);
                               ComPtr<ICoreWebView2StringCollection> issuers;
                               certificate->get_PemEncodedIssuerCertificateChain(issuers.put());
                               issuers->get_Count(&chain);
                               // Answered later, from the loop: the relay waits for the deferral.
                               args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
                               args->GetDeferral(deferral.put());
                               return S_OK;
                             });
  EventRegistrationToken token{};
  ASSERT_EQ(webview14->add_ServerCertificateErrorDetected(onError.get(), &token), S_OK);
  EventRegistrationToken completedToken{};
  int completed = 0;
  auto onCompleted = NavigationCompleted::make(IID_ICoreWebView2NavigationCompletedEventHandler,
                                               [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                                 ++completed;
                                                 return S_OK;
                                               });
  ASSERT_EQ(webview->add_NavigationCompleted(onCompleted.get(), &completedToken), S_OK);

  ASSERT_EQ(webview->Navigate(L"https://localhost/badcert"), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return static_cast<bool>(deferral); }));
  EXPECT_TRUE(requestsOf(record(), "certificate.answer").empty()) << "answered before the deferral completed";
  ASSERT_EQ(deferral->Complete(), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return completed == 1; }));

  EXPECT_TRUE(pem.starts_with("-----BEGIN CERTIFICATE-----")) << pem;
  EXPECT_NE(subject.find("CN=localhost"), std::string::npos) << subject;
  EXPECT_EQ(chain, 1u);
  const auto answers = requestsOf(record(), "certificate.answer");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0]["action"], "alwaysAllow");

  // With no handler the relay still gets its answer: the default action.
  ASSERT_EQ(webview14->remove_ServerCertificateErrorDetected(token), S_OK);
  ASSERT_EQ(webview->Navigate(L"https://localhost/badcert-again"), S_OK);
  std::vector<Json> later;
  ASSERT_TRUE(pumpUntil([&] { return (later = requestsOf(record(), "certificate.answer")).size() == 2; }));
  EXPECT_EQ(later[1]["action"], "default");
}

TEST_F(ForwardingEngineTest, SettingsBoundsFocusAndCloseReachTheRelay) {
  ComPtr<ICoreWebView2Settings> settings;
  ASSERT_EQ(webview->get_Settings(settings.put()), S_OK);
  EXPECT_EQ(settings->put_IsStatusBarEnabled(FALSE), S_OK);
  EXPECT_EQ(settings->put_AreDevToolsEnabled(FALSE), S_OK);
  BOOL on = TRUE;
  EXPECT_EQ(settings->get_IsStatusBarEnabled(&on), S_OK);
  EXPECT_EQ(on, FALSE);
  auto settings2 = settings.as<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2);
  ASSERT_TRUE(settings2);
  EXPECT_EQ(settings2->put_UserAgent(L"Agent/1"), S_OK);
  auto settings5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5);
  ASSERT_TRUE(settings5);
  EXPECT_EQ(settings5->put_IsPinchZoomEnabled(FALSE), S_OK);
  auto webview13 = webview.as<ICoreWebView2_13>(IID_ICoreWebView2_13);
  ASSERT_TRUE(webview13);
  ComPtr<ICoreWebView2Profile> profile;
  ASSERT_EQ(webview13->get_Profile(profile.put()), S_OK);
  EXPECT_EQ(profile->put_PreferredColorScheme(COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK), S_OK);
  EXPECT_EQ(controller->put_Bounds(RECT{0, 0, 200, 100}), S_OK);
  EXPECT_EQ(controller->put_IsVisible(FALSE), S_OK);
  EXPECT_EQ(controller->put_IsVisible(TRUE), S_OK);
  EXPECT_EQ(controller->NotifyParentWindowPositionChanged(), S_OK);
  auto controller4 = controller.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4);
  ASSERT_TRUE(controller4);
  EXPECT_EQ(controller4->put_AllowExternalDrop(FALSE), S_OK);

  HWND page = GetWindow(parent.handle(), GW_CHILD);
  RECT area{};
  GetClientRect(page, &area);
  EXPECT_EQ(area.right, 200);
  EXPECT_EQ(area.bottom, 100);

  Json received = record();
  EXPECT_EQ(requestsOf(received, "view.settings"), (std::vector<Json>{{{"view", 1}, {"isStatusBarEnabled", false}},
                                                                      {{"view", 1}, {"areDevToolsEnabled", false}},
                                                                      {{"view", 1}, {"userAgent", "Agent/1"}},
                                                                      {{"view", 1}, {"isPinchZoomEnabled", false}}}));
  EXPECT_EQ(requestsOf(received, "view.setColorScheme"), (std::vector<Json>{{{"view", 1}, {"scheme", "dark"}}}));
  EXPECT_EQ(requestsOf(received, "view.setBounds"),
            (std::vector<Json>{{{"view", 1}, {"width", 200}, {"height", 100}, {"scale", 1.0}}}));
  EXPECT_EQ(requestsOf(received, "view.setVisible"),
            (std::vector<Json>{{{"view", 1}, {"visible", false}}, {{"view", 1}, {"visible", true}}}));

  // Closed: the view's calls are refused, and the relay was told.
  ComPtr<ICoreWebView2> kept = webview;
  ASSERT_EQ(controller->Close(), S_OK);
  EXPECT_EQ(GetWindow(parent.handle(), GW_CHILD), nullptr);
  EXPECT_EQ(kept->Navigate(L"https://remote.test/"), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  ComPtr<ICoreWebView2> none;
  EXPECT_TRUE(FAILED(controller->get_CoreWebView2(none.put())));
}

// The page as a user sees it: the relay's frames painted into the child
// window, the user's mouse and keys sent back in CSS pixels.
TEST_F(ForwardingEngineTest, PaintsTheRelaysFramesAndSendsInputBack) {
  ShowWindow(parent.handle(), SW_SHOWNOACTIVATE);
  int completed = 0;
  auto onCompleted = NavigationCompleted::make(IID_ICoreWebView2NavigationCompletedEventHandler,
                                               [&](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
                                                 ++completed;
                                                 return S_OK;
                                               });
  EventRegistrationToken token{};
  ASSERT_EQ(webview->add_NavigationCompleted(onCompleted.get(), &token), S_OK);
  navigateAndWait(L"https://remote.test/", &completed);

  HWND page = GetWindow(parent.handle(), GW_CHILD);
  ASSERT_NE(page, nullptr);
  // The fake relay's frame is 40 x 30 of red, drawn one to one at the top left.
  auto colourAt = [page](int x, int y) {
    UpdateWindow(page);
    HDC dc = GetDC(page);
    const COLORREF colour = GetPixel(dc, x, y);
    ReleaseDC(page, dc);
    return colour;
  };
  auto reddish = [](COLORREF c) { return GetRValue(c) > 200 && GetGValue(c) < 60 && GetBValue(c) < 60; };
  EXPECT_TRUE(pumpUntil([&] { return reddish(colourAt(20, 15)); })) << std::hex << colourAt(20, 15);
  EXPECT_EQ(colourAt(100, 100), RGB(255, 255, 255));

  SendMessageW(page, WM_MOUSEMOVE, 0, MAKELPARAM(12, 8));
  SendMessageW(page, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 8));
  SendMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(12, 8));
  SendMessageW(page, WM_MOUSELEAVE, 0, 0);
  SendMessageW(page, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
  SendMessageW(page, WM_KEYDOWN, VK_RETURN, 0);
  SendMessageW(page, WM_CHAR, L'\u540d', 0);
  SendMessageW(page, WM_KEYUP, VK_RETURN, 0);
  SendMessageW(page, WM_KEYDOWN, 'K', 0);
  ShowWindow(parent.handle(), SW_HIDE);

  const Json received = record();
  // The display's own pointer may move over the window meanwhile: only the moves sent here count.
  std::vector<Json> mouse;
  for (const Json& event : requestsOf(received, "input.mouse"))
    if (event["type"] != "mouseMoved" || (event["x"] == 12.0 && event["y"] == 8.0)) mouse.push_back(event);
  ASSERT_EQ(mouse.size(), 4u);
  EXPECT_EQ(mouse[0]["type"], "mouseMoved");
  EXPECT_EQ(mouse[1]["type"], "mousePressed");
  EXPECT_EQ(mouse[1]["button"], "left");
  EXPECT_EQ(mouse[1]["x"], 12.0);
  EXPECT_EQ(mouse[1]["y"], 8.0);
  EXPECT_EQ(mouse[1]["clickCount"], 1);
  EXPECT_EQ(mouse[2]["type"], "mouseReleased");
  EXPECT_EQ(mouse[3]["type"], "mouseWheel");
  EXPECT_EQ(mouse[3]["deltaY"], 100);
  // Leaving the window moves the pointer off the page.
  const auto moves = requestsOf(received, "input.mouse");
  EXPECT_TRUE(std::any_of(moves.begin(), moves.end(), [](const Json& event) {
    return event["type"] == "mouseMoved" && event["x"] == -1.0 && event["y"] == -1.0;
  }));
  const auto keys = requestsOf(received, "input.key");
  ASSERT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys[0]["type"], "rawKeyDown");
  EXPECT_EQ(keys[0]["key"], "Enter");
  EXPECT_EQ(keys[0]["windowsVirtualKeyCode"], VK_RETURN);
  EXPECT_EQ(keys[1]["type"], "char");
  EXPECT_EQ(keys[1]["text"], "\u540d");
  EXPECT_EQ(keys[2]["type"], "keyUp");
  // A key that types a character is named by it, as the page sees it.
  EXPECT_EQ(keys[3]["key"], "k");
  EXPECT_EQ(keys[3]["code"], "KeyK");
}

TEST_F(ForwardingEngineTest, LosingTheRelayEndsEveryPendingCallAndRefusesLaterOnes) {
  std::vector<HRESULT> results;
  auto collect = [&] {
    return ScriptExecuted::make(IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT r, LPCWSTR) {
      results.push_back(r);
      return S_OK;
    });
  };
  ASSERT_EQ(webview->ExecuteScript(L"hang", collect().get()), S_OK);
  ASSERT_EQ(webview->ExecuteScript(L"hang", collect().get()), S_OK);
  ASSERT_EQ(webview->ExecuteScript(L"drop", collect().get()), S_OK);
  ASSERT_TRUE(pumpUntil([&] { return results.size() == 3; }));
  EXPECT_EQ(results, (std::vector<HRESULT>{kRelayLost, kRelayLost, kRelayLost}));

  EXPECT_EQ(webview->Navigate(L"https://remote.test/"), kRelayLost);
  bool called = false;
  auto late = ScriptExecuted::make(IID_ICoreWebView2ExecuteScriptCompletedHandler, [&](HRESULT, LPCWSTR) {
    called = true;
    return S_OK;
  });
  EXPECT_EQ(webview->ExecuteScript(L"1", late.get()), kRelayLost);
  bool controllerDone = false;
  auto controllerHandler = ControllerCompleted::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                                     [&](HRESULT, ICoreWebView2Controller*) {
                                                       controllerDone = true;
                                                       return S_OK;
                                                     });
  EXPECT_EQ(environment->CreateCoreWebView2Controller(parent.handle(), controllerHandler.get()), kRelayLost);
  EXPECT_TRUE(zelvor::testing::drainMessages());
  EXPECT_FALSE(called);
  EXPECT_FALSE(controllerDone);
}

// A variable of the process's environment, set for one scope.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, std::optional<std::wstring> value) : name_(name) {
    wchar_t old[512] = {};
    if (GetEnvironmentVariableW(name, old, 512) > 0) old_ = old;
    SetEnvironmentVariableW(name, value ? value->c_str() : nullptr);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

// A loopback port nothing listens on: bound, then let go.
std::wstring refusingAddress() {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  int size = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
  closesocket(s);
  return L"127.0.0.1:" + std::to_wstring(ntohs(address.sin_port));
}

struct NoRelayCase {
  const char* name;
  std::optional<std::wstring> relay;  // none: the variable is not set
  std::optional<std::wstring> token;
};

class ForwardingEngineWithoutRelayTest : public ::testing::TestWithParam<NoRelayCase> {};

TEST_P(ForwardingEngineWithoutRelayTest, FailsCreationAtOnceAndCallsNoHandler) {
  nameTheForwardingRuntime();
  const NoRelayCase& c = GetParam();
  ScopedVariable relay(L"ZELVOR_FORWARDING_RELAY", c.relay && *c.relay == L"refusing" ? refusingAddress() : c.relay);
  ScopedVariable token(L"ZELVOR_FORWARDING_TOKEN", c.token);
  Creation creation = startEnvironment(folderOfThisTest());
  EXPECT_EQ(creation.started, kNoRelay) << describeHresult(creation.started);
  EXPECT_TRUE(zelvor::testing::drainMessages());
  EXPECT_FALSE(creation.done);
}

INSTANTIATE_TEST_SUITE_P(Cases, ForwardingEngineWithoutRelayTest,
                         ::testing::Values(NoRelayCase{"NoAddress", std::nullopt, L"0123"},
                                           NoRelayCase{"NothingListening", L"refusing", L"0123"},
                                           NoRelayCase{"NotLoopback", L"192.0.2.1:9", L"0123"},
                                           NoRelayCase{"NoToken", L"127.0.0.1:9", std::nullopt}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(ForwardingEngineToken, AWrongTokenFailsTheCreationFromTheLoop) {
  nameTheForwardingRuntime();
  ScopedVariable token(L"ZELVOR_FORWARDING_TOKEN", L"not-the-token");
  Creation creation = startEnvironment(folderOfThisTest());
  ASSERT_EQ(creation.started, S_OK);
  ASSERT_TRUE(creation.done);
  EXPECT_FALSE(creation.calledInsideTheCall);
  EXPECT_TRUE(FAILED(creation.result));
  EXPECT_FALSE(creation.environment);
}

// The client's own glue on the forwarding engine: the window's scripts and
// host scheme reach the relay, and the page's events reach the window.
TEST(ForwardingEngineWithTheClientsGlue, CreatesTheWebViewAndDeliversThePagesEvents) {
  nameTheForwardingRuntime();
  TestParentWindow parent(300, 200);
  WindowSpec windowSpec;
  windowSpec.label = "main";
  windowSpec.definition.label = "main";
  windowSpec.webView.url = "host://localhost/page";
  windowSpec.webView.initScripts = {"window.first = 1;"};
  windowSpec.webView.profileFolder = utf8FromWide(folderOfThisTest()).value_or("");
  int asked = 0;
  windowSpec.webView.schemes.emplace(kHostScheme, [&](const SchemeRequest& request) -> Result<SchemeResponse> {
    ++asked;
    EXPECT_EQ(request.url, "host://localhost/page");
    return SchemeResponse{200, {{"Content-Type", "text/html"}}, "<p>page</p>"};
  });
  std::vector<std::string> navigations;
  std::vector<std::string> messages;
  int loaded = 0;
  WebViewCallbacks callbacks;
  callbacks.navigationStarting = [&](const std::string& url) { navigations.push_back(url); };
  callbacks.webMessage = [&](const std::string& text) { messages.push_back(text); };
  callbacks.pageLoaded = [&] { ++loaded; };

  auto host = createWebView2Host(parent.handle(), windowSpec, std::move(callbacks));
  ASSERT_TRUE(host) << host.error().text;
  ASSERT_TRUE(pumpUntil([&] { return loaded == 1; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(navigations, std::vector<std::string>{"host://localhost/page"});
  // The value that is no string reaches nothing.
  EXPECT_EQ(messages, std::vector<std::string>{"posted from https://host.localhost/page"});
}

}  // namespace
}  // namespace zelvor::windows
