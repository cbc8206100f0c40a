// A stand-in for the WebView2 runtime's EmbeddedBrowserWebView.dll: the
// loader finds it as a fixed-version runtime and calls its entry, and it
// implements the engine interfaces the client's glue uses. Every call the glue
// makes is recorded with its arguments; the test controls (stand_in_control.h)
// read the record, ask for failures and raise the engine's events. The
// controller shows a plain child window as its page area.
//
// The loader finds it through its documented machine policy, which names a
// fixed-version runtime folder per program (the environment variable of the
// same meaning is not honoured under Wine). The tests write that policy for
// themselves; for the client itself, in the tests' Wine prefix:
//   wine reg add 'HKLM\Software\Policies\Microsoft\Edge\WebView2\BrowserExecutableFolder'
//     /v zelvor-dealer.exe /t REG_SZ /d 'Z:\...\build\windows\bin\webview2-stand-in-runtime'
// (one command line).
//
// Built on the test engines' common object machinery (engine_objects.hpp):
// every slot the stand-in does not fill records its slot number and answers
// E_NOTIMPL, so a call the stand-in does not expect shows up in the record
// instead of crashing.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine_certificate.hpp"
#include "engine_objects.hpp"
#include "engine_window_class.hpp"
#include "stand_in_control.h"

namespace {

using namespace zelvor::engine;

// --- the record ------------------------------------------------------------

std::vector<std::string> gCalls;
int gFailure[2] = {kStandInSucceed, kStandInSucceed};

// A client run from a script (the program itself, not a test that loads the
// controls) has its record appended to the file ZELVOR_STAND_IN_RECORD
// names, each call ended by 0x1E, flushed at once so a script can wait on it.
void appendToRecordFile(const std::string& call) {
  wchar_t path[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"ZELVOR_STAND_IN_RECORD", path, MAX_PATH) == 0) return;
  // Append access puts each write at the end of the file, and OPEN_ALWAYS creates it for the first
  // call. Sharing lets a script read the file while it is open here.
  HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  // The call and its separator go out in one write, and a reader can treat text without a closing
  // 0x1E as not finished yet.
  const std::string line = call + "\x1e";
  DWORD written = 0;
  WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  CloseHandle(file);
}

void record(std::string call) {
  // The file comes first because the next line moves the text away.
  appendToRecordFile(call);
  gCalls.push_back(std::move(call));
}

}  // namespace

// Every event registration and every unexpected call goes into the record.
void zelvor::engine::note(std::string call) { record(std::move(call)); }

namespace {

// A script asks for a failing creation step through ZELVOR_STAND_IN_FAIL:
// "environment" or "controller", refused at once, or with ":later" accepted
// and completed with an error.
void readFailureFromEnvironment() {
  wchar_t text[64] = {};
  // When the variable is not set, the failures chosen through the test control stay as they are.
  if (GetEnvironmentVariableW(L"ZELVOR_STAND_IN_FAIL", text, 64) == 0) return;
  const std::wstring asked = text;
  // For example, "controller:later" selects kStandInCompleteWithError for the controller step,
  // while plain "controller" selects kStandInRefuse. Text that starts with neither step name
  // changes nothing.
  const int failure = asked.ends_with(L":later") ? kStandInCompleteWithError : kStandInRefuse;
  if (asked.starts_with(L"environment")) gFailure[kStandInEnvironment] = failure;
  if (asked.starts_with(L"controller")) gFailure[kStandInController] = failure;
}

// --- settings and profile ------------------------------------------------------

struct Settings : Object<ICoreWebView2Settings5Vtbl> {
  using VtblType = ICoreWebView2Settings5Vtbl;
};
// Lists each version up to the one whose vtable is used, so the client can ask for an older or a
// newer one and get the same object.
const std::vector<const IID*> kSettingsInterfaces{&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                                  &IID_ICoreWebView2Settings3, &IID_ICoreWebView2Settings4,
                                                  &IID_ICoreWebView2Settings5};

// One vtable is built on first use and shared by the settings objects. The setters record their
// value and keep nothing; slots not filled here, getters included, become recording stubs.
ICoreWebView2Settings5Vtbl* settingsVtable() {
  static ICoreWebView2Settings5Vtbl vtbl = [] {
    ICoreWebView2Settings5Vtbl v{};
    v.put_IsStatusBarEnabled = [](ICoreWebView2Settings5*, BOOL on) {
      // A BOOL is recorded as a number, so switching the status bar off reads
      // "put_IsStatusBarEnabled 0".
      record("put_IsStatusBarEnabled " + std::to_string(on));
      return S_OK;
    };
    v.put_AreDefaultContextMenusEnabled = [](ICoreWebView2Settings5*, BOOL on) {
      record("put_AreDefaultContextMenusEnabled " + std::to_string(on));
      return S_OK;
    };
    v.put_IsZoomControlEnabled = [](ICoreWebView2Settings5*, BOOL on) {
      record("put_IsZoomControlEnabled " + std::to_string(on));
      return S_OK;
    };
    v.put_AreDevToolsEnabled = [](ICoreWebView2Settings5*, BOOL on) {
      record("put_AreDevToolsEnabled " + std::to_string(on));
      return S_OK;
    };
    v.put_IsPinchZoomEnabled = [](ICoreWebView2Settings5*, BOOL on) {
      record("put_IsPinchZoomEnabled " + std::to_string(on));
      return S_OK;
    };
    v.put_UserAgent = [](ICoreWebView2Settings5*, LPCWSTR agent) {
      record("put_UserAgent " + utf8(agent));
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct Profile : Object<ICoreWebView2ProfileVtbl> {
  using VtblType = ICoreWebView2ProfileVtbl;
};
const std::vector<const IID*> kProfileInterfaces{&IID_ICoreWebView2Profile};

ICoreWebView2ProfileVtbl* profileVtable() {
  static ICoreWebView2ProfileVtbl vtbl = [] {
    ICoreWebView2ProfileVtbl v{};
    v.put_PreferredColorScheme = [](ICoreWebView2Profile*, COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme) {
      // The scheme is recorded as the numeric value of its enum, not by name.
      record("put_PreferredColorScheme " + std::to_string(static_cast<int>(scheme)));
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// --- event arguments -----------------------------------------------------------

struct NavigationArgs : Object<ICoreWebView2NavigationStartingEventArgsVtbl> {
  using VtblType = ICoreWebView2NavigationStartingEventArgsVtbl;
  std::wstring uri;
};
const std::vector<const IID*> kNavigationArgsInterfaces{&IID_ICoreWebView2NavigationStartingEventArgs};

ICoreWebView2NavigationStartingEventArgsVtbl* navigationArgsVtable() {
  static ICoreWebView2NavigationStartingEventArgsVtbl vtbl = [] {
    ICoreWebView2NavigationStartingEventArgsVtbl v{};
    // Each call allocates a fresh copy for the caller to free. The read is not recorded, unlike
    // the getters of the completed and message arguments.
    v.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) {
      *uri = coTaskString(reinterpret_cast<NavigationArgs*>(self)->uri);
      return S_OK;
    };
    // The record is the sole effect: no page load is in progress here that could be stopped, so a
    // test reads the decision from the record.
    v.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs*, BOOL cancel) {
      record("put_Cancel " + std::to_string(cancel));
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct CompletedArgs : Object<ICoreWebView2NavigationCompletedEventArgsVtbl> {
  using VtblType = ICoreWebView2NavigationCompletedEventArgsVtbl;
  BOOL success = TRUE;
};
const std::vector<const IID*> kCompletedArgsInterfaces{&IID_ICoreWebView2NavigationCompletedEventArgs};

ICoreWebView2NavigationCompletedEventArgsVtbl* completedArgsVtable() {
  static ICoreWebView2NavigationCompletedEventArgsVtbl vtbl = [] {
    ICoreWebView2NavigationCompletedEventArgsVtbl v{};
    v.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* self, BOOL* success) {
      // Recording the read lets a test see that the client looked at the result and did not just
      // take the event as success.
      record("get_IsSuccess");
      *success = reinterpret_cast<CompletedArgs*>(self)->success;
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct MessageArgs : Object<ICoreWebView2WebMessageReceivedEventArgsVtbl> {
  using VtblType = ICoreWebView2WebMessageReceivedEventArgsVtbl;
  std::wstring source;
  // Holds the message in either form; isString decides whether it may be read as a string.
  std::wstring text;
  bool isString = true;
};
const std::vector<const IID*> kMessageArgsInterfaces{&IID_ICoreWebView2WebMessageReceivedEventArgs};

ICoreWebView2WebMessageReceivedEventArgsVtbl* messageArgsVtable() {
  static ICoreWebView2WebMessageReceivedEventArgsVtbl vtbl = [] {
    ICoreWebView2WebMessageReceivedEventArgsVtbl v{};
    v.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source) {
      record("get_Source");
      *source = coTaskString(reinterpret_cast<MessageArgs*>(self)->source);
      return S_OK;
    };
    v.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text) {
      record("TryGetWebMessageAsString");
      auto* args = reinterpret_cast<MessageArgs*>(self);
      // As the engine does for a value that is no string.
      if (!args->isString) {
        *text = nullptr;
        // The out pointer is cleared as well, so a caller that frees it regardless frees null.
        return E_INVALIDARG;
      }
      *text = coTaskString(args->text);
      return S_OK;
    };
    // Nothing is converted here: when isString is false, the text is taken to be JSON already.
    v.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* json) {
      record("get_WebMessageAsJson");
      *json = coTaskString(reinterpret_cast<MessageArgs*>(self)->text);
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct Request : Object<ICoreWebView2WebResourceRequestVtbl> {
  using VtblType = ICoreWebView2WebResourceRequestVtbl;
  std::wstring uri;
};
const std::vector<const IID*> kRequestInterfaces{&IID_ICoreWebView2WebResourceRequest};

ICoreWebView2WebResourceRequestVtbl* requestVtable() {
  static ICoreWebView2WebResourceRequestVtbl vtbl = [] {
    ICoreWebView2WebResourceRequestVtbl v{};
    v.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) {
      *uri = coTaskString(reinterpret_cast<Request*>(self)->uri);
      return S_OK;
    };
    // The method is fixed, so a handler sees each raised request as a GET.
    v.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* method) {
      *method = coTaskString(L"GET");
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct Response : Object<ICoreWebView2WebResourceResponseVtbl> {
  using VtblType = ICoreWebView2WebResourceResponseVtbl;
  // Status, reason, headers and body as one line, put together when the response is created. It is
  // used again when put_Response is recorded, which shows which response was set.
  std::string description;
};
const std::vector<const IID*> kResponseInterfaces{&IID_ICoreWebView2WebResourceResponse};

ICoreWebView2WebResourceResponseVtbl* responseVtable() {
  // Nothing is filled in, so beyond the three IUnknown methods each call on a response is recorded
  // as unexpected.
  static ICoreWebView2WebResourceResponseVtbl vtbl{};
  return finishVtable(vtbl);
}

struct RequestArgs : Object<ICoreWebView2WebResourceRequestedEventArgsVtbl> {
  using VtblType = ICoreWebView2WebResourceRequestedEventArgsVtbl;
  // Owned: zelvorStandInResourceRequest passes its creation reference in here and installs the
  // destroy function that releases it.
  Request* request = nullptr;
  // Null until a handler sets a response, which is how the control finds out whether the request
  // was answered.
  Response* response = nullptr;
};
const std::vector<const IID*> kRequestArgsInterfaces{&IID_ICoreWebView2WebResourceRequestedEventArgs};

ICoreWebView2WebResourceRequestedEventArgsVtbl* requestArgsVtable() {
  static ICoreWebView2WebResourceRequestedEventArgsVtbl vtbl = [] {
    ICoreWebView2WebResourceRequestedEventArgsVtbl v{};
    v.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceRequest** out) {
      auto* args = reinterpret_cast<RequestArgs*>(self);
      // The getter gives the caller a reference of its own, so the request can outlive these
      // arguments.
      addRef(args->request);
      *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(args->request);
      return S_OK;
    };
    v.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse* in) {
      auto* args = reinterpret_cast<RequestArgs*>(self);
      auto* response = reinterpret_cast<Response*>(in);
      record("put_Response " + (response != nullptr ? response->description : std::string("(null)")));
      // The new response is referenced before the old one is released. Setting the same response
      // twice would otherwise drop its count to zero in between if this were the last holder.
      if (response != nullptr) addRef(response);
      if (args->response != nullptr) release(args->response);
      args->response = response;
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct CertificateErrorArgs : Object<ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl> {
  using VtblType = ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl;
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  std::wstring uri;
  ICoreWebView2Certificate* certificate = nullptr;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
};
const std::vector<const IID*> kCertificateErrorArgsInterfaces{
    &IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs};

CertificateErrorArgs* certificateErrorArgsOf(ICoreWebView2ServerCertificateErrorDetectedEventArgs* self) {
  return reinterpret_cast<CertificateErrorArgs*>(self);
}

ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl* certificateErrorArgsVtable() {
  static ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl vtbl = [] {
    ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl v{};
    v.get_ErrorStatus = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                           COREWEBVIEW2_WEB_ERROR_STATUS* status) {
      *status = certificateErrorArgsOf(self)->status;
      return S_OK;
    };
    v.get_RequestUri = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self, LPWSTR* uri) {
      *uri = coTaskString(certificateErrorArgsOf(self)->uri);
      return S_OK;
    };
    v.get_ServerCertificate = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                                 ICoreWebView2Certificate** out) {
      addRef(certificateErrorArgsOf(self)->certificate);
      *out = certificateErrorArgsOf(self)->certificate;
      return S_OK;
    };
    v.get_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* action) {
      *action = certificateErrorArgsOf(self)->action;
      return S_OK;
    };
    v.put_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action) {
      record("put_Action " + std::to_string(static_cast<int>(action)));
      certificateErrorArgsOf(self)->action = action;
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// --- the web view ----------------------------------------------------------

struct WebView;
struct Controller;
// Not a counted reference. Closing the controller or destroying it clears the pointer, so that the
// controls do not reach a dead object.
WebView* gWebView = nullptr;  // the newest live web view
// Also uncounted, and cleared in the same two places. When a newer controller goes, this does not
// fall back to an older one that is still alive.
Controller* gController = nullptr;

struct WebView : Object<ICoreWebView2_14Vtbl> {
  using VtblType = ICoreWebView2_14Vtbl;
  Settings* settings = nullptr;
  Profile* profile = nullptr;
  int nextScript = 1;
  EventList<ICoreWebView2NavigationStartingEventHandler> navigationStarting;
  EventList<ICoreWebView2NavigationCompletedEventHandler> navigationCompleted;
  EventList<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived;
  EventList<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested;
  EventList<ICoreWebView2WindowCloseRequestedEventHandler> windowCloseRequested;
  EventList<ICoreWebView2ServerCertificateErrorDetectedEventHandler> certificateErrorDetected;
};
const std::vector<const IID*> kWebViewInterfaces{
    &IID_ICoreWebView2,    &IID_ICoreWebView2_2,  &IID_ICoreWebView2_3,  &IID_ICoreWebView2_4, &IID_ICoreWebView2_5,
    &IID_ICoreWebView2_6,  &IID_ICoreWebView2_7,  &IID_ICoreWebView2_8,  &IID_ICoreWebView2_9, &IID_ICoreWebView2_10,
    &IID_ICoreWebView2_11, &IID_ICoreWebView2_12, &IID_ICoreWebView2_13, &IID_ICoreWebView2_14};

WebView* webViewOf(ICoreWebView2_14* self) { return reinterpret_cast<WebView*>(self); }

ICoreWebView2_14Vtbl* webViewVtable() {
  static ICoreWebView2_14Vtbl vtbl = [] {
    ICoreWebView2_14Vtbl v{};
    v.get_Settings = [](ICoreWebView2_14* self, ICoreWebView2Settings** out) {
      addRef(webViewOf(self)->settings);
      *out = reinterpret_cast<ICoreWebView2Settings*>(webViewOf(self)->settings);
      return S_OK;
    };
    v.get_Profile = [](ICoreWebView2_14* self, ICoreWebView2Profile** out) {
      addRef(webViewOf(self)->profile);
      *out = reinterpret_cast<ICoreWebView2Profile*>(webViewOf(self)->profile);
      return S_OK;
    };
    v.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2_14* self, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
          record("AddScriptToExecuteOnDocumentCreated " + utf8(script));
          if (handler == nullptr) return S_OK;
          handler->lpVtbl->AddRef(handler);
          const std::wstring id = std::to_wstring(webViewOf(self)->nextScript++);
          completeLater([handler, id] {
            invoke(handler, S_OK, id.c_str());
            handler->lpVtbl->Release(handler);
          });
          return S_OK;
        };
    v.ExecuteScript = [](ICoreWebView2_14*, LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
      record("ExecuteScript " + utf8(script));
      if (handler == nullptr) return S_OK;
      handler->lpVtbl->AddRef(handler);
      completeLater([handler] {
        invoke(handler, S_OK, L"null");
        handler->lpVtbl->Release(handler);
      });
      return S_OK;
    };
    v.Navigate = [](ICoreWebView2_14*, LPCWSTR uri) {
      record("Navigate " + utf8(uri));
      return S_OK;
    };
    v.add_NavigationStarting = [](ICoreWebView2_14* self, ICoreWebView2NavigationStartingEventHandler* handler,
                                  EventRegistrationToken* token) {
      return webViewOf(self)->navigationStarting.add("add_NavigationStarting", handler, token);
    };
    v.remove_NavigationStarting = [](ICoreWebView2_14* self, EventRegistrationToken token) {
      return webViewOf(self)->navigationStarting.remove("remove_NavigationStarting", token);
    };
    v.add_NavigationCompleted = [](ICoreWebView2_14* self, ICoreWebView2NavigationCompletedEventHandler* handler,
                                   EventRegistrationToken* token) {
      return webViewOf(self)->navigationCompleted.add("add_NavigationCompleted", handler, token);
    };
    v.remove_NavigationCompleted = [](ICoreWebView2_14* self, EventRegistrationToken token) {
      return webViewOf(self)->navigationCompleted.remove("remove_NavigationCompleted", token);
    };
    v.add_WebMessageReceived = [](ICoreWebView2_14* self, ICoreWebView2WebMessageReceivedEventHandler* handler,
                                  EventRegistrationToken* token) {
      return webViewOf(self)->webMessageReceived.add("add_WebMessageReceived", handler, token);
    };
    v.remove_WebMessageReceived = [](ICoreWebView2_14* self, EventRegistrationToken token) {
      return webViewOf(self)->webMessageReceived.remove("remove_WebMessageReceived", token);
    };
    v.add_WebResourceRequested = [](ICoreWebView2_14* self, ICoreWebView2WebResourceRequestedEventHandler* handler,
                                    EventRegistrationToken* token) {
      return webViewOf(self)->webResourceRequested.add("add_WebResourceRequested", handler, token);
    };
    v.remove_WebResourceRequested = [](ICoreWebView2_14* self, EventRegistrationToken token) {
      return webViewOf(self)->webResourceRequested.remove("remove_WebResourceRequested", token);
    };
    v.add_WindowCloseRequested = [](ICoreWebView2_14* self, ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                    EventRegistrationToken* token) {
      return webViewOf(self)->windowCloseRequested.add("add_WindowCloseRequested", handler, token);
    };
    v.remove_WindowCloseRequested = [](ICoreWebView2_14* self, EventRegistrationToken token) {
      return webViewOf(self)->windowCloseRequested.remove("remove_WindowCloseRequested", token);
    };
    v.add_ServerCertificateErrorDetected = [](ICoreWebView2_14* self,
                                              ICoreWebView2ServerCertificateErrorDetectedEventHandler* handler,
                                              EventRegistrationToken* token) {
      return webViewOf(self)->certificateErrorDetected.add("add_ServerCertificateErrorDetected", handler, token);
    };
    v.remove_ServerCertificateErrorDetected = [](ICoreWebView2_14* self, EventRegistrationToken token) {
      return webViewOf(self)->certificateErrorDetected.remove("remove_ServerCertificateErrorDetected", token);
    };
    v.AddWebResourceRequestedFilter = [](ICoreWebView2_14*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
      record("AddWebResourceRequestedFilter " + utf8(uri) + " " + std::to_string(static_cast<int>(context)));
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

void destroyWebViewParts(WebView* webView) {
  webView->navigationStarting.clear();
  webView->navigationCompleted.clear();
  webView->webMessageReceived.clear();
  webView->webResourceRequested.clear();
  webView->windowCloseRequested.clear();
  webView->certificateErrorDetected.clear();
}

// --- the controller ----------------------------------------------------------

struct Controller : Object<ICoreWebView2Controller4Vtbl> {
  using VtblType = ICoreWebView2Controller4Vtbl;
  // An owned reference, null once Close has run.
  WebView* webView = nullptr;
  // The child window standing in for the page area. Null after Close or if creation failed, which
  // is why the methods check it before use.
  HWND page = nullptr;
  RECT bounds{};
};
const std::vector<const IID*> kControllerInterfaces{&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                                                    &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4};

Controller* controllerOf(ICoreWebView2Controller4* self) { return reinterpret_cast<Controller*>(self); }

std::string rectText(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

ICoreWebView2Controller4Vtbl* controllerVtable() {
  static ICoreWebView2Controller4Vtbl vtbl = [] {
    ICoreWebView2Controller4Vtbl v{};
    v.get_CoreWebView2 = [](ICoreWebView2Controller4* self, ICoreWebView2** out) {
      WebView* webView = controllerOf(self)->webView;
      // After Close there is no web view, so the caller gets null together with an error for the
      // invalid state.
      if (webView != nullptr) addRef(webView);
      *out = reinterpret_cast<ICoreWebView2*>(webView);
      return webView != nullptr ? S_OK : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    };
    v.put_Bounds = [](ICoreWebView2Controller4* self, RECT bounds) {
      record("put_Bounds " + rectText(bounds));
      Controller* controller = controllerOf(self);
      controller->bounds = bounds;
      // MoveWindow wants a size, not the far corner: bounds 10,20,110,220 place the page at 10,20
      // with width 100 and height 200.
      if (controller->page != nullptr)
        MoveWindow(controller->page, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top,
                   TRUE);
      return S_OK;
    };
    v.get_Bounds = [](ICoreWebView2Controller4* self, RECT* bounds) {
      *bounds = controllerOf(self)->bounds;
      return S_OK;
    };
    v.MoveFocus = [](ICoreWebView2Controller4* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
      record("MoveFocus " + std::to_string(static_cast<int>(reason)));
      // Real keyboard focus goes to the page window, so a test can check it with the ordinary
      // window calls.
      if (controllerOf(self)->page != nullptr) SetFocus(controllerOf(self)->page);
      return S_OK;
    };
    v.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4*) {
      record("NotifyParentWindowPositionChanged");
      return S_OK;
    };
    v.put_AllowExternalDrop = [](ICoreWebView2Controller4*, BOOL allow) {
      record("put_AllowExternalDrop " + std::to_string(allow));
      return S_OK;
    };
    v.Close = [](ICoreWebView2Controller4* self) {
      record("Close");
      Controller* controller = controllerOf(self);
      // The member is cleared before the window is destroyed, so code that runs during the
      // destruction finds no page.
      if (controller->page != nullptr) DestroyWindow(std::exchange(controller->page, nullptr));
      // Taking the pointer out first makes a second Close find nothing left to release.
      if (WebView* webView = std::exchange(controller->webView, nullptr)) {
        // Handlers are dropped now and not at the last release, so no event reaches the client
        // after Close even if it still holds the web view.
        destroyWebViewParts(webView);
        // A newer web view may have taken this place, and closing an older one must not clear it.
        if (gWebView == webView) gWebView = nullptr;
        release(webView);
      }
      if (gController == controller) gController = nullptr;
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// Declared early because pageProc needs it, while its body calls the test controls defined further
// down.
LRESULT driverCommand(const COPYDATASTRUCT& command);

LRESULT CALLBACK pageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The sender waits for this result, so the handler count gets back to the driver. The data
  // belongs to the sender and is valid only until this returns.
  if (message == WM_COPYDATA) return driverCommand(*reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  if (message == WM_PAINT) {
    PAINTSTRUCT paint;
    // BeginPaint marks the area as painted; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    RECT area;
    GetClientRect(window, &area);
    HBRUSH brush = CreateSolidBrush(RGB(0xdd, 0xee, 0xff));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, L"stand-in web engine: page area", -1, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    EndPaint(window, &paint);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

HWND createPageWindow(HWND parent) {
  static const bool registered =
      registerWindowClass(L"ZelvorStandInPage", pageProc, LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
  if (!registered) return nullptr;
  return CreateWindowExW(0, L"ZelvorStandInPage", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent, nullptr, nullptr,
                         nullptr);
}

Controller* makeController(HWND parent) {
  auto* controller = makeObject<Controller>("ICoreWebView2Controller4", &kControllerInterfaces, controllerVtable());
  auto* webView = makeObject<WebView>("ICoreWebView2_14", &kWebViewInterfaces, webViewVtable());
  webView->settings = makeObject<Settings>("ICoreWebView2Settings5", &kSettingsInterfaces, settingsVtable());
  webView->profile = makeObject<Profile>("ICoreWebView2Profile", &kProfileInterfaces, profileVtable());
  webView->base.destroy = [](void* self) {
    auto* w = static_cast<WebView*>(self);
    destroyWebViewParts(w);
    release(w->settings);
    release(w->profile);
    delete w;
  };
  controller->webView = webView;
  controller->page = createPageWindow(parent);
  controller->base.destroy = [](void* self) {
    auto* c = static_cast<Controller*>(self);
    if (c->page != nullptr) DestroyWindow(c->page);
    if (c->webView != nullptr) {
      if (gWebView == c->webView) gWebView = nullptr;
      release(c->webView);
    }
    if (gController == c) gController = nullptr;
    delete c;
  };
  gWebView = webView;
  gController = controller;
  return controller;
}

// --- the environment ---------------------------------------------------------

struct Environment : Object<ICoreWebView2EnvironmentVtbl> {
  using VtblType = ICoreWebView2EnvironmentVtbl;
};
const std::vector<const IID*> kEnvironmentInterfaces{&IID_ICoreWebView2Environment};

ICoreWebView2EnvironmentVtbl* environmentVtable() {
  static ICoreWebView2EnvironmentVtbl vtbl = [] {
    ICoreWebView2EnvironmentVtbl v{};
    v.CreateCoreWebView2Controller = [](ICoreWebView2Environment*, HWND parent,
                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
      char text[64];
      // The parent window is recorded in hexadecimal without a prefix, so a test must format its
      // handle in the same way to compare.
      std::snprintf(text, sizeof text, "CreateCoreWebView2Controller %llx",
                    static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(parent)));
      record(text);
      // The call is already in the record here, so a test can see that a refused controller was
      // asked for.
      if (gFailure[kStandInController] == kStandInRefuse) return E_ACCESSDENIED;
      if (handler == nullptr) return E_POINTER;
      handler->lpVtbl->AddRef(handler);
      // Read at the time of the call, so a reset before the completion runs does not change the
      // outcome.
      const bool failing = gFailure[kStandInController] == kStandInCompleteWithError;
      completeLater([handler, parent, failing] {
        // The parent may have been destroyed between the call and its completion. No controller is
        // made then, and the handler gets an error with a null pointer.
        if (failing || !IsWindow(parent)) {
          invoke(handler, E_ABORT, static_cast<ICoreWebView2Controller*>(nullptr));
        } else {
          Controller* controller = makeController(parent);
          invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Controller*>(controller));
          release(controller);  // the handler took its own reference
        }
        handler->lpVtbl->Release(handler);
      });
      return S_OK;
    };
    v.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR reason,
                                     LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
      auto* response = makeObject<Response>("ICoreWebView2WebResourceResponse", &kResponseInterfaces, responseVtable());
      std::string headerText = utf8(headers);
      // Turns line breaks into bars so the headers fit on one line: "A: 1\r\nB: 2" becomes "A:
      // 1|B: 2".
      for (std::size_t at = 0; (at = headerText.find("\r\n", at)) != std::string::npos;) headerText.replace(at, 2, "|");
      // Reading the body moves the stream to its end, so the text is kept here and not read again
      // when the response is set.
      response->description =
          std::to_string(status) + " " + utf8(reason) + " [" + headerText + "] " + readStream(content);
      record("CreateWebResourceResponse " + response->description);
      *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(response);
      return S_OK;
    };
    v.get_BrowserVersionString = [](ICoreWebView2Environment*, LPWSTR* version) {
      *version = coTaskString(L"200.0.0.0");
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// Calls one string getter of the client's options and frees what it returns. The getter is a slot
// from the options' vtable, so it needs the object passed in explicitly.
std::string optionText(ICoreWebView2EnvironmentOptions* options,
                       HRESULT(STDMETHODCALLTYPE* getter)(ICoreWebView2EnvironmentOptions*, LPWSTR*)) {
  LPWSTR value = nullptr;
  // A failing getter is kept apart from a null value, which utf8 writes as "(null)".
  if (FAILED(getter(options, &value))) return "(failed)";
  std::string out = utf8(value);
  CoTaskMemFree(value);
  return out;
}

}  // namespace

// The entry the WebView2 loader calls in a runtime's EmbeddedBrowserWebView.dll.
extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool, int, PCWSTR userDataFolder,
                                                ICoreWebView2EnvironmentOptions* options,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // Recorded under the name of the public function the client calls, not that of this internal
  // entry.
  std::string call = "CreateCoreWebView2EnvironmentWithOptions userDataFolder=" + utf8(userDataFolder);
  if (options != nullptr) {
    call += " language=" + optionText(options, options->lpVtbl->get_Language);
    call += " additionalBrowserArguments=" + optionText(options, options->lpVtbl->get_AdditionalBrowserArguments);
    call +=
        " targetCompatibleBrowserVersion=" + optionText(options, options->lpVtbl->get_TargetCompatibleBrowserVersion);
  } else {
    call += " options=(null)";
  }
  record(call);
  // Read before either step is checked, so a failure asked for the controller is in place by the
  // time that call comes. A set variable overrides what the control chose for the step it names.
  readFailureFromEnvironment();
  if (gFailure[kStandInEnvironment] == kStandInRefuse) return E_ACCESSDENIED;
  if (handler == nullptr) return E_POINTER;
  handler->lpVtbl->AddRef(handler);
  // Fixed now for the same reason as in the controller's creation: the completion runs later, when
  // the setting may have changed.
  const bool failing = gFailure[kStandInEnvironment] == kStandInCompleteWithError;
  completeLater([handler, failing] {
    if (failing) {
      invoke(handler, E_ABORT, static_cast<ICoreWebView2Environment*>(nullptr));
    } else {
      auto* environment =
          makeObject<Environment>("ICoreWebView2Environment", &kEnvironmentInterfaces, environmentVtable());
      invoke(handler, S_OK, reinterpret_cast<ICoreWebView2Environment*>(environment));
      // Gives back the creation reference. The environment lives on only if the handler took its
      // own.
      release(environment);
    }
    handler->lpVtbl->Release(handler);
  });
  return S_OK;
}

// --- test controls -------------------------------------------------------------

extern "C" {

// Clears the record and the failures alone. Live objects, registered handlers and queued
// completions stay, so a test that wants a fresh start must close its web view itself.
__declspec(dllexport) void __cdecl zelvorStandInReset() {
  gCalls.clear();
  gFailure[0] = gFailure[1] = kStandInSucceed;
}

__declspec(dllexport) std::size_t __cdecl zelvorStandInCalls(char* out, std::size_t capacity) {
  std::string all;
  for (const std::string& call : gCalls) all += call + "\x1e";
  // Written only when the text and its terminator both fit. For the single call "Close" the text
  // is 6 bytes: a capacity of 6 leaves the buffer untouched, and 7 is enough.
  if (out != nullptr && capacity > all.size()) std::copy(all.c_str(), all.c_str() + all.size() + 1, out);
  // The terminator is counted, so the result can be used directly as the next buffer size.
  return all.size() + 1;
}

__declspec(dllexport) void __cdecl zelvorStandInFailStep(int step, int failure) {
  // Other step numbers are ignored, which keeps the index inside the array.
  if (step == kStandInEnvironment || step == kStandInController) gFailure[step] = failure;
}

__declspec(dllexport) int __cdecl zelvorStandInNavigationStarting(const wchar_t* uri) {
  if (gWebView == nullptr) return 0;
  auto* args = makeObject<NavigationArgs>("ICoreWebView2NavigationStartingEventArgs", &kNavigationArgsInterfaces,
                                          navigationArgsVtable());
  args->uri = uri;
  WebView* webView = gWebView;
  // A handler may close the controller, which releases the web view. This reference keeps it and
  // its handler lists alive until the raise is over.
  addRef(webView);
  const int called = webView->navigationStarting.raise(
      reinterpret_cast<ICoreWebView2*>(webView), reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
  release(webView);
  // Drops the creation reference; a handler that kept the arguments holds them from here on.
  release(args);
  return called;
}

__declspec(dllexport) int __cdecl zelvorStandInNavigationCompleted(int success) {
  if (gWebView == nullptr) return 0;
  auto* args = makeObject<CompletedArgs>("ICoreWebView2NavigationCompletedEventArgs", &kCompletedArgsInterfaces,
                                         completedArgsVtable());
  // Any nonzero value becomes TRUE, so the handler sees a proper BOOL.
  args->success = success != 0 ? TRUE : FALSE;
  WebView* webView = gWebView;
  addRef(webView);
  const int called = webView->navigationCompleted.raise(
      reinterpret_cast<ICoreWebView2*>(webView), reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(args));
  release(webView);
  release(args);
  return called;
}

__declspec(dllexport) int __cdecl zelvorStandInWebMessage(const wchar_t* source, const wchar_t* text, int asString) {
  if (gWebView == nullptr) return 0;
  auto* args =
      makeObject<MessageArgs>("ICoreWebView2WebMessageReceivedEventArgs", &kMessageArgsInterfaces, messageArgsVtable());
  args->source = source;
  args->text = text;
  // Decides whether TryGetWebMessageAsString succeeds; the text is stored the same way in both
  // cases.
  args->isString = asString != 0;
  WebView* webView = gWebView;
  addRef(webView);
  const int called = webView->webMessageReceived.raise(
      reinterpret_cast<ICoreWebView2*>(webView), reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
  release(webView);
  release(args);
  return called;
}

__declspec(dllexport) int __cdecl zelvorStandInResourceRequest(const wchar_t* uri, int* answered) {
  // Set before the early return, so the caller reads 0 when there is no web view.
  if (answered != nullptr) *answered = 0;
  if (gWebView == nullptr) return 0;
  auto* request = makeObject<Request>("ICoreWebView2WebResourceRequest", &kRequestInterfaces, requestVtable());
  request->uri = uri;
  auto* args = makeObject<RequestArgs>("ICoreWebView2WebResourceRequestedEventArgs", &kRequestArgsInterfaces,
                                       requestArgsVtable());
  // The creation reference moves into the arguments, and the destroy function below gives it back.
  args->request = request;
  args->base.destroy = [](void* self) {
    auto* a = static_cast<RequestArgs*>(self);
    release(a->request);
    if (a->response != nullptr) release(a->response);
    delete a;
  };
  WebView* webView = gWebView;
  addRef(webView);
  const int called = webView->webResourceRequested.raise(
      reinterpret_cast<ICoreWebView2*>(webView), reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
  // Must be read before the arguments are released, since that may delete them. A response set
  // after the handlers have returned does not count.
  if (answered != nullptr) *answered = args->response != nullptr ? 1 : 0;
  release(webView);
  release(args);
  return called;
}

__declspec(dllexport) int __cdecl zelvorStandInWindowCloseRequested() {
  if (gWebView == nullptr) return 0;
  WebView* webView = gWebView;
  addRef(webView);
  const int called =
      webView->windowCloseRequested.raise(reinterpret_cast<ICoreWebView2*>(webView), static_cast<IUnknown*>(nullptr));
  release(webView);
  return called;
}

__declspec(dllexport) int __cdecl zelvorStandInServerCertificateError(const wchar_t* uri, int errorStatus,
                                                                      const wchar_t* certificatePem,
                                                                      const wchar_t* issuerChainPem, int* action) {
  if (action != nullptr) *action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
  if (gWebView == nullptr) return 0;
  std::vector<std::wstring> issuerChain;
  for (std::wstring_view rest = issuerChainPem; !rest.empty();) {
    const std::size_t end = rest.find(L'\x1e');
    issuerChain.emplace_back(rest.substr(0, end));
    rest = end == std::wstring_view::npos ? std::wstring_view() : rest.substr(end + 1);
  }
  ICoreWebView2Certificate* certificate = makeCertificate(certificatePem, std::move(issuerChain));
  auto* args = makeObject<CertificateErrorArgs>("ICoreWebView2ServerCertificateErrorDetectedEventArgs",
                                                &kCertificateErrorArgsInterfaces, certificateErrorArgsVtable());
  args->status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(errorStatus);
  args->uri = uri;
  args->certificate = certificate;
  args->base.destroy = [](void* self) {
    auto* a = static_cast<CertificateErrorArgs*>(self);
    release(a->certificate);
    delete a;
  };
  WebView* webView = gWebView;
  addRef(webView);
  const int called = webView->certificateErrorDetected.raise(
      reinterpret_cast<ICoreWebView2*>(webView),
      reinterpret_cast<ICoreWebView2ServerCertificateErrorDetectedEventArgs*>(args));
  if (action != nullptr) *action = args->action;
  release(webView);
  release(args);
  return called;
}

__declspec(dllexport) int __cdecl zelvorStandInLiveObjects() { return liveObjects(); }

__declspec(dllexport) HWND __cdecl zelvorStandInPageWindow() {
  // The handle is only lent: the controller destroys the window, and after Close the answer is
  // null.
  return gController != nullptr ? gController->page : nullptr;
}

}  // extern "C"

namespace {

// The channel secret, read from the web-view layer script the glue
// registered first (32 hex digits in it), so a driver can post as the
// page's own layer would.
std::wstring channelSecret() {
  for (const std::string& call : gCalls) {
    if (!call.starts_with("AddScriptToExecuteOnDocumentCreated ")) continue;
    // Walks from one run of hex digits to the next, looking for a run of exactly 32. A run of 40
    // does not match, because each run is measured to its end.
    for (std::size_t at = 0; at + 32 <= call.size(); ++at) {
      std::size_t run = 0;
      while (at + run < call.size() && std::isxdigit(static_cast<unsigned char>(call[at + run])) != 0) ++run;
      if (run == 32 && (at == 0 || std::isxdigit(static_cast<unsigned char>(call[at - 1])) == 0))
        return std::wstring(call.begin() + static_cast<std::ptrdiff_t>(at),
                            call.begin() + static_cast<std::ptrdiff_t>(at + 32));
      // Jumps past the measured run, and the loop's own step then skips the character that ended
      // it. For "AddScript", the run "Add" moves `at` from 0 to 3, and the search goes on at 4.
      at += run;
    }
    return {};  // only the first script is the layer's
  }
  // Nothing has been registered yet, or a reset has emptied the record.
  return {};
}

// Commands from stand_in_driver.exe (WM_COPYDATA to the page window): the
// engine's events raised in a client that runs on its own. The payload is
// UTF-16, fields separated by 0x1F. Answers the number of handlers called.
LRESULT driverCommand(const COPYDATASTRUCT& command) {
  const auto* data = static_cast<const wchar_t*>(command.lpData);
  // The driver sends a closing NUL with the text. The count stops there, or at the end of the data
  // if no NUL comes.
  std::wstring payload(data, wcsnlen(data, command.cbData / sizeof(wchar_t)));
  std::vector<std::wstring> fields;
  // Splits so that an empty payload still gives one empty field, and the cases below can rely on
  // fields[0]. Text after the last separator is a field too, even when empty.
  for (std::size_t start = 0;;) {
    const std::size_t end = payload.find(L'\x1f', start);
    fields.push_back(payload.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  switch (command.dwData) {
    case kStandInDriverNavigationStarting: return zelvorStandInNavigationStarting(fields[0].c_str());
    // Just the exact text "1" means success; anything else raises the event as a failure.
    case kStandInDriverNavigationCompleted: return zelvorStandInNavigationCompleted(fields[0] == L"1" ? 1 : 0);
    case kStandInDriverWindowCloseRequested: return zelvorStandInWindowCloseRequested();
    case kStandInDriverWebMessage: {
      // source, text, "string" or "json", "layer" (framed as the layer script frames it) or "raw"
      if (fields.size() != 4) return -1;
      // For "layer" the text is sent as the secret, then "m", then the message; for "raw" it goes
      // unchanged, so a script can also post what the layer did not frame.
      const std::wstring text = fields[3] == L"layer" ? channelSecret() + L"m" + fields[1] : fields[1];
      return zelvorStandInWebMessage(fields[0].c_str(), text.c_str(), fields[2] == L"string" ? 1 : 0);
    }
    // A negative answer tells an unknown command apart from 0, which means the event had no
    // handlers.
    default: return -1;
  }
}

}  // namespace
