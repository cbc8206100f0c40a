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

#include "platform/gtk/extra_ca_takeover.hpp"
#include "shell/error.hpp"
#include "shell/platform.hpp"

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

  // Whether `view` still has its handlers attached (its window lives).
  [[nodiscard]] static bool hasSchemeHandlers(WebKitWebView* view);

  // The extra CA's takeovers (extra_ca_takeover.hpp); false without one.
  bool takeOverTlsFailure(WebKitWebView* view, const char* failingUri, GTlsCertificate* certificate, unsigned errors);
  bool takeOverCancelledLoad(WebKitWebView* view, const char* failingUri);

 private:
  WebProfile() = default;

  WebKitWebContext* context_ = nullptr;
  std::unique_ptr<ExtraCaTakeover> extraCa_;  // test and demo builds only
  std::set<std::string> schemes_;
};

}  // namespace zelvor::gtk
