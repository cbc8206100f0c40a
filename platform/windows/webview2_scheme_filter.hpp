// The host's own schemes under WebView2: the engine knows them only as https
// sub-hosts ("host://localhost/x" is "https://host.localhost/x"), so each
// scheme gets a web-resource filter for "https://<scheme>.*" and its requests
// are answered from the window's scheme handlers. UI thread.
#pragma once

#include <WebView2.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/platform.hpp"

namespace zelvor::windows {

// The filter pattern for `scheme`'s requests.
std::wstring schemeFilterPattern(std::string_view scheme);

// The engine's response-header block: "Name: value" lines joined by CR LF.
std::wstring responseHeaderText(const std::vector<std::pair<std::string, std::string>>& headers);

// Answers one request to a filtered address: the handler of the scheme the
// address belongs to gets it in the scheme's own form, and its answer becomes
// the response. A failing handler, or an address of no scheme of the window,
// leaves the request unanswered, so the engine handles it as any address.
HRESULT answerSchemeRequest(ICoreWebView2Environment* environment, const std::map<std::string, SchemeHandler>& schemes,
                            ICoreWebView2WebResourceRequestedEventArgs* args);

}  // namespace zelvor::windows
