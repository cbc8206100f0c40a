// One web context per profile folder, shared by every window whose profile
// folder is the same: website data, cache and SQLite cookies under the folder,
// the user's language, the host's own schemes, and (test and demo builds) an
// extra CA trusted in addition to the system store. UI thread only, except
// that the store itself is guarded by a mutex.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "shell/error.hpp"
#include "shell/platform.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _GTlsDatabase GTlsDatabase;

namespace zelvor::gtk {

class WebProfile {
 public:
  // The context for `folder`, created on first use. `extraCaFile` (may be
  // empty) is read when the context is created; an unreadable file fails.
  static Result<WebProfile*> forFolder(const std::string& folder, const std::string& extraCaFile);

  WebProfile(const WebProfile&) = delete;
  WebProfile& operator=(const WebProfile&) = delete;
  ~WebProfile();

  [[nodiscard]] WebKitWebContext* context() const { return context_; }

  // Registers `scheme` on this context once; requests reach the handlers of
  // the window whose web view made them (see attachSchemeHandlers).
  void registerScheme(const std::string& scheme);

  // The handlers that answer `view`'s requests to the registered schemes;
  // null detaches them when the window goes, which also drops a pending
  // reload of takeOverTlsFailure. `handlers` outlives the attachment.
  static void attachSchemeHandlers(WebKitWebView* view, const std::map<std::string, SchemeHandler>* handlers);

  // A main-frame load failed on certificate errors `errors` (GTlsCertificateFlags).
  // When the only fault is an unknown issuer and the chain verifies against the
  // extra CA for the address's host, the certificate is allowed for that host
  // and the load is started again; returns whether it took the failure over.
  bool takeOverTlsFailure(WebKitWebView* view, const char* failingUri, GTlsCertificate* certificate, unsigned errors);

  // A main-frame https load ended as a plain cancellation from the network
  // layer. With an extra CA in use that is how WebKitGTK 2.50 sometimes
  // reports the certificate failure it would otherwise hand to
  // takeOverTlsFailure (seen on busy machines, on the first load), so the
  // load is started again, up to three times per address (twice in a row
  // was seen once). Returns whether it was.
  bool takeOverCancelledLoad(WebKitWebView* view, const char* failingUri);

 private:
  WebProfile() = default;
  // Loads `uri` again once the network process has taken everything sent before.
  void reloadAfterPendingMessages(WebKitWebView* view, const char* uri);

  WebKitWebContext* context_ = nullptr;
  GTlsDatabase* extraCa_ = nullptr;
  std::set<std::string> schemes_;
  std::set<std::pair<std::string, std::string>> allowed_;  // (host, certificate PEM)
  std::map<std::string, int> cancellationRetries_;         // loads started again after a cancellation, per address
};

}  // namespace zelvor::gtk
