/*
 * Turns an intercepted https request into a call of the matching scheme's handler, then wraps the
 * answer's body, status and headers in an engine response. Schemes are tried in map order, and the
 * first whose prefix fits settles the request. S_OK does not mean answered: an unreadable address
 * or a failed handler returns it too, while failures in building the response come back as error
 * codes.
 */
#include "platform/windows/webview2_scheme_filter.hpp"

#include <shlwapi.h>

#include "platform/windows/webview2_com.hpp"
#include "shell/host_scheme.hpp"

namespace zelvor::windows {

std::wstring schemeFilterPattern(std::string_view scheme) {
  return wideFromUtf8("https://" + std::string(scheme) + ".*");
}

std::wstring responseHeaderText(const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string text;
  for (const auto& [name, value] : headers) {
    // Goes before each pair but the first, so the block has no trailing CR LF and an empty list
    // gives empty text.
    if (!text.empty()) text += "\r\n";
    text += name + ": " + value;
  }
  return wideFromUtf8(text);
}

namespace {

const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    default: return "";
  }
}

}  // namespace

HRESULT answerSchemeRequest(ICoreWebView2Environment* environment, const std::map<std::string, SchemeHandler>& schemes,
                            ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
  LPWSTR rawUri = nullptr;
  if (FAILED(request->get_Uri(&rawUri))) return S_OK;
  const std::optional<std::string> uri = takeEngineString(rawUri);
  if (!uri) return S_OK;

  for (const auto& [scheme, handler] : schemes) {
    const std::string enginePrefix = "https://" + scheme + ".";
    if (!uri->starts_with(enginePrefix)) continue;
    Result<SchemeResponse> answer = handler(SchemeRequest{engineUrlToHostScheme(scheme, *uri)});
    if (!answer) return S_OK;  // no answer: the engine goes on as for any address

    // The stream holds its own copy of the bytes, so it may outlive the answer.
    ComPtr<IStream> body = ComPtr<IStream>::adopt(
        SHCreateMemStream(reinterpret_cast<const BYTE*>(answer->body.data()), static_cast<UINT>(answer->body.size())));
    if (!body) return E_OUTOFMEMORY;
    ComPtr<ICoreWebView2WebResourceResponse> response;
    const std::wstring reason = wideFromUtf8(reasonPhrase(answer->status));
    const std::wstring headers = responseHeaderText(answer->headers);
    const HRESULT made = environment->CreateWebResourceResponse(body.get(), answer->status, reason.c_str(),
                                                                headers.c_str(), response.put());
    if (FAILED(made)) return made;
    return args->put_Response(response.get());
  }
  return S_OK;
}

}  // namespace zelvor::windows
