#include "platform/windows/webview2_certificate_errors.hpp"

#include <optional>
#include <string>
#include <vector>

#include "platform/windows/webview2_com.hpp"
#include "shell/url.hpp"

namespace zelvor::windows {
namespace {

// The statuses that name a fault other than the issuer: the extra CA cannot
// mend those, as the GTK build's takeover refuses any fault but an unknown CA.
// (An untrusted issuer comes as "is invalid", and the engine reports the
// issuer first when a certificate has more faults; the CA's own check covers
// name and dates again, so an expired certificate of the CA stays refused.)
bool namesAnotherFault(COREWEBVIEW2_WEB_ERROR_STATUS status) {
  switch (status) {
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS:
    case COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED: return true;
    default: return false;
  }
}

std::optional<std::vector<std::string>> issuerChainOf(ICoreWebView2Certificate* certificate) {
  ComPtr<ICoreWebView2StringCollection> chain;
  if (FAILED(certificate->get_PemEncodedIssuerCertificateChain(chain.put())) || !chain) return std::nullopt;
  UINT count = 0;
  if (FAILED(chain->get_Count(&count))) return std::nullopt;
  std::vector<std::string> out;
  for (UINT i = 0; i < count; ++i) {
    LPWSTR raw = nullptr;
    if (FAILED(chain->GetValueAtIndex(i, &raw))) return std::nullopt;
    std::optional<std::string> pem = takeEngineString(raw);
    if (!pem) return std::nullopt;
    out.push_back(std::move(*pem));
  }
  return out;
}

}  // namespace

HRESULT answerCertificateError(const ExtraCaTrust& extraCa,
                               ICoreWebView2ServerCertificateErrorDetectedEventArgs* args) {
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  if (FAILED(args->get_ErrorStatus(&status)) || namesAnotherFault(status)) return S_OK;
  LPWSTR rawUri = nullptr;
  if (FAILED(args->get_RequestUri(&rawUri))) return S_OK;
  const std::optional<std::string> uri = takeEngineString(rawUri);
  if (!uri) return S_OK;
  const Result<Url> address = Url::parse(*uri);
  if (!address || address->scheme() != "https") return S_OK;

  ComPtr<ICoreWebView2Certificate> certificate;
  if (FAILED(args->get_ServerCertificate(certificate.put())) || !certificate) return S_OK;
  LPWSTR rawPem = nullptr;
  if (FAILED(certificate->ToPemEncoding(&rawPem))) return S_OK;
  const std::optional<std::string> pem = takeEngineString(rawPem);
  const std::optional<std::vector<std::string>> issuers = issuerChainOf(certificate.get());
  if (!pem || !issuers) return S_OK;

  if (!extraCa.vouchesFor(*pem, *issuers, address->host())) return S_OK;
  return args->put_Action(COREWEBVIEW2_SERVER_CERTIFICATE_ERROR_ACTION_ALWAYS_ALLOW);
}

}  // namespace zelvor::windows
