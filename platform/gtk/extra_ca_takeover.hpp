// The extra CA of test and demo builds (ZELVOR_EXTRA_CA_FILE), for the web
// view: a PEM file trusted in addition to the system store, through the
// engine's TLS failures. A build made with that file links
// extra_ca_takeover.cpp in; every other build links no_extra_ca_takeover.cpp,
// which reads no file and takes nothing over. A test program that needs the
// real one links it in itself (zelvor_trust_extra_ca, platform/CMakeLists.txt).
// UI thread only.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "shell/error.hpp"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _GTlsCertificate GTlsCertificate;
typedef struct _GTlsDatabase GTlsDatabase;

namespace zelvor::gtk {

class ExtraCaTakeover {
 public:
  // The CA file `file`; an unreadable file fails, and so does any file in a
  // build made without an extra CA.
  static Result<std::unique_ptr<ExtraCaTakeover>> fromFile(const std::string& file);

  ExtraCaTakeover(const ExtraCaTakeover&) = delete;
  ExtraCaTakeover& operator=(const ExtraCaTakeover&) = delete;
  ~ExtraCaTakeover();

  // A main-frame load failed on certificate errors `errors` (GTlsCertificateFlags).
  // When the only fault is an unknown issuer and the chain verifies against the
  // extra CA for the address's host, the certificate is allowed for that host
  // and the load is started again; returns whether it took the failure over.
  // `context` is the view's (the profile's).
  bool takeOverTlsFailure(WebKitWebContext* context, WebKitWebView* view, const char* failingUri,
                          GTlsCertificate* certificate, unsigned errors);

  // A main-frame https load ended as a plain cancellation from the network
  // layer. With an extra CA in use WebKitGTK sometimes reports the
  // certificate failure it would otherwise hand to takeOverTlsFailure that
  // way (on the first load, on a busy machine), so the load is started
  // again, up to three times per address. Returns whether it was.
  bool takeOverCancelledLoad(WebKitWebContext* context, WebKitWebView* view, const char* failingUri);

 private:
  explicit ExtraCaTakeover(GTlsDatabase* database) : database_(database) {}

  GTlsDatabase* database_;
  std::set<std::pair<std::string, std::string>> allowed_;  // (host, certificate PEM)
  std::map<std::string, int> cancellationRetries_;         // loads started again after a cancellation, per address
};

}  // namespace zelvor::gtk
