// The extra CA of test and demo builds (ZELVOR_EXTRA_CA_FILE) for the web
// view: the engine's server-certificate errors answered by the CA
// (webview2_certificate_errors.hpp). A build made with that file links
// webview2_extra_ca.cpp in; every other build links webview2_no_extra_ca.cpp,
// which reads no file and registers nothing. A test program that needs the
// real one links it in itself (zelvor_trust_extra_ca, platform/CMakeLists.txt).
// UI thread only.
#pragma once

#include <WebView2.h>

#include <memory>
#include <string>

#include "shell/error.hpp"

namespace zelvor::windows {

class CertificateErrorWatch {
 public:
  virtual ~CertificateErrorWatch() = default;
  // Registers the handler on `webview`; fails when the engine is too old to
  // raise the event, or refuses the handler.
  virtual Result<void> start(ICoreWebView2* webview) = 0;
  // Removes the handler again: it answers nothing from here on.
  virtual void stop(ICoreWebView2* webview) = 0;
};

// The CA file `caFile`, read for one web view. An unreadable file fails, and
// so does any file in a build without an extra CA.
Result<std::unique_ptr<CertificateErrorWatch>> watchCertificateErrors(const std::string& caFile);

}  // namespace zelvor::windows
