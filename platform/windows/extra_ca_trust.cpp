#include "platform/windows/extra_ca_trust.hpp"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/windows/utf16.hpp"
#include "shell/utf8_path.hpp"

namespace zelvor::windows {
namespace {

constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
constexpr std::string_view kBegin = "-----BEGIN CERTIFICATE-----";
constexpr std::string_view kEnd = "-----END CERTIFICATE-----";

// The DER bytes of every certificate block of `pem`, in order; text between
// blocks (comments, other kinds of block) is passed over.
std::vector<std::vector<BYTE>> certificatesOf(std::string_view pem) {
  std::vector<std::vector<BYTE>> out;
  for (std::size_t at = pem.find(kBegin); at != std::string_view::npos; at = pem.find(kBegin, at)) {
    const std::size_t end = pem.find(kEnd, at);
    if (end == std::string_view::npos) break;
    const std::string_view block = pem.substr(at, end + kEnd.size() - at);
    at = end + kEnd.size();
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size,
                              nullptr, nullptr))
      continue;
    std::vector<BYTE> der(size);
    if (CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, der.data(),
                             &size, nullptr, nullptr)) {
      der.resize(size);
      out.push_back(std::move(der));
    }
  }
  return out;
}

HCERTSTORE newMemoryStore() { return CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, CERT_STORE_CREATE_NEW_FLAG, nullptr); }

// Adds every certificate of `pem` to `store`; returns how many were added.
std::size_t addCertificates(HCERTSTORE store, std::string_view pem) {
  std::size_t added = 0;
  for (const std::vector<BYTE>& der : certificatesOf(pem))
    if (CertAddEncodedCertificateToStore(store, kEncoding, der.data(), static_cast<DWORD>(der.size()),
                                         CERT_STORE_ADD_ALWAYS, nullptr))
      ++added;
  return added;
}

// The address's bytes when `host` is an IP literal (IPv6 in brackets, as in
// an address), else nothing.
std::optional<std::vector<BYTE>> ipAddressOf(const std::string& host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    IN6_ADDR v6{};
    if (InetPtonA(AF_INET6, host.substr(1, host.size() - 2).c_str(), &v6) != 1) return std::nullopt;
    const auto* bytes = reinterpret_cast<const BYTE*>(&v6);
    return std::vector<BYTE>(bytes, bytes + sizeof v6);
  }
  IN_ADDR v4{};
  if (InetPtonA(AF_INET, host.c_str(), &v4) != 1) return std::nullopt;
  const auto* bytes = reinterpret_cast<const BYTE*>(&v4);
  return std::vector<BYTE>(bytes, bytes + sizeof v4);
}

// Whether the certificate's subject alternative names hold `address`. The
// SSL policy matches names only where the system does (Wine's matches DNS
// names alone), and the GTK build accepts an IP entry for an IP address.
bool namesIpAddress(PCCERT_CONTEXT certificate, const std::vector<BYTE>& address) {
  const CERT_INFO* info = certificate->pCertInfo;
  const CERT_EXTENSION* extension = CertFindExtension(szOID_SUBJECT_ALT_NAME2, info->cExtension, info->rgExtension);
  if (extension == nullptr) return false;
  CERT_ALT_NAME_INFO* names = nullptr;
  DWORD size = 0;
  if (!CryptDecodeObjectEx(kEncoding, X509_ALTERNATE_NAME, extension->Value.pbData, extension->Value.cbData,
                           CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
    return false;
  bool found = false;
  for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
    const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
    found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == address.size() &&
            std::memcmp(entry.IPAddress.pbData, address.data(), address.size()) == 0;
  }
  LocalFree(names);
  return found;
}

}  // namespace

Result<std::shared_ptr<const ExtraCaTrust>> ExtraCaTrust::fromFile(const std::string& path) {
  std::ifstream in(pathFromUtf8(path), std::ios::binary);
  std::ostringstream content;
  if (in) content << in.rdbuf();
  if (!in || in.bad()) return fail("failed to read the extra CA file " + path + ": it cannot be opened");
  auto trust = fromPem(content.str());
  if (!trust) return std::unexpected(trust.error().chainedUnder("failed to read the extra CA file " + path));
  return trust;
}

Result<std::shared_ptr<const ExtraCaTrust>> ExtraCaTrust::fromPem(std::string_view pem) {
  std::shared_ptr<ExtraCaTrust> trust(new ExtraCaTrust);
  trust->roots_ = newMemoryStore();
  if (trust->roots_ == nullptr) return fail("no certificate store: " + systemMessage(GetLastError()));
  if (addCertificates(trust->roots_, pem) == 0) return fail("it holds no certificate");

  CERT_CHAIN_ENGINE_CONFIG config{};
  // The form that ends with the exclusive stores, which every system since
  // they came accepts; Wine refuses the later, longer one.
  config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, dwExclusiveFlags);
  config.hExclusiveRoot = trust->roots_;
  config.dwFlags = CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL;  // never a download on the UI thread
  if (!CertCreateCertificateChainEngine(&config, &trust->engine_))
    return fail("no certificate chain engine: " + systemMessage(GetLastError()));
  return trust;
}

ExtraCaTrust::~ExtraCaTrust() {
  if (engine_ != nullptr) CertFreeCertificateChainEngine(engine_);
  if (roots_ != nullptr) CertCloseStore(roots_, 0);
}

bool ExtraCaTrust::vouchesFor(const std::string& serverPem, const std::vector<std::string>& issuerChainPem,
                              const std::string& host) const {
  const std::vector<std::vector<BYTE>> server = certificatesOf(serverPem);
  if (server.size() != 1 || host.empty()) return false;
  PCCERT_CONTEXT certificate =
      CertCreateCertificateContext(kEncoding, server.front().data(), static_cast<DWORD>(server.front().size()));
  if (certificate == nullptr) return false;
  HCERTSTORE sent = newMemoryStore();
  if (sent != nullptr)
    for (const std::string& pem : issuerChainPem) addCertificates(sent, pem);

  LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
  PCCERT_CHAIN_CONTEXT chain = nullptr;
  bool trusted = CertGetCertificateChain(engine_, certificate, nullptr, sent, &para,
                                         CERT_CHAIN_CACHE_ONLY_URL_RETRIEVAL, nullptr, &chain) &&
                 chain != nullptr && chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
  if (trusted) {
    // The chain's status covers issuer, signatures, validity and usage; the
    // SSL policy adds the host name, or for an IP address the check below.
    const std::optional<std::vector<BYTE>> ip = ipAddressOf(host);
    std::wstring name = wideFromUtf8(host);
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = ip ? nullptr : name.data();
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    trusted = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) && status.dwError == 0 &&
              (!ip || namesIpAddress(certificate, *ip));
  }
  if (chain != nullptr) CertFreeCertificateChain(chain);
  if (sent != nullptr) CertCloseStore(sent, 0);
  CertFreeCertificateContext(certificate);
  return trusted;
}

}  // namespace zelvor::windows
