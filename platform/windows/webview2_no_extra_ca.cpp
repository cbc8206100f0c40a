// A build made without ZELVOR_EXTRA_CA_FILE (every shipped build): the
// system's store alone decides, and no CA file is ever read. This file holds
// nothing but this function, so a program that links the real one in never
// pulls this one from the library.
#include "platform/windows/webview2_extra_ca.hpp"

namespace zelvor::windows {

Result<std::unique_ptr<CertificateErrorWatch>> watchCertificateErrors(const std::string& caFile) {
  return fail("this build trusts no extra CA, so it cannot read " + caFile);
}

}  // namespace zelvor::windows
