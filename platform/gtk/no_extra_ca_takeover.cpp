// A build made without ZELVOR_EXTRA_CA_FILE (every shipped build): the
// system's store alone decides, and no CA file is ever read. This file
// defines nothing that extra_ca_takeover.cpp does not, so a program that
// links that one in never pulls this one from the library.
#include "platform/gtk/extra_ca_takeover.hpp"

namespace zelvor::gtk {

Result<std::unique_ptr<ExtraCaTakeover>> ExtraCaTakeover::fromFile(const std::string& file) {
  return fail("this build trusts no extra CA, so it cannot read " + file);
}

ExtraCaTakeover::~ExtraCaTakeover() = default;

bool ExtraCaTakeover::takeOverTlsFailure(WebKitWebContext*, WebKitWebView*, const char*, GTlsCertificate*, unsigned) {
  return false;
}

bool ExtraCaTakeover::takeOverCancelledLoad(WebKitWebContext*, WebKitWebView*, const char*) { return false; }

}  // namespace zelvor::gtk
