#include "platform/windows/webview2_host.hpp"

#include <WebView2.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/windows/engine_channel.hpp"
#include "platform/windows/webview2_com.hpp"
#include "platform/windows/webview2_environment.hpp"
#include "platform/windows/webview2_extra_ca.hpp"
#include "platform/windows/webview2_scheme_filter.hpp"
#include "shell/host_scheme.hpp"
#include "shell/url.hpp"

namespace zelvor::windows {
namespace {

// What the engine's handlers share with the host. The handlers hold it by
// reference count, so a callback that destroys the window (and with it the
// host) in the middle of a handler leaves the handler's state alive.
struct SharedState {
  WebViewCallbacks callbacks;
  std::map<std::string, SchemeHandler> schemes;
  ComPtr<ICoreWebView2Environment> environment;
  std::string documentUrl;  // the latest navigation target, in the schemes' own form
  bool closed = false;
};

// The engine speaks of the host's schemes in their https sub-host form; the
// rest of the client uses the schemes' own form.
std::string toSchemeForm(const std::map<std::string, SchemeHandler>& schemes, std::string url) {
  for (const auto& [scheme, handler] : schemes) url = engineUrlToHostScheme(scheme, url);
  return url;
}

std::string toEngineForm(const std::map<std::string, SchemeHandler>& schemes, const std::string& url) {
  for (const auto& [scheme, handler] : schemes)
    if (url.starts_with(scheme + "://")) return hostSchemeToEngineUrl(scheme, url);
  return url;
}

using ControllerCompleted =
    Handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>;
using ScriptAdded = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>;
using ScriptExecuted = Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>;

// --- the engine's events, each on the UI thread from the message loop ------

HRESULT onNavigationStarting(SharedState& state, ICoreWebView2NavigationStartingEventArgs* args) {
  if (state.closed || args == nullptr) return S_OK;
  LPWSTR raw = nullptr;
  if (FAILED(args->get_Uri(&raw))) return S_OK;
  std::optional<std::string> uri = takeEngineString(raw);
  if (!uri) return S_OK;
  state.documentUrl = toSchemeForm(state.schemes, std::move(*uri));
  // Never cancelled: the navigation goes on whatever the address.
  if (state.callbacks.navigationStarting) state.callbacks.navigationStarting(state.documentUrl);
  return S_OK;
}

// The engine raises this one for the top-level document only (its frames
// have an event of their own), after the load event or at a failure.
HRESULT onNavigationCompleted(SharedState& state, ICoreWebView2NavigationCompletedEventArgs* args) {
  if (state.closed || args == nullptr) return S_OK;
  BOOL success = FALSE;
  if (FAILED(args->get_IsSuccess(&success)) || success == FALSE) return S_OK;
  if (state.callbacks.pageLoaded) state.callbacks.pageLoaded();
  return S_OK;
}

HRESULT onWebMessageReceived(SharedState& state, ICoreWebView2WebMessageReceivedEventArgs* args) {
  if (state.closed || args == nullptr) return S_OK;
  LPWSTR rawText = nullptr;
  // Strings only: anything the page posted as another JSON value is dropped.
  if (FAILED(args->TryGetWebMessageAsString(&rawText))) return S_OK;
  std::optional<std::string> text = takeEngineString(rawText);
  LPWSTR rawSource = nullptr;
  if (FAILED(args->get_Source(&rawSource))) return S_OK;
  std::optional<std::string> source = takeEngineString(rawSource);
  if (!text || !source) return S_OK;
  // The bridge judges a page by the window's current address, which changes
  // when a navigation starts; until the new document commits, the old one
  // can still post. A text from a document of another origin than that
  // address is dropped here, so the bridge only ever accepts a local page's
  // text when the sender is local too.
  if (!senderMatchesDocument(toSchemeForm(state.schemes, std::move(*source)), state.documentUrl)) return S_OK;
  if (state.callbacks.webMessage) state.callbacks.webMessage(*text);
  return S_OK;
}

HRESULT onWebResourceRequested(SharedState& state, ICoreWebView2WebResourceRequestedEventArgs* args) {
  if (state.closed || args == nullptr) return S_OK;
  return answerSchemeRequest(state.environment.get(), state.schemes, args);
}

// The page closing its own window: the window is destroyed at once.
HRESULT onWindowCloseRequested(SharedState& state, IUnknown*) {
  if (state.closed) return S_OK;
  if (state.callbacks.pageClosed) state.callbacks.pageClosed();
  return S_OK;
}

class WebView2Host final : public WebViewHost {
 public:
  WebView2Host(HWND parent, std::shared_ptr<SharedState> state) : parent_(parent), state_(std::move(state)) {}
  WebView2Host(const WebView2Host&) = delete;
  WebView2Host& operator=(const WebView2Host&) = delete;

  ~WebView2Host() override { close(); }

  // Creates the web view, waiting for the engine's steps through `pump`.
  Result<void> start(const WindowSpec& windowSpec, CreationPump& pump);

  void setBounds(const RECT& clientArea) override {
    if (controller_) controller_->put_Bounds(clientArea);
  }

  void moveFocus() override {
    if (controller_) controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
  }

  void notifyParentMoved() override {
    if (controller_) controller_->NotifyParentWindowPositionChanged();
  }

  void setPreferredTheme(std::optional<Theme> theme) override {
    auto webview13 = webview_.as<ICoreWebView2_13>(IID_ICoreWebView2_13);
    if (!webview13) return;  // a runtime without profiles has no colour-scheme setting
    ComPtr<ICoreWebView2Profile> profile;
    if (FAILED(webview13->get_Profile(profile.put())) || !profile) return;
    COREWEBVIEW2_PREFERRED_COLOR_SCHEME scheme = COREWEBVIEW2_PREFERRED_COLOR_SCHEME_AUTO;
    if (theme)
      scheme =
          *theme == Theme::Dark ? COREWEBVIEW2_PREFERRED_COLOR_SCHEME_DARK : COREWEBVIEW2_PREFERRED_COLOR_SCHEME_LIGHT;
    profile->put_PreferredColorScheme(scheme);
  }

  void evaluateScript(const std::string& script) override {
    if (!webview_) return;  // the web view is gone: dropped silently
    // The result is discarded; the handler only lets the engine finish the call.
    auto done = ScriptExecuted::make(IID_ICoreWebView2ExecuteScriptCompletedHandler, {});
    webview_->ExecuteScript(wideFromUtf8(script).c_str(), done.get());
  }

 private:
  Result<void> createController(CreationPump& pump);
  void applySettings(const WindowSpec& windowSpec);
  Result<void> addScripts(const WindowSpec& windowSpec, CreationPump& pump);
  Result<void> addHandlers();

  // Registers `body` for the web view's event `add` (addEventHandler) and
  // keeps its token in `token`, for close().
  template <typename Interface, typename Args>
  Result<void> watch(HRESULT (ICoreWebView2::*add)(Interface*, EventRegistrationToken*), REFIID iid,
                     HRESULT (*body)(SharedState&, Args*), std::string_view what,
                     std::optional<EventRegistrationToken>& token) {
    auto added = addEventHandler(webview_.get(), add, iid, state_, body, what);
    if (!added) return std::unexpected(added.error());
    token = *added;
    return {};
  }

  // Cuts every tie to the engine, so that nothing calls back into the window.
  void close() {
    if (state_) state_->closed = true;
    if (webview_) {
      if (navigationStarting_) webview_->remove_NavigationStarting(*navigationStarting_);
      if (navigationCompleted_) webview_->remove_NavigationCompleted(*navigationCompleted_);
      if (webMessageReceived_) webview_->remove_WebMessageReceived(*webMessageReceived_);
      if (webResourceRequested_) webview_->remove_WebResourceRequested(*webResourceRequested_);
      if (windowCloseRequested_) webview_->remove_WindowCloseRequested(*windowCloseRequested_);
      if (certificateErrors_) certificateErrors_->stop(webview_.get());
    }
    webview_.reset();
    if (controller_) {
      controller_->Close();
      controller_.reset();
    }
  }

  HWND parent_;
  std::shared_ptr<SharedState> state_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> webview_;
  std::optional<EventRegistrationToken> navigationStarting_;    // set once registered
  std::optional<EventRegistrationToken> navigationCompleted_;   // set once registered
  std::optional<EventRegistrationToken> webMessageReceived_;    // set once registered
  std::optional<EventRegistrationToken> webResourceRequested_;  // set once registered
  std::optional<EventRegistrationToken> windowCloseRequested_;  // set once registered
  std::unique_ptr<CertificateErrorWatch> certificateErrors_;    // test and demo builds only
};

Result<void> WebView2Host::createController(CreationPump& pump) {
  struct Completion {
    bool done = false;
    HRESULT result = E_PENDING;
    ComPtr<ICoreWebView2Controller> controller;
  };
  auto completion = std::make_shared<Completion>();
  auto handler = ControllerCompleted::make(IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                                           [completion](HRESULT result, ICoreWebView2Controller* controller) {
                                             completion->result = result;
                                             completion->controller =
                                                 ComPtr<ICoreWebView2Controller>::borrow(controller);
                                             completion->done = true;
                                             return S_OK;
                                           });
  const HRESULT started = state_->environment->CreateCoreWebView2Controller(parent_, handler.get());
  // A refused call never completes: fail now rather than wait for nothing.
  if (FAILED(started)) return std::unexpected(engineCallFailed("create the web view", started));
  auto waited = pump.until([&] { return completion->done; }, "the web view was being created");
  if (!waited) return std::unexpected(waited.error());
  if (FAILED(completion->result) || !completion->controller)
    return std::unexpected(
        engineCallFailed("create the web view", FAILED(completion->result) ? completion->result : E_POINTER));
  controller_ = std::move(completion->controller);
  if (!IsWindow(parent_)) return fail("the window was destroyed while its web view was being created");
  const HRESULT core = controller_->get_CoreWebView2(webview_.put());
  if (FAILED(core) || !webview_)
    return std::unexpected(engineCallFailed("give its web view", FAILED(core) ? core : E_POINTER));
  return {};
}

void WebView2Host::applySettings(const WindowSpec& windowSpec) {
  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(webview_->get_Settings(settings.put())) && settings) {
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    settings->put_IsZoomControlEnabled(FALSE);
    // Older runtimes lack the later settings interfaces; their defaults stay.
    if (auto settings5 = settings.as<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5))
      settings5->put_IsPinchZoomEnabled(FALSE);
    settings->put_AreDevToolsEnabled(FALSE);
    // The engine's own accelerator keys are left as they are.
    if (windowSpec.webView.userAgent)
      if (auto settings2 = settings.as<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2))
        settings2->put_UserAgent(wideFromUtf8(*windowSpec.webView.userAgent).c_str());
  }
}

Result<void> WebView2Host::addScripts(const WindowSpec& windowSpec, CreationPump& pump) {
  // Added in order, so they run in this order; all are awaited before the
  // first navigation, which must already see every one of them.
  std::vector<std::string> scripts;
  scripts.reserve(windowSpec.webView.initScripts.size() + 1);
  scripts.push_back(engineLayerScript());
  for (const std::string& script : windowSpec.webView.initScripts) scripts.push_back(script);

  struct Pending {
    std::size_t left = 0;
    HRESULT firstFailure = S_OK;
  };
  auto pending = std::make_shared<Pending>();
  for (const std::string& script : scripts) {
    auto added = ScriptAdded::make(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                                   [pending](HRESULT result, LPCWSTR) {
                                     if (FAILED(result) && pending->firstFailure == S_OK)
                                       pending->firstFailure = result;
                                     --pending->left;
                                     return S_OK;
                                   });
    ++pending->left;
    const HRESULT started = webview_->AddScriptToExecuteOnDocumentCreated(wideFromUtf8(script).c_str(), added.get());
    if (FAILED(started)) {
      --pending->left;
      if (pending->firstFailure == S_OK) pending->firstFailure = started;
      break;  // a page without one of its scripts would be a broken bridge
    }
  }
  auto waited = pump.until([&] { return pending->left == 0; }, "the page scripts were being registered");
  if (!waited) return std::unexpected(waited.error());
  if (FAILED(pending->firstFailure))
    return std::unexpected(engineCallFailed("register a page script", pending->firstFailure));
  if (!IsWindow(parent_)) return fail("the window was destroyed while its web view was being created");
  return {};
}

Result<void> WebView2Host::addHandlers() {
  Result<void> added = watch(&ICoreWebView2::add_NavigationStarting, IID_ICoreWebView2NavigationStartingEventHandler,
                             &onNavigationStarting, "watch navigations", navigationStarting_);
  if (added)
    added = watch(&ICoreWebView2::add_NavigationCompleted, IID_ICoreWebView2NavigationCompletedEventHandler,
                  &onNavigationCompleted, "watch page loads", navigationCompleted_);
  if (added)
    added = watch(&ICoreWebView2::add_WebMessageReceived, IID_ICoreWebView2WebMessageReceivedEventHandler,
                  &onWebMessageReceived, "receive page messages", webMessageReceived_);
  if (!added) return added;

  for (const auto& [scheme, handler] : state_->schemes) {
    const HRESULT hr = webview_->AddWebResourceRequestedFilter(schemeFilterPattern(scheme).c_str(),
                                                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
    if (FAILED(hr)) return std::unexpected(engineCallFailed("filter the " + scheme + " scheme's requests", hr));
  }
  if (!state_->schemes.empty()) {
    added = watch(&ICoreWebView2::add_WebResourceRequested, IID_ICoreWebView2WebResourceRequestedEventHandler,
                  &onWebResourceRequested, "answer the host scheme", webResourceRequested_);
    if (!added) return added;
  }

  if (certificateErrors_)
    if (auto started = certificateErrors_->start(webview_.get()); !started) return started;
  return {};
}

Result<void> WebView2Host::start(const WindowSpec& windowSpec, CreationPump& pump) {
  if (!windowSpec.webView.extraCaFile.empty()) {
    auto certificateWatch = watchCertificateErrors(windowSpec.webView.extraCaFile);
    if (!certificateWatch) return std::unexpected(certificateWatch.error());
    certificateErrors_ = std::move(*certificateWatch);
  }
  auto environment =
      environmentForProfile(pump, windowSpec.webView.profileFolder, windowSpec.webView.additionalBrowserArgs);
  if (!environment) return std::unexpected(environment.error());
  state_->environment = std::move(*environment);
  // Messages were dispatched while the engine started: the window may be gone.
  if (!IsWindow(parent_)) return fail("the window was destroyed while its web view was being created");
  if (auto created = createController(pump); !created) return created;

  if (auto added = watch(&ICoreWebView2::add_WindowCloseRequested, IID_ICoreWebView2WindowCloseRequestedEventHandler,
                         &onWindowCloseRequested, "watch the page's close", windowCloseRequested_);
      !added)
    return added;

  applySettings(windowSpec);
  RECT client{};
  GetClientRect(parent_, &client);
  controller_->put_Bounds(client);
  // The default background stays: the window is not transparent.
  setPreferredTheme(windowSpec.definition.theme);

  if (auto added = addScripts(windowSpec, pump); !added) return added;
  if (auto handlers = addHandlers(); !handlers) return handlers;

  // New windows, downloads, permission requests and title changes get no
  // handler: the engine's own handling applies, and its pop-ups have no
  // bridge. Drops go to the window's own drop target, which raises the
  // window's drop events; the engine would otherwise open the dropped file.
  if (auto controller4 = controller_.as<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4))
    controller4->put_AllowExternalDrop(FALSE);

  // The window had the focus before its web view existed.
  if (GetFocus() == parent_) moveFocus();

  const std::string address = toEngineForm(state_->schemes, windowSpec.webView.url);
  if (HRESULT hr = webview_->Navigate(wideFromUtf8(address).c_str()); FAILED(hr))
    return std::unexpected(engineCallFailed("load " + windowSpec.webView.url, hr));
  return {};
}

}  // namespace

bool senderMatchesDocument(const std::string& sender, const std::string& documentUrl) {
  auto from = Url::parse(sender);
  auto document = Url::parse(documentUrl);
  return from && document && from->sameOrigin(*document);
}

Result<std::unique_ptr<WebViewHost>> createWebView2Host(HWND parent, const WindowSpec& windowSpec,
                                                        WebViewCallbacks callbacks) {
  CreationPump pump;
  auto state = std::make_shared<SharedState>();
  state->callbacks = std::move(callbacks);
  state->schemes = windowSpec.webView.schemes;
  auto host = std::make_unique<WebView2Host>(parent, state);
  // On failure the host is destroyed here, which closes whatever was made.
  if (auto started = host->start(windowSpec, pump); !started) return std::unexpected(started.error());
  return host;
}

}  // namespace zelvor::windows
