// A server certificate as the engine gives it with a certificate error: its
// PEM text, the rest of the chain the server sent (PEM texts in a string
// collection) and the fields read from the certificate itself. UI thread only.
#pragma once

#include <string>
#include <vector>

#include "engine_objects.hpp"

namespace zelvor::engine {

// A new string collection with one reference.
ICoreWebView2StringCollection* makeStringCollection(std::vector<std::wstring> values);

// A new certificate with one reference. When the PEM does not parse, the
// getters of its fields fail with E_FAIL; the PEM and the chain still read.
ICoreWebView2Certificate* makeCertificate(std::wstring pem, std::vector<std::wstring> issuerChain);

}  // namespace zelvor::engine
