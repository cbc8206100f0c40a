#include "event_args.hpp"

#include <wincrypt.h>

#include <utility>
#include <vector>

#include "engine_certificate.hpp"

namespace zelvor::engine {
namespace {

using Headers = std::vector<std::pair<std::wstring, std::wstring>>;

bool sameName(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

std::string toBase64(const std::string& bytes) {
  if (bytes.empty()) return {};
  DWORD size = 0;
  const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
  const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, nullptr, &size)) return {};
  std::string out(size, '\0');
  if (!CryptBinaryToStringA(data, static_cast<DWORD>(bytes.size()), flags, out.data(), &size)) return {};
  out.resize(size);
  return out;
}

// --- deferrals ---------------------------------------------------------------

struct Deferral : Object<ICoreWebView2DeferralVtbl> {
  using VtblType = ICoreWebView2DeferralVtbl;
  std::function<void()> complete;  // run once: at Complete, or at the last release without it
};
const std::vector<const IID*> kDeferralInterfaces{&IID_ICoreWebView2Deferral};

ICoreWebView2DeferralVtbl* deferralVtable() {
  static ICoreWebView2DeferralVtbl vtbl = [] {
    ICoreWebView2DeferralVtbl v{};
    v.Complete = [](ICoreWebView2Deferral* self) {
      auto* deferral = reinterpret_cast<Deferral*>(self);
      if (!deferral->complete) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      std::exchange(deferral->complete, {})();
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

ICoreWebView2Deferral* makeDeferral(std::function<void()> complete) {
  auto* deferral = makeObject<Deferral>("ICoreWebView2Deferral", &kDeferralInterfaces, deferralVtable());
  deferral->complete = std::move(complete);
  deferral->base.destroy = [](void* self) {
    auto* d = static_cast<Deferral*>(self);
    if (d->complete) std::exchange(d->complete, {})();
    delete d;
  };
  return as<ICoreWebView2Deferral>(deferral);
}

// An event's answer held until the deferral is completed (or released): one
// deferral an event, none once it is answered. Args has `deferred`,
// `answered` and an answer(Args*) that sends it once.
template <typename Args>
HRESULT giveDeferral(Args* args, ICoreWebView2Deferral** out) {
  if (out == nullptr) return E_POINTER;
  if (args->answered || args->deferred) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  args->deferred = true;
  addRef(args);
  *out = makeDeferral([args] {
    answer(args);
    release(args);
  });
  return S_OK;
}

// --- header collections --------------------------------------------------------

struct HeaderIterator : Object<ICoreWebView2HttpHeadersCollectionIteratorVtbl> {
  using VtblType = ICoreWebView2HttpHeadersCollectionIteratorVtbl;
  Headers headers;
  std::size_t at = 0;
};
const std::vector<const IID*> kIteratorInterfaces{&IID_ICoreWebView2HttpHeadersCollectionIterator};

ICoreWebView2HttpHeadersCollectionIteratorVtbl* iteratorVtable() {
  static ICoreWebView2HttpHeadersCollectionIteratorVtbl vtbl = [] {
    ICoreWebView2HttpHeadersCollectionIteratorVtbl v{};
    v.GetCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* self, LPWSTR* name, LPWSTR* value) {
      auto* it = reinterpret_cast<HeaderIterator*>(self);
      if (it->at >= it->headers.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
      if (HRESULT hr = giveString(it->headers[it->at].first, name); FAILED(hr)) return hr;
      return giveString(it->headers[it->at].second, value);
    };
    v.get_HasCurrentHeader = [](ICoreWebView2HttpHeadersCollectionIterator* self, BOOL* has) {
      auto* it = reinterpret_cast<HeaderIterator*>(self);
      *has = it->at < it->headers.size() ? TRUE : FALSE;
      return S_OK;
    };
    v.MoveNext = [](ICoreWebView2HttpHeadersCollectionIterator* self, BOOL* hasNext) {
      auto* it = reinterpret_cast<HeaderIterator*>(self);
      if (it->at < it->headers.size()) ++it->at;
      *hasNext = it->at < it->headers.size() ? TRUE : FALSE;
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

HRESULT giveIterator(Headers headers, ICoreWebView2HttpHeadersCollectionIterator** out) {
  if (out == nullptr) return E_POINTER;
  auto* it =
      makeObject<HeaderIterator>("ICoreWebView2HttpHeadersCollectionIterator", &kIteratorInterfaces, iteratorVtable());
  it->headers = std::move(headers);
  *out = as<ICoreWebView2HttpHeadersCollectionIterator>(it);
  return S_OK;
}

Headers named(const Headers& all, const std::wstring& name) {
  Headers out;
  for (const auto& header : all)
    if (sameName(header.first, name)) out.push_back(header);
  return out;
}

// Request and response headers share their object: the two vtables differ
// only in slot order, so each has its own.
struct RequestHeaders : Object<ICoreWebView2HttpRequestHeadersVtbl> {
  using VtblType = ICoreWebView2HttpRequestHeadersVtbl;
  Headers headers;
};
const std::vector<const IID*> kRequestHeadersInterfaces{&IID_ICoreWebView2HttpRequestHeaders};

ICoreWebView2HttpRequestHeadersVtbl* requestHeadersVtable() {
  static ICoreWebView2HttpRequestHeadersVtbl vtbl = [] {
    ICoreWebView2HttpRequestHeadersVtbl v{};
    v.GetHeader = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name, LPWSTR* value) {
      Headers found = named(reinterpret_cast<RequestHeaders*>(self)->headers, name != nullptr ? name : L"");
      if (found.empty()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      return giveString(found.front().second, value);
    };
    v.GetHeaders = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name,
                      ICoreWebView2HttpHeadersCollectionIterator** out) {
      return giveIterator(named(reinterpret_cast<RequestHeaders*>(self)->headers, name != nullptr ? name : L""), out);
    };
    v.Contains = [](ICoreWebView2HttpRequestHeaders* self, LPCWSTR name, BOOL* contains) {
      *contains =
          named(reinterpret_cast<RequestHeaders*>(self)->headers, name != nullptr ? name : L"").empty() ? FALSE : TRUE;
      return S_OK;
    };
    v.GetIterator = [](ICoreWebView2HttpRequestHeaders* self, ICoreWebView2HttpHeadersCollectionIterator** out) {
      return giveIterator(reinterpret_cast<RequestHeaders*>(self)->headers, out);
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct ResponseHeaders : Object<ICoreWebView2HttpResponseHeadersVtbl> {
  using VtblType = ICoreWebView2HttpResponseHeadersVtbl;
  Headers headers;
};
const std::vector<const IID*> kResponseHeadersInterfaces{&IID_ICoreWebView2HttpResponseHeaders};

ICoreWebView2HttpResponseHeadersVtbl* responseHeadersVtable() {
  static ICoreWebView2HttpResponseHeadersVtbl vtbl = [] {
    ICoreWebView2HttpResponseHeadersVtbl v{};
    v.AppendHeader = [](ICoreWebView2HttpResponseHeaders* self, LPCWSTR name, LPCWSTR value) {
      if (name == nullptr || value == nullptr) return E_INVALIDARG;
      reinterpret_cast<ResponseHeaders*>(self)->headers.emplace_back(name, value);
      return S_OK;
    };
    v.Contains = [](ICoreWebView2HttpResponseHeaders* self, LPCWSTR name, BOOL* contains) {
      *contains =
          named(reinterpret_cast<ResponseHeaders*>(self)->headers, name != nullptr ? name : L"").empty() ? FALSE : TRUE;
      return S_OK;
    };
    v.GetHeader = [](ICoreWebView2HttpResponseHeaders* self, LPCWSTR name, LPWSTR* value) {
      Headers found = named(reinterpret_cast<ResponseHeaders*>(self)->headers, name != nullptr ? name : L"");
      if (found.empty()) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
      return giveString(found.front().second, value);
    };
    v.GetHeaders = [](ICoreWebView2HttpResponseHeaders* self, LPCWSTR name,
                      ICoreWebView2HttpHeadersCollectionIterator** out) {
      return giveIterator(named(reinterpret_cast<ResponseHeaders*>(self)->headers, name != nullptr ? name : L""), out);
    };
    v.GetIterator = [](ICoreWebView2HttpResponseHeaders* self, ICoreWebView2HttpHeadersCollectionIterator** out) {
      return giveIterator(reinterpret_cast<ResponseHeaders*>(self)->headers, out);
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// "Name: value" lines joined by CRLF, as the environment takes them.
Headers parseHeaderText(const std::wstring& text) {
  Headers out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(L"\r\n", start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring line = text.substr(start, end - start);
    if (const std::size_t colon = line.find(L':'); colon != std::wstring::npos) {
      std::size_t valueStart = colon + 1;
      while (valueStart < line.size() && line[valueStart] == L' ') ++valueStart;
      out.emplace_back(line.substr(0, colon), line.substr(valueStart));
    }
    start = end + 2;
  }
  return out;
}

// --- requests and responses ------------------------------------------------------

struct Request : Object<ICoreWebView2WebResourceRequestVtbl> {
  using VtblType = ICoreWebView2WebResourceRequestVtbl;
  std::wstring uri;
  std::wstring method;
  RequestHeaders* headers = nullptr;
};
const std::vector<const IID*> kRequestInterfaces{&IID_ICoreWebView2WebResourceRequest};

ICoreWebView2WebResourceRequestVtbl* requestVtable() {
  static ICoreWebView2WebResourceRequestVtbl vtbl = [] {
    ICoreWebView2WebResourceRequestVtbl v{};
    v.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) {
      return giveString(reinterpret_cast<Request*>(self)->uri, uri);
    };
    v.get_Method = [](ICoreWebView2WebResourceRequest* self, LPWSTR* method) {
      return giveString(reinterpret_cast<Request*>(self)->method, method);
    };
    // The relay forwards no request body: a request reads as one without.
    v.get_Content = [](ICoreWebView2WebResourceRequest*, IStream** content) {
      if (content == nullptr) return E_POINTER;
      *content = nullptr;
      return S_OK;
    };
    v.get_Headers = [](ICoreWebView2WebResourceRequest* self, ICoreWebView2HttpRequestHeaders** out) {
      return giveOut(reinterpret_cast<Request*>(self)->headers, out);
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct Response : Object<ICoreWebView2WebResourceResponseVtbl> {
  using VtblType = ICoreWebView2WebResourceResponseVtbl;
  IStream* content = nullptr;
  int statusCode = 200;
  std::wstring reasonPhrase;
  ResponseHeaders* headers = nullptr;
};
const std::vector<const IID*> kResponseInterfaces{&IID_ICoreWebView2WebResourceResponse};

ICoreWebView2WebResourceResponseVtbl* responseVtable() {
  static ICoreWebView2WebResourceResponseVtbl vtbl = [] {
    ICoreWebView2WebResourceResponseVtbl v{};
    v.get_Content = [](ICoreWebView2WebResourceResponse* self, IStream** content) {
      if (content == nullptr) return E_POINTER;
      *content = reinterpret_cast<Response*>(self)->content;
      if (*content != nullptr) (*content)->lpVtbl->AddRef(*content);
      return S_OK;
    };
    v.put_Content = [](ICoreWebView2WebResourceResponse* self, IStream* content) {
      auto* response = reinterpret_cast<Response*>(self);
      if (content != nullptr) content->lpVtbl->AddRef(content);
      if (response->content != nullptr) response->content->lpVtbl->Release(response->content);
      response->content = content;
      return S_OK;
    };
    v.get_Headers = [](ICoreWebView2WebResourceResponse* self, ICoreWebView2HttpResponseHeaders** out) {
      return giveOut(reinterpret_cast<Response*>(self)->headers, out);
    };
    v.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* status) {
      *status = reinterpret_cast<Response*>(self)->statusCode;
      return S_OK;
    };
    v.put_StatusCode = [](ICoreWebView2WebResourceResponse* self, int status) {
      reinterpret_cast<Response*>(self)->statusCode = status;
      return S_OK;
    };
    v.get_ReasonPhrase = [](ICoreWebView2WebResourceResponse* self, LPWSTR* reason) {
      return giveString(reinterpret_cast<Response*>(self)->reasonPhrase, reason);
    };
    v.put_ReasonPhrase = [](ICoreWebView2WebResourceResponse* self, LPCWSTR reason) {
      reinterpret_cast<Response*>(self)->reasonPhrase = reason != nullptr ? reason : L"";
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// The whole body, read from its start as the engine reads it.
std::string bodyOf(IStream* content) {
  if (content == nullptr) return {};
  LARGE_INTEGER zero{};
  content->lpVtbl->Seek(content, zero, STREAM_SEEK_SET, nullptr);
  return readStream(content);
}

// --- web resource requests ---------------------------------------------------------

struct RequestArgs : Object<ICoreWebView2WebResourceRequestedEventArgsVtbl> {
  using VtblType = ICoreWebView2WebResourceRequestedEventArgsVtbl;
  std::shared_ptr<RelayConnection> relay;
  long long view = 0;
  std::string requestId;
  int context = 0;
  Request* request = nullptr;
  Response* response = nullptr;
  bool deferred = false;
  bool answered = false;
};
const std::vector<const IID*> kRequestArgsInterfaces{&IID_ICoreWebView2WebResourceRequestedEventArgs};

void answer(RequestArgs* args) {
  if (std::exchange(args->answered, true)) return;
  if (args->response == nullptr) {
    args->relay->request("resource.continue", Json{{"view", args->view}, {"requestId", args->requestId}});
    return;
  }
  Response* response = args->response;
  std::wstring headerText;
  for (const auto& [name, value] : response->headers->headers) {
    if (!headerText.empty()) headerText += L"\r\n";
    headerText += name + L": " + value;
  }
  args->relay->request("resource.respond", Json{{"view", args->view},
                                                {"requestId", args->requestId},
                                                {"statusCode", response->statusCode},
                                                {"reasonPhrase", utf8(response->reasonPhrase)},
                                                {"headers", utf8(headerText)},
                                                {"bodyBase64", toBase64(bodyOf(response->content))}});
}

ICoreWebView2WebResourceRequestedEventArgsVtbl* requestArgsVtable() {
  static ICoreWebView2WebResourceRequestedEventArgsVtbl vtbl = [] {
    ICoreWebView2WebResourceRequestedEventArgsVtbl v{};
    v.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceRequest** out) {
      return giveOut(reinterpret_cast<RequestArgs*>(self)->request, out);
    };
    v.get_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse** out) {
      return giveOut(reinterpret_cast<RequestArgs*>(self)->response, out);
    };
    v.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceResponse* in) {
      auto* args = reinterpret_cast<RequestArgs*>(self);
      if (args->answered) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      auto* response = reinterpret_cast<Response*>(in);
      if (response != nullptr) addRef(response);
      if (args->response != nullptr) release(args->response);
      args->response = response;
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2Deferral** out) {
      return giveDeferral(reinterpret_cast<RequestArgs*>(self), out);
    };
    v.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
      *context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(reinterpret_cast<RequestArgs*>(self)->context);
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// --- certificate errors ---------------------------------------------------------------

struct CertificateArgs : Object<ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl> {
  using VtblType = ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl;
  std::shared_ptr<RelayConnection> relay;
  long long view = 0;
  long long eventId = 0;
  std::wstring uri;
  int errorStatus = 0;
  ICoreWebView2Certificate* certificate = nullptr;
  COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action = COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_DEFAULT;
  bool deferred = false;
  bool answered = false;
};
const std::vector<const IID*> kCertificateArgsInterfaces{&IID_ICoreWebView2ServerCertificateErrorDetectedEventArgs};

void answer(CertificateArgs* args) {
  if (std::exchange(args->answered, true)) return;
  const char* action = args->action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW ? "alwaysAllow"
                       : args->action == COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_CANCEL     ? "cancel"
                                                                                                 : "default";
  args->relay->request("certificate.answer",
                       Json{{"view", args->view}, {"eventId", args->eventId}, {"action", action}});
}

ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl* certificateArgsVtable() {
  static ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl vtbl = [] {
    ICoreWebView2ServerCertificateErrorDetectedEventArgsVtbl v{};
    v.get_ErrorStatus = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                           COREWEBVIEW2_WEB_ERROR_STATUS* status) {
      *status = static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(reinterpret_cast<CertificateArgs*>(self)->errorStatus);
      return S_OK;
    };
    v.get_RequestUri = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self, LPWSTR* uri) {
      return giveString(reinterpret_cast<CertificateArgs*>(self)->uri, uri);
    };
    v.get_ServerCertificate = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                                 ICoreWebView2Certificate** out) {
      return giveOut(reinterpret_cast<CertificateArgs*>(self)->certificate, out);
    };
    v.get_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION* action) {
      *action = reinterpret_cast<CertificateArgs*>(self)->action;
      return S_OK;
    };
    v.put_Action = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self,
                      COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION action) {
      auto* args = reinterpret_cast<CertificateArgs*>(self);
      if (args->answered) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      args->action = action;
      return S_OK;
    };
    v.GetDeferral = [](ICoreWebView2ServerCertificateErrorDetectedEventArgs* self, ICoreWebView2Deferral** out) {
      return giveDeferral(reinterpret_cast<CertificateArgs*>(self), out);
    };
    return v;
  }();
  return finishVtable(vtbl);
}

// --- navigations and messages ----------------------------------------------------------

struct NavigationStartingArgs : Object<ICoreWebView2NavigationStartingEventArgsVtbl> {
  using VtblType = ICoreWebView2NavigationStartingEventArgsVtbl;
  std::wstring uri;
  bool userInitiated = false;
  bool redirected = false;
  long long navigationId = 0;
  BOOL cancel = FALSE;
};
const std::vector<const IID*> kNavigationStartingInterfaces{&IID_ICoreWebView2NavigationStartingEventArgs};

ICoreWebView2NavigationStartingEventArgsVtbl* navigationStartingVtable() {
  static ICoreWebView2NavigationStartingEventArgsVtbl vtbl = [] {
    ICoreWebView2NavigationStartingEventArgsVtbl v{};
    v.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) {
      return giveString(reinterpret_cast<NavigationStartingArgs*>(self)->uri, uri);
    };
    v.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) {
      *out = reinterpret_cast<NavigationStartingArgs*>(self)->userInitiated ? TRUE : FALSE;
      return S_OK;
    };
    v.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) {
      *out = reinterpret_cast<NavigationStartingArgs*>(self)->redirected ? TRUE : FALSE;
      return S_OK;
    };
    v.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* out) {
      *out = reinterpret_cast<NavigationStartingArgs*>(self)->cancel;
      return S_OK;
    };
    // Kept, and noted: the relay cannot stop a navigation it reports.
    v.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) {
      reinterpret_cast<NavigationStartingArgs*>(self)->cancel = cancel;
      if (cancel) note("NavigationStarting: put_Cancel(TRUE) is not forwarded");
      return S_OK;
    };
    v.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self, UINT64* id) {
      *id = static_cast<UINT64>(reinterpret_cast<NavigationStartingArgs*>(self)->navigationId);
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct NavigationCompletedArgs : Object<ICoreWebView2NavigationCompletedEventArgsVtbl> {
  using VtblType = ICoreWebView2NavigationCompletedEventArgsVtbl;
  bool success = false;
  int webErrorStatus = 0;
  long long navigationId = 0;
};
const std::vector<const IID*> kNavigationCompletedInterfaces{&IID_ICoreWebView2NavigationCompletedEventArgs};

ICoreWebView2NavigationCompletedEventArgsVtbl* navigationCompletedVtable() {
  static ICoreWebView2NavigationCompletedEventArgsVtbl vtbl = [] {
    ICoreWebView2NavigationCompletedEventArgsVtbl v{};
    v.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* self, BOOL* out) {
      *out = reinterpret_cast<NavigationCompletedArgs*>(self)->success ? TRUE : FALSE;
      return S_OK;
    };
    v.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs* self, COREWEBVIEW2_WEB_ERROR_STATUS* out) {
      *out =
          static_cast<COREWEBVIEW2_WEB_ERROR_STATUS>(reinterpret_cast<NavigationCompletedArgs*>(self)->webErrorStatus);
      return S_OK;
    };
    v.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* self, UINT64* id) {
      *id = static_cast<UINT64>(reinterpret_cast<NavigationCompletedArgs*>(self)->navigationId);
      return S_OK;
    };
    return v;
  }();
  return finishVtable(vtbl);
}

struct MessageArgs : Object<ICoreWebView2WebMessageReceivedEventArgsVtbl> {
  using VtblType = ICoreWebView2WebMessageReceivedEventArgsVtbl;
  std::wstring source;
  std::wstring json;
  std::optional<std::wstring> text;  // set when the posted value is a string
};
const std::vector<const IID*> kMessageArgsInterfaces{&IID_ICoreWebView2WebMessageReceivedEventArgs};

ICoreWebView2WebMessageReceivedEventArgsVtbl* messageArgsVtable() {
  static ICoreWebView2WebMessageReceivedEventArgsVtbl vtbl = [] {
    ICoreWebView2WebMessageReceivedEventArgsVtbl v{};
    v.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source) {
      return giveString(reinterpret_cast<MessageArgs*>(self)->source, source);
    };
    v.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* json) {
      return giveString(reinterpret_cast<MessageArgs*>(self)->json, json);
    };
    // As a real engine does for a value that is no string.
    v.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text) {
      if (text == nullptr) return E_POINTER;
      const auto& posted = reinterpret_cast<MessageArgs*>(self)->text;
      if (!posted) {
        *text = nullptr;
        return E_INVALIDARG;
      }
      return giveString(*posted, text);
    };
    return v;
  }();
  return finishVtable(vtbl);
}

}  // namespace

ICoreWebView2NavigationStartingEventArgs* makeNavigationStartingArgs(const Json& params) {
  auto* args = makeObject<NavigationStartingArgs>("ICoreWebView2NavigationStartingEventArgs",
                                                  &kNavigationStartingInterfaces, navigationStartingVtable());
  args->uri = wide(textField(params, "uri"));
  args->userInitiated = flagField(params, "isUserInitiated");
  args->redirected = flagField(params, "isRedirected");
  args->navigationId = integerField(params, "navigationId");
  return as<ICoreWebView2NavigationStartingEventArgs>(args);
}

ICoreWebView2NavigationCompletedEventArgs* makeNavigationCompletedArgs(const Json& params) {
  auto* args = makeObject<NavigationCompletedArgs>("ICoreWebView2NavigationCompletedEventArgs",
                                                   &kNavigationCompletedInterfaces, navigationCompletedVtable());
  args->success = flagField(params, "isSuccess");
  args->webErrorStatus = static_cast<int>(integerField(params, "webErrorStatus"));
  args->navigationId = integerField(params, "navigationId");
  return as<ICoreWebView2NavigationCompletedEventArgs>(args);
}

ICoreWebView2WebMessageReceivedEventArgs* makeWebMessageArgs(const Json& params) {
  const std::string json = textField(params, "messageJson");
  const Json posted = Json::parse(json, nullptr, false);
  if (posted.is_discarded()) return nullptr;
  auto* args =
      makeObject<MessageArgs>("ICoreWebView2WebMessageReceivedEventArgs", &kMessageArgsInterfaces, messageArgsVtable());
  args->source = wide(textField(params, "source"));
  args->json = wide(json);
  if (posted.is_string()) args->text = wide(posted.get<std::string>());
  return as<ICoreWebView2WebMessageReceivedEventArgs>(args);
}

ICoreWebView2WebResourceRequestedEventArgs* makeResourceRequestArgs(std::shared_ptr<RelayConnection> relay,
                                                                    long long view, const Json& params) {
  auto* request = makeObject<Request>("ICoreWebView2WebResourceRequest", &kRequestInterfaces, requestVtable());
  request->uri = wide(textField(params, "uri"));
  request->method = wide(textField(params, "method", "GET"));
  request->headers =
      makeObject<RequestHeaders>("ICoreWebView2HttpRequestHeaders", &kRequestHeadersInterfaces, requestHeadersVtable());
  if (auto headers = params.find("headers"); headers != params.end() && headers->is_object())
    for (const auto& [name, value] : headers->items())
      if (value.is_string()) request->headers->headers.emplace_back(wide(name), wide(value.get<std::string>()));
  request->base.destroy = [](void* self) {
    auto* r = static_cast<Request*>(self);
    release(r->headers);
    delete r;
  };

  auto* args = makeObject<RequestArgs>("ICoreWebView2WebResourceRequestedEventArgs", &kRequestArgsInterfaces,
                                       requestArgsVtable());
  args->relay = std::move(relay);
  args->view = view;
  args->requestId = textField(params, "requestId");
  args->context = static_cast<int>(integerField(params, "context"));
  args->request = request;
  args->base.destroy = [](void* self) {
    auto* a = static_cast<RequestArgs*>(self);
    answer(a);  // never leave the relay's request waiting
    release(a->request);
    if (a->response != nullptr) release(a->response);
    delete a;
  };
  return as<ICoreWebView2WebResourceRequestedEventArgs>(args);
}

ICoreWebView2ServerCertificateErrorDetectedEventArgs* makeCertificateErrorArgs(std::shared_ptr<RelayConnection> relay,
                                                                               long long view, const Json& params) {
  std::vector<std::wstring> issuerChain;
  if (auto chain = params.find("issuerChainPem"); chain != params.end() && chain->is_array())
    for (const Json& item : *chain)
      if (item.is_string()) issuerChain.push_back(wide(item.get<std::string>()));
  ICoreWebView2Certificate* certificate =
      makeCertificate(wide(textField(params, "certificatePem")), std::move(issuerChain));

  auto* args = makeObject<CertificateArgs>("ICoreWebView2ServerCertificateErrorDetectedEventArgs",
                                           &kCertificateArgsInterfaces, certificateArgsVtable());
  args->relay = std::move(relay);
  args->view = view;
  args->eventId = integerField(params, "eventId");
  args->uri = wide(textField(params, "uri"));
  args->errorStatus = static_cast<int>(integerField(params, "errorStatus"));
  args->certificate = certificate;
  args->base.destroy = [](void* self) {
    auto* a = static_cast<CertificateArgs*>(self);
    answer(a);
    release(a->certificate);
    delete a;
  };
  return as<ICoreWebView2ServerCertificateErrorDetectedEventArgs>(args);
}

void finishEvent(ICoreWebView2WebResourceRequestedEventArgs* args) {
  auto* a = reinterpret_cast<RequestArgs*>(args);
  if (!a->deferred) answer(a);
}

void finishEvent(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  auto* a = reinterpret_cast<CertificateArgs*>(args);
  if (!a->deferred) answer(a);
}

HRESULT makeResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                     ICoreWebView2WebResourceResponse** out) {
  if (out == nullptr) return E_POINTER;
  auto* response = makeObject<Response>("ICoreWebView2WebResourceResponse", &kResponseInterfaces, responseVtable());
  if (content != nullptr) content->lpVtbl->AddRef(content);
  response->content = content;
  response->statusCode = statusCode;
  response->reasonPhrase = reasonPhrase != nullptr ? reasonPhrase : L"";
  response->headers = makeObject<ResponseHeaders>("ICoreWebView2HttpResponseHeaders", &kResponseHeadersInterfaces,
                                                  responseHeadersVtable());
  response->headers->headers = parseHeaderText(headers != nullptr ? headers : L"");
  response->base.destroy = [](void* self) {
    auto* r = static_cast<Response*>(self);
    if (r->content != nullptr) r->content->lpVtbl->Release(r->content);
    release(r->headers);
    delete r;
  };
  *out = as<ICoreWebView2WebResourceResponse>(response);
  return S_OK;
}

}  // namespace zelvor::engine
