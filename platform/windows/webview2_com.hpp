// COM tools for the WebView2 glue: completion and event handlers made from
// functions, the registration of the web view's event handlers, the engine's
// task-memory strings and failures. UI thread only, like the engine's objects.
#pragma once

#include <WebView2.h>
#include <objbase.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/windows/com_object.hpp"
#include "platform/windows/utf16.hpp"
#include "shell/error.hpp"

namespace zelvor::windows {

// The WebView2 handler interfaces all have one Invoke with two arguments;
// this gives any of them a std::function body.
template <typename Interface, typename A, typename B>
class Handler final : public ComObject<Interface> {
 public:
  using Body = std::function<HRESULT(A, B)>;

  static ComPtr<Interface> make(REFIID iid, Body body) {
    return ComPtr<Interface>::adopt(new Handler(iid, std::move(body)));
  }

  HRESULT STDMETHODCALLTYPE Invoke(A a, B b) override { return body_ ? body_(a, b) : S_OK; }

 private:
  Handler(REFIID iid, Body body) : ComObject<Interface>(iid), body_(std::move(body)) {}

  Body body_;
};

// An engine call that failed, as the error of the step it was for.
inline Error engineCallFailed(std::string_view what, HRESULT hr);

// Registers `body` for one of the web view's events through its `add`
// method: the handler holds `state` (so a callback that destroys the host
// leaves the running handler's state alive) and calls `body(*state, args)`.
// Returns the token that removes it; a refusal fails naming `what`.
template <typename Source, typename Interface, typename State, typename Args>
Result<EventRegistrationToken> addEventHandler(Source* source,
                                               HRESULT (Source::*add)(Interface*, EventRegistrationToken*), REFIID iid,
                                               std::shared_ptr<State> state, HRESULT (*body)(State&, Args*),
                                               std::string_view what) {
  auto handler = Handler<Interface, ICoreWebView2*, Args*>::make(
      iid, [state = std::move(state), body](ICoreWebView2*, Args* args) { return body(*state, args); });
  EventRegistrationToken token{};
  if (const HRESULT hr = (source->*add)(handler.get(), &token); FAILED(hr))
    return std::unexpected(engineCallFailed(what, hr));
  return token;
}

// Frees an engine string (CoTaskMem) and converts it to UTF-8; nothing when
// the engine gave none or it is not valid UTF-16.
inline std::optional<std::string> takeEngineString(LPWSTR text) {
  if (text == nullptr) return std::nullopt;
  std::optional<std::string> out = utf8FromWide(text);
  CoTaskMemFree(text);
  return out;
}

// "0x80070002" and the system's text for a failed engine call.
std::string describeHresult(HRESULT hr);

inline Error engineCallFailed(std::string_view what, HRESULT hr) {
  return Error{"the web engine failed to " + std::string(what) + ": " + describeHresult(hr)};
}

}  // namespace zelvor::windows
