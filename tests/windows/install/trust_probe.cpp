// Asks the system's own trust provider about a file's Authenticode
// signature, as Windows does before it runs a download or an installer:
//   trust-probe.exe FILE [CA.pem]
// CA.pem, when given, is added to the machine's trusted roots first. Prints
// WinVerifyTrust's status and, when the provider found a signer, its
// certificate's subject, then exits 0 whatever the answer was: the caller
// decides what the status means.
#include <windows.h>
// After windows.h, which they need.
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool trustRoot(const wchar_t* pemPath) {
  std::ifstream in(pemPath, std::ios::binary);
  const std::string pem((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return false;
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
    return false;
  HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"ROOT");
  if (root == nullptr) return false;
  const BOOL added =
      CertAddEncodedCertificateToStore(root, X509_ASN_ENCODING, der.data(), size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
  CertCloseStore(root, 0);
  return added != FALSE;
}

std::string signerSubject(HANDLE state) {
  CRYPT_PROVIDER_DATA* data = WTHelperProvDataFromStateData(state);
  CRYPT_PROVIDER_SGNR* signer = data == nullptr ? nullptr : WTHelperGetProvSignerFromChain(data, 0, FALSE, 0);
  CRYPT_PROVIDER_CERT* cert = signer == nullptr ? nullptr : WTHelperGetProvCertFromChain(signer, 0);
  if (cert == nullptr || cert->pCert == nullptr) return {};
  char name[512] = {};
  CertGetNameStringA(cert->pCert, CERT_NAME_RDN_TYPE, 0, nullptr, name, sizeof(name));
  return name;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: trust-probe FILE [CA.pem]\n");
    return 2;
  }
  if (argc == 3 && !trustRoot(argv[2])) {
    std::fprintf(stderr, "trust-probe: the CA was not added to the trusted roots: %lu\n", GetLastError());
    return 1;
  }
  WINTRUST_FILE_INFO file = {};
  file.cbStruct = sizeof(file);
  file.pcwszFilePath = argv[1];
  WINTRUST_DATA request = {};
  request.cbStruct = sizeof(request);
  request.dwUIChoice = WTD_UI_NONE;
  request.fdwRevocationChecks = WTD_REVOKE_NONE;
  request.dwUnionChoice = WTD_CHOICE_FILE;
  request.pFile = &file;
  request.dwStateAction = WTD_STATEACTION_VERIFY;
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &request);
  std::printf("status 0x%08lx signer \"%s\"\n", static_cast<unsigned long>(status),
              signerSubject(request.hWVTStateData).c_str());
  request.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &request);
  return 0;
}
