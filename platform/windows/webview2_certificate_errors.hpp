// A server certificate the engine refused, in a test or demo build with an
// extra CA: the engine's ServerCertificateErrorDetected is answered "always
// allow" when the extra CA vouches for the certificate (extra_ca_trust.hpp),
// and left at the engine's default otherwise. A shipped build has no extra
// CA and registers no handler, so the system's store alone decides. UI thread.
#pragma once

#include <WebView2.h>

#include "platform/windows/extra_ca_trust.hpp"

namespace zelvor::windows {

// Sets the event's action: allowed when the only fault the engine reports
// may be the issuer's and the extra CA vouches for the certificate for the
// request's host; untouched (the engine's default) in every other case,
// including any detail the engine fails to give.
HRESULT answerCertificateError(const ExtraCaTrust& extraCa, ICoreWebView2ServerCertificateErrorDetectedEventArgs* args);

}  // namespace zelvor::windows
