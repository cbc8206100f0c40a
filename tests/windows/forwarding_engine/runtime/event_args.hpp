// The forwarding engine's event arguments and the objects they hand out
// (requests, responses, headers, deferrals; the certificates are the test
// engines' common ones), made from the relay's event parameters. UI thread
// only.
#pragma once

#include <memory>

#include "engine_objects.hpp"
#include "relay_connection.hpp"

namespace zelvor::engine {

// Each returns a new object with one reference, which the caller releases
// once the handlers have run.
ICoreWebView2NavigationStartingEventArgs* makeNavigationStartingArgs(const Json& params);
ICoreWebView2NavigationCompletedEventArgs* makeNavigationCompletedArgs(const Json& params);
// Null when the relay's messageJson is no JSON at all.
ICoreWebView2WebMessageReceivedEventArgs* makeWebMessageArgs(const Json& params);

// A request the relay holds until it gets an answer: resource.respond with
// the response a handler set, or resource.continue. The answer goes when the
// handlers have returned (finishEvent) or, with a deferral taken, when it is
// completed (or released without completing).
ICoreWebView2WebResourceRequestedEventArgs* makeResourceRequestArgs(std::shared_ptr<RelayConnection> relay,
                                                                    long long view, const Json& params);
// The same for a certificate error, answered with certificate.answer.
ICoreWebView2ServerCertificateErrorDetectedEventArgs* makeCertificateErrorArgs(std::shared_ptr<RelayConnection> relay,
                                                                               long long view, const Json& params);
// Send the answer unless a deferral holds it.
void finishEvent(ICoreWebView2WebResourceRequestedEventArgs* args);
void finishEvent(ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);

// The environment's CreateWebResourceResponse.
HRESULT makeResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers,
                     ICoreWebView2WebResourceResponse** out);

}  // namespace zelvor::engine
