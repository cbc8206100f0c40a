// The forwarding engine's EmbeddedBrowserWebView.dll: a WebView2 runtime that
// the real loader finds through its machine policy (BrowserExecutableFolder,
// as for the recording stand-in) and whose every call goes over one loopback
// connection per environment to the relay (relay/relay.js), which drives a
// real browser engine. The wire protocol is PROTOCOL.md beside this folder.
//
// Everything runs on the UI thread that created the environment: the relay's
// replies and events arrive through its message loop (relay_connection.hpp),
// so every completion handler and event is called from there, never inside
// the call that started it. Once the relay is gone, every waiting call
// completes with kRelayLost, every later one fails with it at once, and no
// more events come.
#include <shlobj.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine_objects.hpp"
#include "event_args.hpp"
#include "page_window.hpp"
#include "relay_connection.hpp"

namespace zelvor::engine {

// Calls the engine does not expect go to standard error when asked for.
void note(std::string call) {
  static const bool wanted = GetEnvironmentVariableW(L"ZELVOR_FORWARDING_LOG", nullptr, 0) > 0;
  if (wanted) std::fprintf(stderr, "forwarding engine: %s\n", call.c_str());
}

}  // namespace zelvor::engine

namespace {

using namespace zelvor::engine;

constexpr HRESULT kClosed = HRESULT_FROM_WIN32(ERROR_INVALID_STATE);

// --- settings and profile ---------------------------------------------------------

struct Settings : Object<ICoreWebView2Settings5Vtbl> {
  using VtblType = ICoreWebView2Settings5Vtbl;
  std::shared_ptr<RelayConnection> relay;
  long long view = 0;
  // Every setting the relay takes starts as a real runtime's default: on.
  std::map<std::string, bool> flags{
      {"isScriptEnabled", true},      {"isWebMessageEnabled", true}, {"areDefaultScriptDialogsEnabled", true},
      {"isStatusBarEnabled", true},   {"areDevToolsEnabled", true},  {"areDefaultContextMenusEnabled", true},
      {"isZoomControlEnabled", true}, {"isPinchZoomEnabled", true}};
  std::wstring userAgent;

  HRESULT put(const char* key, Json value) {
    return relay->request("view.settings", Json{{"view", view}, {key, value}});
  }
};
const std::vector<const IID*> kSettingsInterfaces{&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                                  &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                                                  &IID_ICoreWebView2Settings5};

Settings* settingsOf(ICoreWebView2Settings5* self) { return reinterpret_cast<Settings*>(self); }

#define ZELVOR_FORWARDED_FLAG(Name, key)                           \
  v.get_##Name = [](ICoreWebView2Settings5* self, BOOL* on) {      \
    if (on == nullptr) return E_POINTER;                           \
    *on = settingsOf(self)->flags[key] ? TRUE : FALSE;             \
    return S_OK;                                                   \
  };                                                               \
  v.put_##Name = [](ICoreWebView2Settings5* self, BOOL on) {       \
    const HRESULT hr = settingsOf(self)->put(key, on != FALSE);    \
    if (SUCCEEDED(hr)) settingsOf(self)->flags[key] = on != FALSE; \
    return hr;                                                     \
  }

ICoreWebView2Settings5Vtbl* settingsVtable() {
  static ICoreWebView2Settings5Vtbl vtbl = [] {
    ICoreWebView2Settings5Vtbl v{};
    ZELVOR_FORWARDED_FLAG(IsScriptEnabled, "isScriptEnabled");
    ZELVOR_FORWARDED_FLAG(IsWebMessageEnabled, "isWebMessageEnabled");
    ZELVOR_FORWARDED_FLAG(AreDefaultScriptDialogsEnabled, "areDefaultScriptDialogsEnabled");
    ZELVOR_FORWARDED_FLAG(IsStatusBarEnabled, "isStatusBarEnabled");
    ZELVOR_FORWARDED_FLAG(AreDevToolsEnabled, "areDevToolsEnabled");
    ZELVOR_FORWARDED_FLAG(AreDefaultContextMenusEnabled, "areDefaultContextMenusEnabled");
    ZELVOR_FORWARDED_FLAG(IsZoomControlEnabled, "isZoomControlEnabled");
    ZELVOR_FORWARDED_FLAG(IsPinchZoomEnabled, "isPinchZoomEnabled");
    v.get_UserAgent = [](ICoreWebView2Settings5* self, LPWSTR* agent) {
      if (agent == nullptr) return E_POINTER;
      *agent = coTaskString(settingsOf(self)->userAgent);
      return S_OK;
    };
    v.put_UserAgent = [](ICoreWebView2Settings5* self, LPCWSTR agent) {
      const std::wstring text = agent != nullptr ? agent : L"";
      const HRESULT hr = settingsOf(self)->put("userAgent", utf8(text));
      if (SUCCEEDED(hr)) settingsOf(self)->userAgent = text;
      return hr;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

#undef ZELVOR_FORWARDED_FLAG

struct Profile : Object<ICoreWebView2ProfileVtbl> {
  using VtblType = ICoreWebView2ProfileVtbl;
  std::shared_ptr<RelayConnection> relay;
  long long view = 0;
  COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
};
const std::vector<const IID*> kProfileInterfaces{&IID_ICoreWebView2Profile};

ICoreWebView2ProfileVtbl* profileVtable() {
  static ICoreWebView2ProfileVtbl vtbl = [] {
    ICoreWebView2ProfileVtbl v{};
    v.get_PreferredColorScheme = [](ICoreWebView2Profile* self, COREWEBVIEW2_PREFERRED_COLOR_SCHEME* scheme) {
      if (scheme == nullptr) return E_POINTER;
      *scheme = reinterpret_cast<Profile*>(self)->scheme;
      return S_OK;
    };
    v.put_PreferredColorScheme = [](ICoreWebView2Profile* self, COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) {
      auto* profile = reinterpret_cast<Profile*>(self);
      const char* name = scheme == COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT  ? "light"
                         : scheme == COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK ? "dark"
                                                                              : "auto";
      const HRESULT hr =
          profile->relay->request("view.setColorScheme", Json{{"view", profile->view}, {"scheme", name}});
      if (SUCCEEDED(hr)) profile->scheme = scheme;
      return hr;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// --- the web view ------------------------------------------------------------------

struct WebView : Object<ICoreWebView2_14Vtbl> {
  using VtblType = ICoreWebView2_14Vtbl;
  std::shared_ptr<RelayConnection> relay;
  long long view = 0;
  Settings* settings = nullptr;
  Profile* profile = nullptr;
  PageWindow* page = nullptr;  // the controller's, until it closes
  std::wstring source = L"about:blank";
  bool closed = false;
  EventList<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  EventList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  EventList<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  EventList<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  EventList<ICoreWebView2WindowCloseRequestedEventHandler> windowCloseRequested;
  EventList<ICoreWebView2ServerCertificateErrorDetectedEventHandler> serverCertificateErrorDetected;

  void clearEvents() {
    navigationStarting.clear();
    navigationCompleted.clear();
    webMessageReceived.clear();
    webResourceRequested.clear();
    windowCloseRequested.clear();
    serverCertificateErrorDetected.clear();
  }
};
const std::vector<const IID*> kWebViewInterfaces{
    &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4, &IID_ICoreWebView2_5,
    &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9, &IID_ICoreWebView2_10,
    &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14};

WebView* webViewOf(ICoreWebView2_14* self) { return reinterpret_cast<WebView*>(self); }

// A request of a view's, refused at once once its controller has closed.
HRESULT viewRequest(WebView* webView, const char* method, Json params, RelayConnection::Reply reply = {}) {
  if (webView->closed) return kClosed;
  params["view"] = webView->view;
  return webView->relay->request(method, std::move(params), std::move(reply));
}

// One relay event of this view, raised to its handlers. UI thread, from the message loop.
void raiseEvent(WebView* webView, const std::string& event, const Json& params) {
  auto* sender = as<ICoreWebView2>(webView);
  addRef(webView);  // a handler may release the last other reference
  if (event == "frame") {
    if (webView->page != nullptr) webView->page->showFrame(textField(params, "jpegBase64"));
  } else if (event == "cursor") {
    if (webView->page != nullptr) webView->page->setCursor(textField(params, "cursor"));
  } else if (event == "navigationStarting") {
    webView->source = wide(textField(params, "uri"));
    auto* args = makeNavigationStartingArgs(params);
    webView->navigationStarting.raise(sender, args);
    release(args);
  } else if (event == "navigationCompleted") {
    auto* args = makeNavigationCompletedArgs(params);
    webView->navigationCompleted.raise(sender, args);
    release(args);
  } else if (event == "webMessage") {
    if (auto* args = makeWebMessageArgs(params)) {
      webView->webMessageReceived.raise(sender, args);
      release(args);
    }
  } else if (event == "webResourceRequested") {
    auto* args = makeResourceRequestArgs(webView->relay, webView->view, params);
    webView->webResourceRequested.raise(sender, args);
    finishEvent(args);
    release(args);
  } else if (event == "serverCertificateError") {
    auto* args = makeCertificateErrorArgs(webView->relay, webView->view, params);
    webView->serverCertificateErrorDetected.raise(sender, args);
    finishEvent(args);
    release(args);
  } else if (event == "windowCloseRequested") {
    webView->windowCloseRequested.raise(sender, static_cast<IUnknown*>(nullptr));
  } else if (event == "viewGone") {
    webView->closed = true;
    webView->relay->removeViewSink(webView->view);
  }
  release(webView);
}

#define ZELVOR_EVENT(Name, list, Handler)                                                      \
  v.add_##Name = [](ICoreWebView2_14* self, Handler* handler, EventRegistrationToken* token) { \
    return webViewOf(self)->list.add("add_" #Name, handler, token);                            \
  };                                                                                           \
  v.remove_##Name = [](ICoreWebView2_14* self, EventRegistrationToken token) {                 \
    return webViewOf(self)->list.remove("remove_" #Name, token);                               \
  }

ICoreWebView2_14Vtbl* webViewVtable() {
  static ICoreWebView2_14Vtbl vtbl = [] {
    ICoreWebView2_14Vtbl v{};
    v.get_Settings = [](ICoreWebView2_14* self, ICoreWebView2Settings** out) {
      return giveOut(webViewOf(self)->settings, out);
    };
    v.get_Profile = [](ICoreWebView2_14* self, ICoreWebView2Profile** out) {
      return giveOut(webViewOf(self)->profile, out);
    };
    v.get_Source = [](ICoreWebView2_14* self, LPWSTR* uri) {
      if (uri == nullptr) return E_POINTER;
      *uri = coTaskString(webViewOf(self)->source);
      return S_OK;
    };
    v.Navigate = [](ICoreWebView2_14* self, LPCWSTR uri) {
      if (uri == nullptr) return E_INVALIDARG;
      return viewRequest(webViewOf(self), "view.navigate", Json{{"uri", utf8(uri)}});
    };
    v.AddScriptToExecuteOnDocumentCreated = [](ICoreWebView2_14* self, LPCWSTR script,
                                               ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* done) {
      if (script == nullptr) return E_INVALIDARG;
      HeldHandler held(done);
      return viewRequest(webViewOf(self), "view.addScript", Json{{"source", utf8(script)}},
                         [held](HRESULT failure, const Json& result) {
                           const std::wstring id = wide(textField(result, "scriptId"));
                           held(failure, FAILED(failure) ? nullptr : id.c_str());
                         });
    };
    v.RemoveScriptToExecuteOnDocumentCreated = [](ICoreWebView2_14* self, LPCWSTR id) {
      if (id == nullptr) return E_INVALIDARG;
      return viewRequest(webViewOf(self), "view.removeScript", Json{{"scriptId", utf8(id)}});
    };
    v.ExecuteScript = [](ICoreWebView2_14* self, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* done) {
      if (script == nullptr) return E_INVALIDARG;
      HeldHandler held(done);
      return viewRequest(webViewOf(self), "view.executeScript", Json{{"script", utf8(script)}},
                         [held](HRESULT failure, const Json& result) {
                           const std::wstring json = wide(textField(result, "resultJson", "null"));
                           held(failure, FAILED(failure) ? nullptr : json.c_str());
                         });
    };
    v.AddWebResourceRequestedFilter = [](ICoreWebView2_14* self, LPCWSTR uri,
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
      if (uri == nullptr) return E_INVALIDARG;
      return viewRequest(webViewOf(self), "view.addResourceFilter",
                         Json{{"uri", utf8(uri)}, {"context", static_cast<int>(context)}});
    };
    v.RemoveWebResourceRequestedFilter = [](ICoreWebView2_14* self, LPCWSTR uri,
                                            COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
      if (uri == nullptr) return E_INVALIDARG;
      return viewRequest(webViewOf(self), "view.removeResourceFilter",
                         Json{{"uri", utf8(uri)}, {"context", static_cast<int>(context)}});
    };
    v.ClearServerCertificateErrorActions = [](ICoreWebView2_14* self,
                                              ICoreWebView2ClearServerCertificateErrorActionsCompletedHandler* done) {
      // Completes, but clears nothing: the browser behind the relay keeps a
      // continued certificate for its whole life, and CDP cannot forget it.
      if (webViewOf(self)->closed) return kClosed;
      if (webViewOf(self)->relay->lost()) return kRelayLost;
      HeldHandler held(done);
      completeLater([held] { held(S_OK); });
      return S_OK;
    };
    ZELVOR_EVENT(NavigationStarting, navigationStarting, ICoreWebView2NavigationStartingEventHandler);
    ZELVOR_EVENT(NavigationCompleted, navigationCompleted, ICoreWebView2NavigationCompletedEventHandler);
    ZELVOR_EVENT(WebMessageReceived, webMessageReceived, ICoreWebView2WebMessageReceivedEventHandler);
    ZELVOR_EVENT(WebResourceRequested, webResourceRequested, ICoreWebView2WebResourceRequestedEventHandler);
    ZELVOR_EVENT(WindowCloseRequested, windowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler);
    ZELVOR_EVENT(ServerCertificateErrorDetected, serverCertificateErrorDetected,
                 ICoreWebView2ServerCertificateErrorDetectedEventHandler);
    return v;
  }();
  return finishVtable(vtbl);
}

#undef ZELVOR_EVENT

// --- the controller -----------------------------------------------------------------

struct Controller : Object<ICoreWebView2Controller4Vtbl> {
  using VtblType = ICoreWebView2Controller4Vtbl;
  std::shared_ptr<RelayConnection> relay;
  long long view = 0;
  WebView* webView = nullptr;  // released at Close
  std::unique_ptr<PageWindow> page;
  HWND parent = nullptr;
  RECT bounds{};
  BOOL visible = TRUE;
  BOOL allowExternalDrop = TRUE;
  bool closed = false;
};
const std::vector<const IID*> kControllerInterfaces{&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                                                    &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4};

Controller* controllerOf(ICoreWebView2Controller4* self) { return reinterpret_cast<Controller*>(self); }

HRESULT sendBounds(Controller* controller) {
  const double scale = controller->page != nullptr ? controller->page->scale() : 1.0;
  return controller->relay->request("view.setBounds",
                                    Json{{"view", controller->view},
                                         {"width", controller->bounds.right - controller->bounds.left},
                                         {"height", controller->bounds.bottom - controller->bounds.top},
                                         {"scale", scale}});
}

void closeController(Controller* controller) {
  if (std::exchange(controller->closed, true)) return;
  controller->relay->removeViewSink(controller->view);
  controller->relay->request("view.close", Json{{"view", controller->view}});
  controller->page.reset();
  if (WebView* webView = std::exchange(controller->webView, nullptr)) {
    webView->closed = true;
    webView->page = nullptr;
    webView->clearEvents();
    release(webView);
  }
}

ICoreWebView2Controller4Vtbl* controllerVtable() {
  static ICoreWebView2Controller4Vtbl vtbl = [] {
    ICoreWebView2Controller4Vtbl v{};
    v.get_CoreWebView2 = [](ICoreWebView2Controller4* self, ICoreWebView2** out) {
      WebView* webView = controllerOf(self)->webView;
      if (out == nullptr) return E_POINTER;
      giveOut(webView, out);
      return webView != nullptr ? S_OK : kClosed;
    };
    v.get_IsVisible = [](ICoreWebView2Controller4* self, BOOL* visible) {
      *visible = controllerOf(self)->visible;
      return S_OK;
    };
    v.put_IsVisible = [](ICoreWebView2Controller4* self, BOOL visible) {
      Controller* controller = controllerOf(self);
      if (controller->closed) return kClosed;
      controller->visible = visible;
      controller->page->setVisible(visible != FALSE);
      return controller->relay->request("view.setVisible",
                                        Json{{"view", controller->view}, {"visible", visible != FALSE}});
    };
    v.get_Bounds = [](ICoreWebView2Controller4* self, RECT* bounds) {
      *bounds = controllerOf(self)->bounds;
      return S_OK;
    };
    v.put_Bounds = [](ICoreWebView2Controller4* self, RECT bounds) {
      Controller* controller = controllerOf(self);
      if (controller->closed) return kClosed;
      controller->bounds = bounds;
      controller->page->setBounds(bounds);
      return sendBounds(controller);
    };
    v.MoveFocus = [](ICoreWebView2Controller4* self, COREWEBVIEW2_MOVE_FOCUS_REASON) {
      Controller* controller = controllerOf(self);
      if (controller->closed) return kClosed;
      if (controller->relay->lost()) return kRelayLost;
      // The page window's focus message tells the relay.
      SetFocus(controller->page->handle());
      return S_OK;
    };
    // The relay's pop-ups are the engine's own windows, not placed over the
    // parent: nothing to move.
    v.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4* self) {
      return controllerOf(self)->closed ? kClosed : S_OK;
    };
    v.get_ParentWindow = [](ICoreWebView2Controller4* self, HWND* parent) {
      *parent = controllerOf(self)->parent;
      return S_OK;
    };
    v.get_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL* allow) {
      *allow = controllerOf(self)->allowExternalDrop;
      return S_OK;
    };
    // Kept only: the page window takes no drops at all.
    v.put_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL allow) {
      controllerOf(self)->allowExternalDrop = allow;
      return S_OK;
    };
    v.Close = [](ICoreWebView2Controller4* self) {
      closeController(controllerOf(self));
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

Controller* makeController(const std::shared_ptr<RelayConnection>& relay, long long view, HWND parent,
                           const RECT& bounds) {
  auto* controller = makeObject<Controller>("ICoreWebView2Controller4", &kControllerInterfaces, controllerVtable());
  controller->relay = relay;
  controller->view = view;
  controller->parent = parent;
  controller->bounds = bounds;
  controller->page = std::make_unique<PageWindow>(parent, bounds, relay, view);
  controller->base.destroy = [](void* self) {
    auto* c = static_cast<Controller*>(self);
    closeController(c);
    delete c;
  };

  auto* webView = makeObject<WebView>("ICoreWebView2_14", &kWebViewInterfaces, webViewVtable());
  webView->relay = relay;
  webView->view = view;
  webView->page = controller->page.get();
  webView->settings = makeObject<Settings>("ICoreWebView2Settings5", &kSettingsInterfaces, settingsVtable());
  webView->settings->relay = relay;
  webView->settings->view = view;
  webView->profile = makeObject<Profile>("ICoreWebView2Profile", &kProfileInterfaces, profileVtable());
  webView->profile->relay = relay;
  webView->profile->view = view;
  webView->base.destroy = [](void* self) {
    auto* w = static_cast<WebView*>(self);
    w->clearEvents();
    release(w->settings);
    release(w->profile);
    delete w;
  };
  controller->webView = webView;
  // The controller holds the web view until it closes, so the sink's pointer
  // is good until the sink is removed there.
  relay->setViewSink(view,
                     [webView](const std::string& event, const Json& params) { raiseEvent(webView, event, params); });
  return controller;
}

// --- the environment ---------------------------------------------------------------------

struct Environment : Object<ICoreWebView2EnvironmentVtbl> {
  using VtblType = ICoreWebView2EnvironmentVtbl;
  std::shared_ptr<RelayConnection> relay;
  std::wstring browserVersion;
};
const std::vector<const IID*> kEnvironmentInterfaces{&IID_ICoreWebView2Environment};

ICoreWebView2EnvironmentVtbl* environmentVtable() {
  static ICoreWebView2EnvironmentVtbl vtbl = [] {
    ICoreWebView2EnvironmentVtbl v{};
    v.CreateCoreWebView2Controller = [](ICoreWebView2Environment* self, HWND parent,
                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) {
      if (done == nullptr) return E_POINTER;
      if (!IsWindow(parent)) return E_INVALIDARG;
      std::shared_ptr<RelayConnection> relay = reinterpret_cast<Environment*>(self)->relay;
      RECT bounds{};
      GetClientRect(parent, &bounds);
      HeldHandler held(done);
      return relay->request("view.create",
                            Json{{"width", bounds.right - bounds.left},
                                 {"height", bounds.bottom - bounds.top},
                                 {"scale", scaleOfWindow(parent)}},
                            [held, relay, parent, bounds](HRESULT failure, const Json& result) {
                              if (FAILED(failure)) {
                                held(failure, static_cast<ICoreWebView2Controller*>(nullptr));
                                return;
                              }
                              const long long view = integerField(result, "view", -1);
                              if (!IsWindow(parent)) {
                                relay->request("view.close", Json{{"view", view}});
                                held(E_ABORT, static_cast<ICoreWebView2Controller*>(nullptr));
                                return;
                              }
                              Controller* controller = makeController(relay, view, parent, bounds);
                              held(S_OK, as<ICoreWebView2Controller>(controller));
                              release(controller);  // the handler took its own reference
                            });
    };
    v.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR reason,
                                     LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
      return makeResponse(content, status, reason, headers, out);
    };
    v.get_BrowserVersionString = [](ICoreWebView2Environment* self, LPWSTR* version) {
      if (version == nullptr) return E_POINTER;
      *version = coTaskString(reinterpret_cast<Environment*>(self)->browserVersion);
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

std::wstring optionText(ICoreWebView2EnvironmentOptions* options,
                        HRESULT(STDMETHODCALLTYPE* getter)(ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
  if (options == nullptr) return {};
  LPWSTR value = nullptr;
  if (FAILED(getter(options, &value)) || value == nullptr) return {};
  std::wstring out = value;
  CoTaskMemFree(value);
  return out;
}

// Without a folder of its own, a runtime keeps its data beside the program,
// in "<program>.WebView2".
std::wstring userDataFolderOrDefault(PCWSTR folder) {
  if (folder != nullptr && *folder != 0) return folder;
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring program = path;
  if (const std::size_t dot = program.rfind(L'.'); dot != std::wstring::npos) program.resize(dot);
  return program + L".WebView2";
}

// The relay runs on the Unix side: it gets the folder as a Unix path, from
// Wine's own mapping (looked up at run time; not there outside Wine). The
// folder is made first, as a runtime makes its data folder: Wine maps only
// paths whose parent exists.
std::string unixPath(const std::wstring& windowsPath) {
  SHCreateDirectoryExW(nullptr, windowsPath.c_str(), nullptr);
  using UnixNameFn = char*(CDECL*)(LPCWSTR);
  static const auto toUnix = reinterpret_cast<UnixNameFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (toUnix == nullptr) return utf8(windowsPath);
  char* name = toUnix(windowsPath.c_str());
  if (name == nullptr) return utf8(windowsPath);
  std::string out = name;
  HeapFree(GetProcessHeap(), 0, name);
  return out;
}

std::string environmentToken() {
  wchar_t value[128] = {};
  const DWORD got = GetEnvironmentVariableW(L"ZELVOR_FORWARDING_TOKEN", value, 128);
  return got > 0 && got < 128 ? utf8(value) : std::string();
}

}  // namespace

// The entry the WebView2 loader calls in a runtime's EmbeddedBrowserWebView.dll.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool, int, PCWSTR userDataFolder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  if (done == nullptr) return E_POINTER;
  const std::string token = environmentToken();
  if (token.empty()) return kNoRelay;
  auto opened = RelayConnection::open();
  if (!opened) return opened.error();
  std::shared_ptr<RelayConnection> relay = std::move(*opened);

  Json environment{
      {"userDataFolder", unixPath(userDataFolderOrDefault(userDataFolder))},
      {"additionalBrowserArguments",
       utf8(optionText(options, options != nullptr ? options->lpVtbl->get_AdditionalBrowserArguments : nullptr))},
      {"language", utf8(optionText(options, options != nullptr ? options->lpVtbl->get_Language : nullptr))}};
  HeldHandler held(done);
  auto fail = [held](HRESULT failure) { held(failure, static_cast<ICoreWebView2Environment*>(nullptr)); };
  // The token first; the environment once the relay has taken it.
  return relay->request(
      "hello", Json{{"token", token}, {"role", "engine"}},
      [relay, environment, held, fail](HRESULT failure, const Json&) {
        if (FAILED(failure)) return fail(failure);
        const HRESULT sent =
            relay->request("environment.open", environment, [relay, held, fail](HRESULT opening, const Json& result) {
              if (FAILED(opening)) return fail(opening);
              auto* made =
                  makeObject<Environment>("ICoreWebView2Environment", &kEnvironmentInterfaces, environmentVtable());
              made->relay = relay;
              made->browserVersion = wide(textField(result, "browserVersion", "0.0.0.0"));
              held(S_OK, as<ICoreWebView2Environment>(made));
              release(made);
            });
        if (FAILED(sent)) fail(sent);
      });
}
